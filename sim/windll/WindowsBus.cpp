// The simulated devices of the test-double HID.dll, their files and the device-change broadcast.
#include "sim/windll/WindowsBus.h"

#include <dbt.h>

#include <vector>

#include "hid/HidTypes.h"
#include "sim/InstrumentBuilder.h"
#include "sim/windll/ControlChannel.h"

namespace zrflash::sim::windll {
namespace {

// An empty or unset variable gives an empty string. So does a value of 1024 or more characters,
// for which GetEnvironmentVariableW returns the size it would need.
std::wstring Environment(const wchar_t* name) {
    wchar_t value[1024] = {};
    const DWORD length = GetEnvironmentVariableW(name, value, 1024);
    return length > 0 && length < 1024 ? std::wstring(value, length) : std::wstring();
}

// The prefix's dosdevices folder, where Wine looks up \\?\<name> paths that are no drive.
std::wstring DeviceFolder() {
    // ZRSIM_DEVICE_DIR overrides the prefix; with neither set, the folder is empty and Plug
    // creates no files.
    std::wstring folder = Environment(L"ZRSIM_DEVICE_DIR");
    if (!folder.empty()) return folder;
    std::wstring prefix = Environment(L"WINEPREFIX");
    if (prefix.empty()) return {};
    for (auto& character : prefix) {
        if (character == L'/') character = L'\\';
    }
    // For example, WINEPREFIX /p/prefix becomes Z:\p\prefix\dosdevices.
    return L"Z:" + prefix + L"\\dosdevices";
}

// "\\?\hid#..." → "hid#...".
std::wstring FileName(const std::u16string& path) {
    // Widened one UTF-16 unit at a time; a path without the prefix is returned whole.
    std::wstring name(path.begin(), path.end());
    const std::wstring prefix = L"\\\\?\\";
    if (name.compare(0, prefix.size(), prefix) == 0) name.erase(0, prefix.size());
    return name;
}

BOOL CALLBACK PostToOwnWindow(HWND window, LPARAM) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    // Posted only to top-level windows of this process; returning TRUE keeps EnumWindows going
    // through every window.
    if (process == GetCurrentProcessId()) PostMessageW(window, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
    return TRUE;
}

}  // namespace

std::recursive_mutex& WindowsBus::Mutex() {
    // Allocated and never destroyed, like the bus. It is recursive because Instance holds it while
    // startup commands lock it again through RunLines.
    static std::recursive_mutex* mutex = new std::recursive_mutex;
    return *mutex;
}

// Made on the first call into either DLL and never destroyed: the control thread and the
// program's last calls may come in any order at process end.
WindowsBus& WindowsBus::Instance() {
    // The first call creates the bus and runs the startup script. Without a script, a default
    // instrument and keyboard are plugged. The control thread starts last, after the devices
    // exist.
    std::lock_guard lock(Mutex());
    static WindowsBus* bus = nullptr;
    if (bus == nullptr) {
        bus = new WindowsBus;
        const bool scripted = RunStartupCommands(*bus);
        if (!scripted) {
            bus->PlugInstrument(InstrumentBuilder().Model12().Version("C1.28").Build());
            bus->PlugKeyboard();
        }
        StartControlChannel(*bus);
    }
    return *bus;
}

WindowsBus::WindowsBus()
    : controlFolder_(Environment(L"ZRSIM_CONTROL_DIR")),
      deviceFolder_(DeviceFolder()),
      bus_([](std::function<void()>) { BroadcastDeviceChange(); },
           [](int milliseconds) { WaitPrecisely(milliseconds); }) {}

// A modelled transfer time taken to the microsecond: Sleep(1) lasts whatever the system's timer
// gives (1 to 2 ms under Wine, up to 16 ms on Windows), which would be measured as the program's.
// The calling thread is the program's, blocked in the transfer anyway; it spins on the
// performance counter.
void WindowsBus::WaitPrecisely(int milliseconds) {
    LARGE_INTEGER frequency{};
    LARGE_INTEGER now{};
    if (milliseconds <= 0 || !QueryPerformanceFrequency(&frequency) || !QueryPerformanceCounter(&now)) {
        if (milliseconds > 0) ::Sleep(static_cast<DWORD>(milliseconds));
        return;
    }
    // For example, a frequency of 10,000,000 and 5 ms give a deadline 50,000 ticks ahead. If the
    // counter is unavailable, Sleep is used; zero or negative waits return at once.
    const LONGLONG until = now.QuadPart + frequency.QuadPart * milliseconds / 1000;
    while (QueryPerformanceCounter(&now) && now.QuadPart < until) YieldProcessor();
}

// Each device change is announced to this process's own windows, the way a real arrival or removal
// would reach them.
void WindowsBus::BroadcastDeviceChange() { EnumWindows(PostToOwnWindow, 0); }

void WindowsBus::Plug(const std::shared_ptr<SimDevice>& device, BusInterfaceOptions options, bool heldBySystem) {
    // The file first, so the interface is never listed without a path that opens.
    const std::uint32_t instance = bus_.Plug(device, std::move(options));
    // The bus returns only an instance number, so the matching entry is found in the present list
    // to learn its path.
    std::shared_ptr<BusInterface> entry;
    if (auto present = bus_.Present()) {
        for (auto& each : *present) {
            if (each->instance == instance) entry = each;
        }
    }
    // With no device folder, the interface is listed but has no file to open.
    if (!entry || deviceFolder_.empty()) return;
    const std::wstring file = deviceFolder_ + L"\\" + FileName(entry->path);
    HANDLE handle =
        CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, CREATE_ALWAYS, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return;
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileInformationByHandle(handle, &information)) {
        // The file is identified by volume serial and file index, so any later handle to it is
        // recognised by Reachable, whatever path opened it.
        files_[{information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow}] = entry;
    }
    CloseHandle(handle);
    if (heldBySystem) {
        // Kept open sharing only reads, so while it stays open, an open asking for write access
        // fails with a sharing violation.
        HANDLE held = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (held != INVALID_HANDLE_VALUE) systemHandles_[device.get()] = held;
    }
}

