// The HID system over the virtual bus: what HID.dll and SetupAPI would answer for the
// simulated devices, so the real controller opens and identifies them.
#pragma once

#include <memory>
#include <mutex>

#include "hid/HidHandleTable.h"
#include "hid/HidQueries.h"
#include "hid/HidSystem.h"
#include "sim/VirtualHidBus.h"

namespace zrflash::sim {

// What the port was asked, for tests that check the layer's habits.
struct SimHidStatistics {
    int opens = 0;
    int capsReads = 0;
};

class SimHidSystem : public hid::HidSystem, public hid::HidQueries {
public:
    explicit SimHidSystem(VirtualHidBus& bus);
    ~SimHidSystem() override;

    // Fault hook: a library that cannot be bound (missing file or function).
    void SetLibraryAvailable(hid::HidLibrary library, bool available);
    int BindCount(hid::HidLibrary library) const;
    int OpenHandleCount() const { return FHandles.Count(); }
    SimHidStatistics Statistics() const;
    bool Notifying() const { return static_cast<bool>(FNotifications); }

    // The core.
    bool BindLibrary(hid::HidLibrary library) override;
    void ReleaseLibrary(hid::HidLibrary library) override;
    std::optional<std::vector<hid::HidInterface>> EnumerateInterfaces(const hid::Guid& interfaceClass) override;
    void StartDeviceChangeNotifications(hid::DeviceChangeCallback callback) override;
    void StopDeviceChangeNotifications() override;
    void PostToGuiThread(std::function<void()> work) override;
    hid::HidHandle Open(const std::u16string& path, hid::HidAccess access) override;
    void Close(hid::HidHandle handle) override;
    hid::HidError LastError() override;
    bool GetAttributes(hid::HidHandle handle, hid::HidAttributes& attributes) override;
    bool GetCaps(hid::HidHandle handle, hid::HidCaps& caps) override;
    bool SetFeature(hid::HidHandle handle, std::span<const std::uint8_t> report) override;
    bool GetFeature(hid::HidHandle handle, std::span<std::uint8_t> report) override;
    hid::HidInputRead ReadInput(hid::HidHandle handle, std::span<std::uint8_t> buffer, int milliseconds) override;
    bool GetString(hid::HidHandle handle, hid::HidStringKind kind, std::uint32_t index,
                   std::span<char16_t> text) override;
    hid::HidQueries& Queries() override { return *this; }

    // The extras HID.dll has and the program's layer may ask for.
    std::u16string HidLibraryVersion() override { return u"10.0.19041.1"; }
    bool GetNumInputBuffers(hid::HidHandle handle, int& count) override;
    bool SetNumInputBuffers(hid::HidHandle handle, int count) override;
    bool FlushQueue(hid::HidHandle handle) override;
    bool GetPhysicalDescriptor(hid::HidHandle handle, std::span<std::uint16_t> descriptor) override;
    std::optional<std::u16string> LanguageName(std::uint16_t languageId) override;
    bool ReadFile(hid::HidHandle handle, std::span<std::uint8_t> buffer, std::uint32_t& transferred) override;
    bool StartRead(hid::HidHandle handle, std::span<std::uint8_t> buffer) override;
    bool WaitForTransfer(hid::HidHandle handle, int milliseconds) override;
    std::uint32_t TransferResult(hid::HidHandle handle) override;
    bool CancelIo(hid::HidHandle handle) override;

private:
    struct OpenInterface;

    // The interface behind a handle if it is still plugged in; sets the last error otherwise.
    std::shared_ptr<BusInterface> Reachable(hid::HidHandle handle, bool needsWrite);
    // The open overlapped-read handle; sets the last error otherwise.
    std::shared_ptr<OpenInterface> Reader(hid::HidHandle handle, std::span<std::uint8_t> buffer);

    VirtualHidBus& FBus;
    bool FAvailable[2] = {true, true};
    int FBindCount[2] = {0, 0};
    hid::HidHandleTable<OpenInterface> FHandles;
    mutable std::mutex FMutex;  // guards the statistics
    SimHidStatistics FStatistics;
    std::shared_ptr<hid::DeviceChangeCallback> FNotifications;
};

}  // namespace zrflash::sim
