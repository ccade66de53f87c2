// The HID system over hidraw: udev lists the interfaces and reports hot-plug, the hidraw ioctls
// carry the reports, and the report descriptor gives the caps.
//
// Implements the core: binding (udev answers), enumeration, hot-plug through a udev monitor in
// the loop, opening with the node's permissions (a refusal is reported once per plugging),
// attributes, caps from the report descriptor, feature reports, input reads and the strings udev
// knows. Answers "not supported" to every optional query (parsed data and its queries, buffer
// counts, configuration, raw and overlapped transfers, indexed strings and language names).
#include "platform/linux/LinuxHidSystem.h"

#include <cstdio>

#include "platform/linux/HidDescriptorParser.h"
#include "platform/linux/HidErrorOfErrno.h"
#include "platform/linux/LinuxHidOpenHandle.h"
#include "platform/Utf.h"

namespace zrflash::platform::linux_port {

using namespace zrflash::hid;

namespace {

constexpr std::uint16_t kHidAttributesSize = 12;  // sizeof(HIDD_ATTRIBUTES)

int LibraryIndex(HidLibrary library) { return library == HidLibrary::SetupApi ? 0 : 1; }

thread_local HidError lastError = HidError::None;

std::u16string HardwareId(const HidrawNode& node) {
    char text[40];
    std::snprintf(text, sizeof text, "HID\\VID_%04X&PID_%04X", static_cast<unsigned>(node.vendorId),
                  static_cast<unsigned>(node.productId));
    return Utf8ToUtf16(text);
}

// What Windows keeps in the device node's registry, as far as udev knows it.
HidRegistryProperties PropertiesOf(const HidrawNode& node) {
    HidRegistryProperties properties;
    properties.ClassDescr = u"HIDClass";
    properties.DeviceDescr = Utf8ToUtf16(node.product.empty() ? node.name : node.product);
    properties.FriendlyName = Utf8ToUtf16(node.name);
    properties.Mfg = Utf8ToUtf16(node.manufacturer);
    properties.HardwareID = {HardwareId(node)};
    properties.Driver = Utf8ToUtf16(node.driver);
    properties.Service = Utf8ToUtf16(node.driver);
    properties.EnumeratorName = u"HID";
    properties.BusNumber = node.bus;
    properties.LocationInfo = Utf8ToUtf16(node.physical);
    properties.PhysDevObjName = Utf8ToUtf16(node.syspath);
    return properties;
}

}  // namespace

LinuxHidSystem::LinuxHidSystem(LinuxHidDriver& driver, PostFunction post, WatchDescriptorFunction watch)
    : driver_(driver), post_(std::move(post)), watch_(std::move(watch)) {}

LinuxHidSystem::~LinuxHidSystem() { StopDeviceChangeNotifications(); }

std::uint32_t LinuxHidSystem::InstanceOf(const std::string& syspath) {
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (const char c : syspath) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

// Nothing is loaded at run time on Linux: both "libraries" are udev, bound while it answers.
bool LinuxHidSystem::BindLibrary(HidLibrary library) {
    if (!driver_.Available()) return false;
    ++bindCount_[LibraryIndex(library)];
    return true;
}

void LinuxHidSystem::ReleaseLibrary(HidLibrary library) {
    int& count = bindCount_[LibraryIndex(library)];
    if (count > 0) --count;
}

bool LinuxHidSystem::IsLibraryBound(HidLibrary library) const { return bindCount_[LibraryIndex(library)] > 0; }

std::optional<std::vector<HidInterface>> LinuxHidSystem::EnumerateInterfaces(const Guid& interfaceClass) {
    auto nodes = driver_.Enumerate();
    if (!nodes) return std::nullopt;
    std::vector<HidInterface> result;
    std::map<std::string, HidrawNode> present;
    for (const auto& node : *nodes) present[node.devnode] = node;
    {
        std::lock_guard lock(mutex_);
        // An interface that went away may be plugged in again and is then reported again.
        std::set<std::string> stillDenied;
        for (const auto& [devnode, node] : present) {
            if (deniedReported_.count(node.syspath) != 0) stillDenied.insert(node.syspath);
        }
        deniedReported_ = std::move(stillDenied);
        present_ = std::move(present);
    }
    if (interfaceClass != kDefaultHidGuid) return result;
    for (const auto& node : *nodes) {
        result.push_back({InstanceOf(node.syspath), Utf8ToUtf16(node.devnode), PropertiesOf(node)});
    }
    return result;
}

void LinuxHidSystem::StartDeviceChangeNotifications(DeviceChangeCallback callback) {
    StopDeviceChangeNotifications();
    notifications_ = std::make_shared<DeviceChangeCallback>(std::move(callback));
    std::weak_ptr<DeviceChangeCallback> notifications = notifications_;
    const int monitor = driver_.OpenMonitor();
    if (monitor >= 0 && watch_) {
        monitorWatch_ = watch_(monitor, [this, notifications] {
            // Every pending event is taken; one notification stands for all of them.
            if (driver_.DrainMonitor()) Notify(notifications, HidDeviceChange::Changed);
        });
    } else {
        std::fprintf(stderr, "zrflash: no udev monitor (error %d): devices plugged in later will not be seen\n",
                     -monitor);
    }
    // The first notification comes at once, so the first scan happens even with no device present.
    // The callback lives no longer than the system that holds it, so a live one vouches for this.
    post_([this, notifications] {
        if (!notifications.expired()) Notify(notifications, HidDeviceChange::Initial);
    });
}

// An error must not unwind through Qt's dispatch, which would end the program: one that no
// handler took (a device that could not be created) is shown, and the notifications go on.
void LinuxHidSystem::Notify(const std::weak_ptr<DeviceChangeCallback>& notifications, HidDeviceChange change) {
    auto callback = notifications.lock();
    if (!callback) return;
    std::string message;
    try {
        (*callback)(change);
        return;
    } catch (const std::exception& error) {
        message = error.what();
    } catch (...) {
        message = "unknown error";
    }
    if (notificationError_) {
        notificationError_(message);
    } else {
        std::fprintf(stderr, "zrflash: %s\n", message.c_str());
    }
}

void LinuxHidSystem::StopDeviceChangeNotifications() {
    if (!notifications_) return;
    notifications_.reset();
    monitorWatch_.reset();
    driver_.CloseMonitor();
}

HidHandle LinuxHidSystem::Open(const std::u16string& path, HidAccess access) {
    const std::string devnode = Utf16ToUtf8(path);
    // A query-only handle is opened for reading alone, so a node readable but not writable still
    // identifies itself; the reports are refused on it as Windows refuses them.
    const bool write = access == HidAccess::ReadWrite || access == HidAccess::OverlappedWrite;
    const int descriptor = driver_.Open(devnode, write ? HidrawOpenMode::ReadWrite : HidrawOpenMode::ReadOnly);
    if (descriptor < 0) {
        lastError = HidErrorOfErrno(-descriptor);
        if (lastError == HidError::AccessDenied) ReportAccessDenied(devnode);
        return HidHandle::None;
    }
    return handles_.Add(std::make_shared<LinuxHidOpenHandle>(driver_, descriptor, access, devnode));
}

void LinuxHidSystem::SetAccessDeniedHandler(AccessDeniedHandler handler) {
    accessDenied_ = handler ? std::make_shared<AccessDeniedHandler>(std::move(handler)) : nullptr;
}

void LinuxHidSystem::ReportAccessDenied(const std::string& devnode) {
    HidrawNode node;
    {
        std::lock_guard lock(mutex_);
        auto found = present_.find(devnode);
        if (found == present_.end()) return;
        node = found->second;
        if (!deniedReported_.insert(node.syspath).second) return;
    }
    if (!accessDenied_) {
        std::fprintf(stderr, "zrflash: no permission to open %s (vendor %04X, product %04X)\n", node.devnode.c_str(),
                     static_cast<unsigned>(node.vendorId), static_cast<unsigned>(node.productId));
        return;
    }
    // From the loop, not from inside the scan that opened it.
    HidAccessDenied denied{Utf8ToUtf16(node.devnode), node.vendorId, node.productId};
    PostToGuiThread([handler = std::weak_ptr(accessDenied_), denied = std::move(denied)] {
        auto current = handler.lock();
        if (!current) return;
        if (auto notice = (*current)(denied)) std::fprintf(stderr, "zrflash: %s\n", Utf16ToUtf8(*notice).c_str());
    });
}

// A reader thread still waiting on the descriptor keeps it open until its wait ends.
void LinuxHidSystem::Close(HidHandle handle) { handles_.Remove(handle); }

HidError LinuxHidSystem::LastError() { return lastError; }

bool LinuxHidSystem::FailWith(HidError error) {
    lastError = error;
    return false;
}

std::shared_ptr<LinuxHidSystem::OpenHandle> LinuxHidSystem::Find(HidHandle handle) const {
    auto open = handles_.Find(handle);
    if (!open) lastError = HidError::InvalidHandle;
    return open;
}

bool LinuxHidSystem::Failed(int result) {
    if (result >= 0) return false;
    lastError = HidErrorOfErrno(-result);
    return true;
}

bool LinuxHidSystem::GetAttributes(HidHandle handle, HidAttributes& attributes) {
    auto open = Find(handle);
    if (!open) return false;
    HidrawInfo info;
    if (Failed(driver_.GetInfo(open->descriptor, info))) return false;
    attributes.Size = kHidAttributesSize;
    attributes.VendorID = info.vendorId;
    attributes.ProductID = info.productId;
    std::lock_guard lock(mutex_);
    auto found = present_.find(open->devnode);
    attributes.VersionNumber = found == present_.end() ? 0 : found->second.versionNumber;
    return true;
}

bool LinuxHidSystem::GetCaps(HidHandle handle, HidCaps& caps) {
    auto open = Find(handle);
    if (!open) return false;
    std::vector<std::uint8_t> descriptor;
    if (Failed(driver_.GetReportDescriptor(open->descriptor, descriptor))) return false;
    const HidDescriptorSummary summary = ParseHidDescriptor(descriptor);
    if (!summary.valid) {
        lastError = HidError::InvalidData;
        return false;
    }
    caps = {};
    caps.UsagePage = summary.usagePage;
    caps.Usage = summary.usage;
    caps.InputReportByteLength = summary.MaxLength(HidReportType::Input);
    caps.OutputReportByteLength = summary.MaxLength(HidReportType::Output);
    caps.FeatureReportByteLength = summary.MaxLength(HidReportType::Feature);
    caps.NumberLinkCollectionNodes = summary.collections;
    return true;
}

}  // namespace zrflash::platform::linux_port
