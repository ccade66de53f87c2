// The HID system port over the virtual bus. Transfers move exactly the bytes the caller passed.
//
// Implements the whole core and, of the optional queries, the library version, buffer counts,
// queue flushing, language names, synchronous and overlapped reads. Answers "not supported" to
// the report queries over parsed data, input and output reports, writes, control requests and
// the configuration, as no simulated device has them.
#include "sim/SimHidSystem.h"

#include <algorithm>
#include <cstdio>

namespace zrflash::sim {

using namespace zrflash::hid;

namespace {

// Per thread, like the platform's last error. Successful calls do not reset it, so it is only
// meaningful right after a failure.
thread_local HidError lastError = HidError::None;

// SetupApi maps to slot 0 and every other library to slot 1 of FAvailable and FBindCount.
int LibraryIndex(HidLibrary library) { return library == HidLibrary::SetupApi ? 0 : 1; }

// Each ID is four uppercase hex digits: vendor 0x1234 with product 0xAB gives
// "HID\VID_1234&PID_00AB", which is 21 characters. Each char is widened to char16_t as it stands.
std::u16string HardwareId(const SimDeviceIdentity& identity) {
    char text[40];
    std::snprintf(text, sizeof text, "HID\\VID_%04X&PID_%04X", static_cast<unsigned>(identity.vendorId),
                  static_cast<unsigned>(identity.productId));
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

// Truncates to the buffer and adds a terminator only when there is room. A 5-character source in a
// 5-character buffer is left unterminated, and the call still returns true.
bool CopyText(const std::u16string& source, std::span<char16_t> text) {
    const std::size_t count = std::min(source.size(), text.size());
    std::copy_n(source.begin(), count, text.begin());
    if (count < text.size()) text[count] = 0;
    return true;
}

// Returns false so that callers can write "transfer || Fail(error)".
bool Fail(HidError error) {
    lastError = error;
    return false;
}

}  // namespace

// An open handle. Its overlapped state is guarded by the bus's mutex, which an input report
// arriving on the bus signals.
struct SimHidSystem::OpenInterface {
    // Shared with the bus, so the interface outlives an unplug while the handle is open.
    std::shared_ptr<BusInterface> entry;
    HidAccess access = HidAccess::ReadWrite;
    // Only reported and changed by Get/SetNumInputBuffers; nothing shown bounds the input queue by
    // it.
    int numInputBuffers = 32;
    // The caller's buffer, which is written later in WaitForTransfer. The caller must keep it
    // alive until the read completes or is cancelled.
    std::span<std::uint8_t> pendingBuffer;
    bool pending = false;
    std::uint32_t result = 0;
};

// Keeps a reference, so the bus must outlive this object.
SimHidSystem::SimHidSystem(VirtualHidBus& bus) : FBus(bus) {}

// Detaches the bus listener so it cannot call a callback after destruction.
SimHidSystem::~SimHidSystem() { StopDeviceChangeNotifications(); }

void SimHidSystem::SetLibraryAvailable(HidLibrary library, bool available) {
    FAvailable[LibraryIndex(library)] = available;
}

int SimHidSystem::BindCount(HidLibrary library) const { return FBindCount[LibraryIndex(library)]; }

SimHidStatistics SimHidSystem::Statistics() const {
    std::lock_guard lock(FMutex);
    return FStatistics;
}

// An unavailable library fails without being counted.
bool SimHidSystem::BindLibrary(HidLibrary library) {
    if (!FAvailable[LibraryIndex(library)]) return false;
    ++FBindCount[LibraryIndex(library)];
    return true;
}

// Unbalanced releases never push the count below zero.
void SimHidSystem::ReleaseLibrary(HidLibrary library) {
    int& count = FBindCount[LibraryIndex(library)];
    if (count > 0) --count;
}

// The result is nullopt when the bus gives no list, which is a failed enumeration. Any other class
// GUID gives an empty list, which counts as success. Each present interface is described with the
// same fixed HID class fields.
std::optional<std::vector<HidInterface>> SimHidSystem::EnumerateInterfaces(const Guid& interfaceClass) {
    auto present = FBus.Present();
    if (!present) return std::nullopt;
    std::vector<HidInterface> result;
    if (interfaceClass != kDefaultHidGuid) return result;
    for (const auto& entry : *present) {
        HidInterface found;
        found.deviceInstance = entry->instance;
        found.path = entry->path;
        HidRegistryProperties& properties = found.properties;
        properties.ClassDescr = entry->options.className;
        properties.ClassGUID = u"{745a17a0-74d3-11d0-b6fe-00a0c90f57da}";
        properties.DeviceDescr = entry->identity.product;
        properties.HardwareID = {HardwareId(entry->identity)};
        properties.Mfg = entry->identity.manufacturer;
        properties.Service = u"HidUsb";
        properties.EnumeratorName = u"HID";
        result.push_back(std::move(found));
    }
    return result;
}

// The callback is owned here, and the bus only sees weak pointers. Once Stop or a later Start
// drops it, listener calls and already-posted work do nothing. The Initial event goes through the
// bus's post queue, and changes come through the listener.
void SimHidSystem::StartDeviceChangeNotifications(DeviceChangeCallback callback) {
    FNotifications = std::make_shared<DeviceChangeCallback>(std::move(callback));
    std::weak_ptr<DeviceChangeCallback> notifications = FNotifications;
    FBus.SetDeviceChangeListener([notifications] {
        if (auto callback = notifications.lock()) (*callback)(HidDeviceChange::Changed);
    });
    FBus.Post([notifications] {
        if (auto callback = notifications.lock()) (*callback)(HidDeviceChange::Initial);
    });
}

// Does nothing if notifications were never started.
void SimHidSystem::StopDeviceChangeNotifications() {
    if (!FNotifications) return;
    FNotifications.reset();
    FBus.SetDeviceChangeListener(nullptr);
}

void SimHidSystem::PostToGuiThread(std::function<void()> work) { FBus.Post(std::move(work)); }

// Every attempt is counted, failed ones included. Never denies every open, and QueryOnly allows
// only query-only access.
HidHandle SimHidSystem::Open(const std::u16string& path, HidAccess access) {
    auto entry = FBus.FindByPath(path);
    {
        std::lock_guard lock(FMutex);
        ++FStatistics.opens;
    }
    if (!entry) {
        lastError = HidError::NotFound;
        return HidHandle::None;
    }
    const OpenMode mode = entry->options.openMode;
    if (mode == OpenMode::Never || (mode == OpenMode::QueryOnly && access != HidAccess::QueryOnly)) {
        lastError = HidError::AccessDenied;
        return HidHandle::None;
    }
    auto open = std::make_shared<OpenInterface>();
    open->entry = std::move(entry);
    open->access = access;
    return FHandles.Add(std::move(open));
}

// A handle that is not in the table is ignored. The pending flag is cleared under the bus mutex
// that reads and waits use.
void SimHidSystem::Close(HidHandle handle) {
    auto open = FHandles.Remove(handle);
    if (!open) return;
    std::lock_guard lock(FBus.Mutex());
    open->pending = false;
}

HidError SimHidSystem::LastError() { return lastError; }

// Checks run in order: unknown handle, then unplugged, then missing write access. Feature
// transfers and ReadFile pass needsWrite.
std::shared_ptr<BusInterface> SimHidSystem::Reachable(HidHandle handle, bool needsWrite) {
    auto open = FHandles.Find(handle);
    if (!open) {
        lastError = HidError::InvalidHandle;
        return nullptr;
    }
    bool plugged = false;
    {
        std::lock_guard lock(FBus.Mutex());
        plugged = open->entry->plugged;
    }
    if (!plugged) {
        lastError = HidError::DeviceNotConnected;
        return nullptr;
    }
    if (needsWrite && open->access == HidAccess::QueryOnly) {
        lastError = HidError::AccessDenied;
        return nullptr;
    }
    return open->entry;
}

bool SimHidSystem::GetAttributes(HidHandle handle, HidAttributes& attributes) {
    auto entry = Reachable(handle, false);
    if (!entry) return false;
    // The handle stays valid, but reading attributes fails while the device marks them unreadable.
    if (!entry->options.attributesReadable) return Fail(HidError::IoFailed);
    attributes.VendorID = entry->identity.vendorId;
    attributes.ProductID = entry->identity.productId;
    attributes.VersionNumber = entry->identity.versionNumber;
    return true;
}

// The read is counted before the handle is checked, so failed reads count too.
bool SimHidSystem::GetCaps(HidHandle handle, HidCaps& caps) {
    auto entry = Reachable(handle, false);
    {
        std::lock_guard lock(FMutex);
        ++FStatistics.capsReads;
    }
    if (!entry) return false;
    // Lengths outside the 16-bit field are clamped: 70000 becomes 65535, and -1 becomes 0. Every
    // cap not set below stays zero.
    const auto clamp = [](int length) { return static_cast<std::uint16_t>(std::clamp(length, 0, 0xFFFF)); };
    caps = {};
    caps.FeatureReportByteLength = clamp(entry->identity.featureReportLength);
    caps.InputReportByteLength = clamp(entry->identity.inputReportLength);
    caps.OutputReportByteLength = clamp(entry->identity.outputReportLength);
    caps.NumberLinkCollectionNodes = 1;
    return true;
}

bool SimHidSystem::SetFeature(HidHandle handle, std::span<const std::uint8_t> report) {
    auto entry = Reachable(handle, true);
    if (!entry) return false;
    // An empty report is rejected before the device sees it. A device refusal becomes IoFailed.
    if (report.empty()) return Fail(HidError::InvalidParameter);
    return entry->device->SetFeature(report) || Fail(HidError::IoFailed);
}

bool SimHidSystem::GetFeature(HidHandle handle, std::span<std::uint8_t> report) {
    // Reading a feature also needs write access, so a query-only handle is denied.
    auto entry = Reachable(handle, true);
    if (!entry) return false;
    if (report.empty()) return Fail(HidError::InvalidParameter);
    return entry->device->GetFeature(report) || Fail(HidError::IoFailed);
}

std::shared_ptr<SimHidSystem::OpenInterface> SimHidSystem::Reader(HidHandle handle, std::span<std::uint8_t> buffer) {
    auto open = FHandles.Find(handle);
    // A handle opened without OverlappedRead access is reported as invalid rather than denied.
    if (!open || open->access != HidAccess::OverlappedRead) {
        lastError = HidError::InvalidHandle;
        return nullptr;
    }
    if (!Reachable(handle, false)) return nullptr;
    if (buffer.empty()) {
        lastError = HidError::InvalidParameter;
        return nullptr;
    }
    return open;
}

HidInputRead SimHidSystem::ReadInput(HidHandle handle, std::span<std::uint8_t> buffer, int milliseconds) {
    auto open = Reader(handle, buffer);
    if (!open) return {HidInputRead::Outcome::Failed, 0};
    std::unique_lock lock(FBus.Mutex());
    BusInterface& entry = *open->entry;
    // A negative timeout acts as 0, which only checks the state. An unplug takes precedence over
    // input already queued.
    FBus.InputArrived().wait_for(lock, std::chrono::milliseconds(std::max(milliseconds, 0)),
                                 [&] { return !entry.plugged || !entry.input.empty(); });
    if (!entry.plugged) {
        lastError = HidError::DeviceNotConnected;
        return {HidInputRead::Outcome::Failed, 0};
    }
    if (entry.input.empty()) return {HidInputRead::Outcome::Waiting, 0};
    const auto& report = entry.input.front();
    // A report longer than the buffer is truncated, and the whole report is still removed from the
    // queue.
    const std::size_t count = std::min(report.size(), buffer.size());
    std::copy_n(report.begin(), count, buffer.begin());
    entry.input.pop_front();
    return {HidInputRead::Outcome::Read, count};
}

bool SimHidSystem::GetString(HidHandle handle, HidStringKind kind, std::uint32_t index, std::span<char16_t> text) {
    auto entry = Reachable(handle, false);
    if (!entry) return false;
    switch (kind) {
        case HidStringKind::Manufacturer:
            return CopyText(entry->identity.manufacturer, text);
        case HidStringKind::Product:
            return CopyText(entry->identity.product, text);
        case HidStringKind::SerialNumber:
            // An empty serial number fails with IoFailed instead of giving an empty string.
            if (entry->identity.serialNumber.empty()) break;
            return CopyText(entry->identity.serialNumber, text);
        case HidStringKind::Indexed:
            // Index 0 is the language list, holding only 0x0409. Every other index fails.
            if (index == 0) return CopyText(u"\x0409", text);
            break;
    }
    return Fail(HidError::IoFailed);
}

bool SimHidSystem::GetNumInputBuffers(HidHandle handle, int& count) {
    auto open = FHandles.Find(handle);
    if (!open || !Reachable(handle, false)) return false;
    count = open->numInputBuffers;
    return true;
}

bool SimHidSystem::SetNumInputBuffers(HidHandle handle, int count) {
    auto open = FHandles.Find(handle);
    if (!open || !Reachable(handle, false)) return false;
    // The platform takes 2..512 buffers.
    if (count < 2 || count > 512) return Fail(HidError::InvalidParameter);
    open->numInputBuffers = count;
    return true;
}

bool SimHidSystem::FlushQueue(HidHandle handle) {
    auto entry = Reachable(handle, false);
    if (!entry) return false;
    std::lock_guard lock(FBus.Mutex());
    entry->input.clear();
    return true;
}

// Always fails. IoFailed is set only for a reachable handle; otherwise the error from Reachable
// stays.
bool SimHidSystem::GetPhysicalDescriptor(HidHandle handle, std::span<std::uint16_t>) {
    if (Reachable(handle, false)) lastError = HidError::IoFailed;
    return false;
}

std::optional<std::u16string> SimHidSystem::LanguageName(std::uint16_t languageId) {
    if (languageId == 0x0409) return u"English (United States)";
    return std::nullopt;
}

// Does not wait: an empty queue fails with IoFailed. The count is zeroed first so that failures
// report 0.
bool SimHidSystem::ReadFile(HidHandle handle, std::span<std::uint8_t> buffer, std::uint32_t& transferred) {
    transferred = 0;
    auto entry = Reachable(handle, true);
    if (!entry) return false;
    std::lock_guard lock(FBus.Mutex());
    if (entry->input.empty()) return Fail(HidError::IoFailed);
    const auto& report = entry->input.front();
    transferred = static_cast<std::uint32_t>(std::min(report.size(), buffer.size()));
    std::copy_n(report.begin(), transferred, buffer.begin());
    entry->input.pop_front();
    return true;
}

// A second StartRead replaces the pending buffer. The read completes only inside WaitForTransfer.
bool SimHidSystem::StartRead(HidHandle handle, std::span<std::uint8_t> buffer) {
    auto open = Reader(handle, buffer);
    if (!open) return false;
    std::lock_guard lock(FBus.Mutex());
    open->pendingBuffer = buffer;
    open->pending = true;
    open->result = 0;
    return true;
}

// Returns true once the read has completed, either with a report or with 0 bytes after an unplug.
// It returns false on a timeout, an unknown handle, or a read that was cancelled or never started;
// none of these set the last error.
bool SimHidSystem::WaitForTransfer(HidHandle handle, int milliseconds) {
    auto open = FHandles.Find(handle);
    if (!open) return false;
    std::unique_lock lock(FBus.Mutex());
    BusInterface& entry = *open->entry;
    FBus.InputArrived().wait_for(lock, std::chrono::milliseconds(std::max(milliseconds, 0)),
                                 [&] { return !open->pending || !entry.plugged || !entry.input.empty(); });
    if (!open->pending) return false;
    if (!entry.plugged) {
        open->pending = false;
        open->result = 0;
        return true;
    }
    if (entry.input.empty()) return false;
    const auto& report = entry.input.front();
    const std::size_t count = std::min(report.size(), open->pendingBuffer.size());
    std::copy_n(report.begin(), count, open->pendingBuffer.begin());
    entry.input.pop_front();
    open->pending = false;
    open->result = static_cast<std::uint32_t>(count);
    return true;
}

// Reports 0 while a read is still pending.
std::uint32_t SimHidSystem::TransferResult(HidHandle handle) {
    auto open = FHandles.Find(handle);
    if (!open) return 0;
    std::lock_guard lock(FBus.Mutex());
    return open->pending ? 0 : open->result;
}

bool SimHidSystem::CancelIo(HidHandle handle) {
    auto open = FHandles.Find(handle);
    if (!open) return Fail(HidError::InvalidHandle);
    {
        std::lock_guard lock(FBus.Mutex());
        open->pending = false;
        open->result = 0;
    }
    // Wakes every waiter, so a WaitForTransfer blocked on this handle sees that nothing is pending
    // and returns false.
    FBus.InputArrived().notify_all();
    return true;
}

}  // namespace zrflash::sim
