// What the HID layer needs from the operating system: the core every port implements. A new port
// implements this class alone; the Windows-only extras are hid/HidQueries.h.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "hid/HidError.h"
#include "hid/HidTypes.h"

namespace zrflash::hid {

class HidQueries;

enum class HidLibrary { SetupApi, Hid };

// How a path is opened. The synchronous forms share read and write with others; QueryOnly
// identifies a device the system holds (keyboards, mice) without carrying reports; the
// overlapped forms give the handle an input reader or a writer uses.
enum class HidAccess { ReadWrite, QueryOnly, OverlappedRead, OverlappedWrite };

enum class HidStringKind { Manufacturer, Product, SerialNumber, Indexed };

// Initial: the one notification posted when notifications start, so the first scan happens even
// with nothing plugged in. Changed: device nodes of the system came or went.
enum class HidDeviceChange { Initial, Changed };
using DeviceChangeCallback = std::function<void(HidDeviceChange change)>;

// A present interface that refused to be opened for lack of permission, with what the list of
// present devices tells about it without opening it.
struct HidAccessDenied {
    std::u16string path;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
};
// Answers the notice the program showed for it, if any, so a port can also put it where its
// platform keeps a program's diagnostics (the standard error stream on Linux).
using AccessDeniedHandler = std::function<std::optional<std::u16string>(const HidAccessDenied& denied)>;

// How a wait for an input report ended: a report of length bytes, nothing yet (asking again goes
// on waiting for the same report), or a failure (LastError tells why).
struct HidInputRead {
    enum class Outcome { Read, Waiting, Failed };
    Outcome outcome = Outcome::Failed;
    std::size_t length = 0;
};

// Every member is called on the GUI thread, except ReadInput, LastError and PostToGuiThread,
// which a device's input reader calls from its own thread.
class HidSystem {
public:
    virtual ~HidSystem() = default;

    // Reference-counted binding: the library is bound on the first call, and only if every
    // function it needs was found; false leaves it unbound (and its count unchanged).
    virtual bool BindLibrary(HidLibrary library) = 0;
    virtual void ReleaseLibrary(HidLibrary library) = 0;

    // The present interfaces of that class in the platform's order; an interface whose path
    // cannot be read is left out. nullopt: the set of present devices could not be had at all.
    virtual std::optional<std::vector<HidInterface>> EnumerateInterfaces(const Guid& interfaceClass) = 0;

    // Starts the notifications: the port posts HidDeviceChange::Initial at once and then reports
    // every device-node change of the system from the GUI loop. Stop: none after it returns.
    // The callback may throw EControllerError (a device that could not be created and that no
    // handler took); the port lets it reach the loop's error handling.
    virtual void StartDeviceChangeNotifications(DeviceChangeCallback callback) = 0;
    virtual void StopDeviceChangeNotifications() = 0;
    // Runs work later on the GUI thread; callable from any thread.
    virtual void PostToGuiThread(std::function<void()> work) = 0;
    // Called on the GUI thread, once per plugging, for an interface that may not be opened. Ports
    // whose system never refuses that way keep the default.
    virtual void SetAccessDeniedHandler(AccessDeniedHandler handler) { (void)handler; }

    // HidHandle::None on failure (LastError tells why).
    virtual HidHandle Open(const std::u16string& path, HidAccess access) = 0;
    virtual void Close(HidHandle handle) = 0;
    // Why the calling thread's last failed call failed.
    virtual HidError LastError() = 0;

    virtual bool GetAttributes(HidHandle handle, HidAttributes& attributes) = 0;
    // The report lengths and top-level usage from the device's report description.
    virtual bool GetCaps(HidHandle handle, HidCaps& caps) = 0;

    // Exactly report.size() bytes are moved, report ID first.
    virtual bool SetFeature(HidHandle handle, std::span<const std::uint8_t> report) = 0;
    virtual bool GetFeature(HidHandle handle, std::span<std::uint8_t> report) = 0;
    // Waits up to milliseconds for the next input report on an OverlappedRead handle, report ID
    // first (0 for a device without report IDs). A report longer than the buffer is cut.
    virtual HidInputRead ReadInput(HidHandle handle, std::span<std::uint8_t> buffer, int milliseconds) = 0;

    // Fills text (zero-terminated when it fits); index is used by the Indexed kind only
    // (index 0 gives the list of language identifiers).
    virtual bool GetString(HidHandle handle, HidStringKind kind, std::uint32_t index, std::span<char16_t> text) = 0;

    // The Windows extras; the default answers "not supported" to all of them.
    virtual HidQueries& Queries();
};

}  // namespace zrflash::hid
