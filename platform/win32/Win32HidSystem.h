// The HID system of real Windows: SetupAPI and HID.dll bound at run time, device handles from
// CreateFileW, and the device-change broadcast through a hidden top-level window.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "hid/HidQueries.h"
#include "hid/HidSystem.h"
#include "platform/Gui.h"
#include "platform/win32/Win32HidLibraries.h"
#include "platform/win32/Win32HidNotificationWindow.h"

namespace zrflash::platform::win32 {

// One object serves both the core HID interface and the optional queries; Queries hands back this
// same object.
class Win32HidSystem final : public hid::HidSystem, public hid::HidQueries {
public:
    // The GUI is held by reference, so it must outlive this object; PostToGuiThread forwards to
    // it.
    explicit Win32HidSystem(Gui& gui);
    // Stops notifications, then cancels pending I/O on every recorded handle and closes its event.
    ~Win32HidSystem() override;

    // The core.
    bool BindLibrary(hid::HidLibrary library) override;
    void ReleaseLibrary(hid::HidLibrary library) override;
    // Returns nullopt while SetupAPI is not bound.
    std::optional<std::vector<hid::HidInterface>> EnumerateInterfaces(const hid::Guid& interfaceClass) override;
    // Replaces any earlier notifier; if its hidden window cannot be created, no notifier remains.
    void StartDeviceChangeNotifications(hid::DeviceChangeCallback callback) override;
    void StopDeviceChangeNotifications() override;
    void PostToGuiThread(std::function<void()> work) override;
    // Returns HidHandle::None on failure, with the reason left for LastError; the overlapped
    // access modes also get a transfer record.
    hid::HidHandle Open(const std::u16string& path, hid::HidAccess access) override;
    // Waits for a started transfer to end before freeing its record; None is ignored.
    void Close(hid::HidHandle handle) override;
    hid::HidError LastError() override;
    bool GetAttributes(hid::HidHandle handle, hid::HidAttributes& attributes) override;
    bool GetCaps(hid::HidHandle handle, hid::HidCaps& caps) override;
    bool SetFeature(hid::HidHandle handle, std::span<const std::uint8_t> report) override;
    bool GetFeature(hid::HidHandle handle, std::span<std::uint8_t> report) override;
    // Returns Read with the copied length, Waiting when time runs out with the read still pending,
    // or Failed.
    hid::HidInputRead ReadInput(hid::HidHandle handle, std::span<std::uint8_t> buffer, int milliseconds) override;
    bool GetString(hid::HidHandle handle, hid::HidStringKind kind, std::uint32_t index,
                   std::span<char16_t> text) override;
    hid::HidQueries& Queries() override { return *this; }