// files_ keeps its entry, so a handle opened before the unplug is still identified and Plugged
// decides what it gets.
void WindowsBus::Unplug(SimDevice& device) {
    bus_.Unplug(device);
    auto held = systemHandles_.find(&device);
    if (held != systemHandles_.end()) {
        CloseHandle(held->second);
        systemHandles_.erase(held);
    }
}

void WindowsBus::PlugInstrument(std::shared_ptr<SimInstrument> instrument) {
    // A replaced instrument stays alive as long as a stale handle still names its interface.
    if (instrument_) Unplug(*instrument_);
    instrument_ = std::move(instrument);
    // The trace's times, for the benchmarks' phases.
    instrument_->SetClock([] {
        LARGE_INTEGER frequency{};
        LARGE_INTEGER now{};
        if (!QueryPerformanceFrequency(&frequency) || !QueryPerformanceCounter(&now)) return 0.0;
        return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
    });
    Plug(instrument_, {}, false);
}

bool WindowsBus::ReplugInstrument() {
    // False when there is no instrument or it is already plugged; the same instrument object is
    // plugged again.
    if (!instrument_ || bus_.IsPlugged(*instrument_)) return false;
    Plug(instrument_, {}, false);
    return true;
}

bool WindowsBus::UnplugInstrument() {
    if (!instrument_ || !bus_.IsPlugged(*instrument_)) return false;
    Unplug(*instrument_);
    return true;
}

bool WindowsBus::PlugKeyboard() {
    // The keyboard is plugged with its own bus options and held open as the system would hold it.
    if (bus_.IsPlugged(*keyboard_)) return false;
    Plug(keyboard_, keyboard_->BusOptions(), true);
    return true;
}

bool WindowsBus::UnplugKeyboard() {
    if (!bus_.IsPlugged(*keyboard_)) return false;
    Unplug(*keyboard_);
    return true;
}

std::shared_ptr<BusInterface> WindowsBus::Reachable(HANDLE handle) {
    // Any earlier identification is dropped first, so a failed lookup leaves nothing cached for
    // ReachableForTransfer.
    identifiedHandles_.erase(handle);
    BY_HANDLE_FILE_INFORMATION information{};
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &information)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    auto found = files_.find({information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow});
    if (found == files_.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Cached even when the entry is no longer plugged, so later transfers on this handle skip the
    // file lookup.
    identifiedHandles_[handle] = found->second;
    return Plugged(found->second);
}

std::shared_ptr<BusInterface> WindowsBus::ReachableForTransfer(HANDLE handle) {
    auto identified = identifiedHandles_.find(handle);
    if (identified == identifiedHandles_.end()) return Reachable(handle);
    return Plugged(identified->second);
}

std::shared_ptr<BusInterface> WindowsBus::Plugged(const std::shared_ptr<BusInterface>& entry) {
    bool plugged = false;
    {
        // The plugged flag is read under the bus's own mutex, not only under WindowsBus::Mutex.
        std::lock_guard lock(bus_.Mutex());
        plugged = entry->plugged;
    }
    if (!plugged) {
        SetLastError(ERROR_DEVICE_NOT_CONNECTED);
        return nullptr;
    }
    return entry;
}

}  // namespace zrflash::sim::windll

// Exported so the SetupApi test double can hold the same mutex as the HID exports through BusLock.
extern "C" void WINAPI ZrSimLock() { zrflash::sim::windll::WindowsBus::Mutex().lock(); }
extern "C" void WINAPI ZrSimUnlock() { zrflash::sim::windll::WindowsBus::Mutex().unlock(); }

// Returns the total number of present interfaces even when capacity is smaller, and fills only the
// first capacity records. It returns -1 when enumeration is set to fail or the bus gives no list.
// Calling with capacity 0 only counts.
extern "C" int WINAPI ZrSimPresentInterfaces(zrflash::sim::windll::SimInterfaceRecord* records, int capacity) {
    using namespace zrflash::sim::windll;
    std::lock_guard lock(WindowsBus::Mutex());
    WindowsBus& bus = WindowsBus::Instance();
    if (bus.EnumerationFails()) return -1;
    auto present = bus.Bus().Present();
    if (!present) return -1;
    // Truncates to size - 1 and always writes a terminator: with size 4, "abcdef" becomes "abc".
    const auto copy = [](const std::u16string& text, wchar_t* target, std::size_t size) {
        std::size_t count = 0;
        for (; count + 1 < size && count < text.size(); ++count) target[count] = static_cast<wchar_t>(text[count]);
        target[count] = 0;
    };
    int index = 0;
    for (const auto& entry : *present) {
        if (index < capacity) {
            SimInterfaceRecord& record = records[index];
            record.instance = entry->instance;
            record.vendorId = entry->identity.vendorId;
            record.productId = entry->identity.productId;
            copy(entry->path, record.path, std::size(record.path));
            copy(entry->identity.product, record.product, std::size(record.product));
            copy(entry->identity.manufacturer, record.manufacturer, std::size(record.manufacturer));
            copy(entry->options.className, record.className, std::size(record.className));
        }
        ++index;
    }
    return index;
}