    // The optional queries: all of them.
    std::u16string HidLibraryVersion() override;
    // Falls back to the portable default GUID when HID.dll lacks the function.
    hid::Guid HidGuid() override;
    // Returns None on any failure; a handle it returns goes back through FreePreparsedData.
    hid::PreparsedDataHandle GetPreparsedData(hid::HidHandle handle) override;
    void FreePreparsedData(hid::PreparsedDataHandle data) override;
    bool GetInputReport(hid::HidHandle handle, std::span<std::uint8_t> report) override;
    bool SetOutputReport(hid::HidHandle handle, std::span<const std::uint8_t> report) override;
    bool GetNumInputBuffers(hid::HidHandle handle, int& count) override;
    bool SetNumInputBuffers(hid::HidHandle handle, int count) override;
    bool FlushQueue(hid::HidHandle handle) override;
    bool GetConfiguration(hid::HidHandle handle, hid::HidConfiguration& configuration) override;
    bool SetConfiguration(hid::HidHandle handle, const hid::HidConfiguration& configuration) override;
    bool GetPhysicalDescriptor(hid::HidHandle handle, std::span<std::uint16_t> descriptor) override;
    // nullopt when the locale lookup fails or gives an empty name.
    std::optional<std::u16string> LanguageName(std::uint16_t languageId) override;
    // Blocking transfers, with no OVERLAPPED record.
    bool ReadFile(hid::HidHandle handle, std::span<std::uint8_t> buffer, std::uint32_t& transferred) override;
    bool WriteFile(hid::HidHandle handle, std::span<const std::uint8_t> buffer, std::uint32_t& transferred) override;
    bool DeviceIoControl(hid::HidHandle handle, std::uint32_t code, std::span<const std::uint8_t> input,
                         std::span<std::uint8_t> output, std::uint32_t& returned) override;
    // Order of use: StartRead or StartWrite, then WaitForTransfer, then TransferResult; only
    // handles opened with an overlapped access mode can start.
    bool StartRead(hid::HidHandle handle, std::span<std::uint8_t> buffer) override;
    bool StartWrite(hid::HidHandle handle, std::span<const std::uint8_t> buffer) override;
    // Returns true only when the transfer's event is signalled within the time.
    bool WaitForTransfer(hid::HidHandle handle, int milliseconds) override;
    std::uint32_t TransferResult(hid::HidHandle handle) override;
    bool CancelIo(hid::HidHandle handle) override;
    // These work on preparsed data from GetPreparsedData and on caller-owned spans.
    hid::HidpStatus GetSpecificButtonCaps(hid::PreparsedDataHandle data, const hid::HidpParameters& parameters,
                                          std::span<hid::HidpButtonCaps> caps, std::uint16_t& length) override;
    hid::HidpStatus GetSpecificValueCaps(hid::PreparsedDataHandle data, const hid::HidpParameters& parameters,
                                         std::span<hid::HidpValueCaps> caps, std::uint16_t& length) override;
    hid::HidpStatus GetLinkCollectionNodes(hid::PreparsedDataHandle data, std::span<hid::HidpLinkCollectionNode> nodes,
                                           std::uint32_t& length) override;
    hid::HidpStatus GetData(hid::PreparsedDataHandle data, std::uint32_t reportType, std::span<hid::HidpData> list,
                            std::uint32_t& length, std::span<std::uint8_t> report) override;
    hid::HidpStatus SetData(hid::PreparsedDataHandle data, std::uint32_t reportType, std::span<hid::HidpData> list,
                            std::uint32_t& length, std::span<std::uint8_t> report) override;
    std::uint32_t MaxDataListLength(hid::PreparsedDataHandle data, std::uint32_t reportType) override;
    std::uint32_t MaxUsageListLength(hid::PreparsedDataHandle data, std::uint32_t reportType,
                                     std::uint16_t usagePage) override;
    hid::HidpStatus GetUsages(hid::PreparsedDataHandle data, const hid::HidpParameters& parameters,
                              std::span<std::uint16_t> usages, std::uint32_t& usageLength,
                              std::span<std::uint8_t> report) override;
    hid::HidpStatus GetUsagesEx(hid::PreparsedDataHandle data, const hid::HidpParameters& parameters,
                                std::span<hid::HidpUsageAndPage> usages, std::uint32_t& usageLength,
                                std::span<std::uint8_t> report) override;
    hid::HidpStatus SetUsages(hid::PreparsedDataHandle data, const hid::HidpParameters& parameters,
                              std::span<std::uint16_t> usages, std::uint32_t& usageLength,
                              std::span<std::uint8_t> report) override;
    hid::HidpStatus UnsetUsages(hid::PreparsedDataHandle data, const hid::HidpParameters& parameters,
                                std::span<std::uint16_t> usages, std::uint32_t& usageLength,
                                std::span<std::uint8_t> report) override;
    hid::HidpStatus GetUsageValue(hid::PreparsedDataHandle data, const hid::HidpParameters& parameters,
                                  std::uint32_t& value, std::span<std::uint8_t> report) override;
    hid::HidpStatus GetScaledUsageValue(hid::PreparsedDataHandle data, const hid::HidpParameters& parameters,
                                        std::int32_t& value, std::span<std::uint8_t> report) override;
    hid::HidpStatus SetUsageValue(hid::PreparsedDataHandle data, const hid::HidpParameters& parameters,
                                  std::uint32_t value, std::span<std::uint8_t> report) override;
    hid::HidpStatus SetScaledUsageValue(hid::PreparsedDataHandle data, const hid::HidpParameters& parameters,
                                        std::int32_t value, std::span<std::uint8_t> report) override;
    hid::HidpStatus GetUsageValueArray(hid::PreparsedDataHandle data, const hid::HidpParameters& parameters,
                                       std::span<std::uint8_t> value, std::span<std::uint8_t> report) override;
    hid::HidpStatus SetUsageValueArray(hid::PreparsedDataHandle data, const hid::HidpParameters& parameters,
                                       std::span<std::uint8_t> value, std::span<std::uint8_t> report) override;
    hid::HidpStatus GetExtendedAttributes(hid::PreparsedDataHandle data, std::uint32_t reportType,
                                          std::uint16_t dataIndex, std::span<std::uint8_t> attributes,
                                          std::uint32_t& length) override;
    hid::HidpStatus InitializeReportForID(hid::PreparsedDataHandle data, std::uint32_t reportType,
                                          std::uint8_t reportId, std::span<std::uint8_t> report) override;

private:
    // The one pending transfer an overlapped handle carries; its record and event live until
    // the handle is closed.
    struct OverlappedTransfer {
        // Zeroed before each start; its hEvent is set to the event below.
        OVERLAPPED overlapped{};
        // Manual-reset event created by Open and closed by Close or the destructor.
        HANDLE event = nullptr;
        // Set once a transfer has started and never cleared; WaitForTransfer and TransferResult
        // refuse to act before then, and Close waits only when it is set.
        bool started = false;
        // ReadInput's own read, which may stay pending between its calls.
        std::vector<std::uint8_t> input;
        // True while ReadInput's read is outstanding after a timed-out wait; cleared once the
        // event is seen signalled.
        bool inputPending = false;
    };

    // Looks the record up under the mutex and returns a shared copy, or null.
    std::shared_ptr<OverlappedTransfer> Transfer(hid::HidHandle handle);
    // Starts one overlapped read or write through the handle's record; fails with
    // ERROR_INVALID_HANDLE when there is none.
    bool Start(hid::HidHandle handle, bool read, void* buffer, DWORD size);
    // Function pointers of the bound HID.dll; any entry may be null, so each is checked before its
    // call.
    const HidFunctions& Hid() const { return libraries_.Hid(); }

    Gui& gui_;
    // Owns the bound libraries; HidModule, IsBound and SetupApi are read from it.
    Win32HidLibraries libraries_;
    // Null while notifications are off or after a failed start.
    std::unique_ptr<Win32HidNotificationWindow> notifications_;
    std::mutex transfersMutex_;  // a device's input reader starts and ends its transfers on its own thread
    // Keyed by native HANDLE, it holds only overlapped handles; shared records let a thread that
    // fetched one keep it alive after Close erases it.
    std::map<HANDLE, std::shared_ptr<OverlappedTransfer>> transfers_;
};

}  // namespace zrflash::platform::win32
