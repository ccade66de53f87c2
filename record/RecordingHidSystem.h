// A HID system that passes every call on to another one and writes each feature report
// exchanged, on any handle, to a recording (record/FeatureRecording.h), so what an instrument
// answered can be kept and replayed.
#pragma once

#include <chrono>
#include <functional>
#include <string_view>

#include "hid/HidSystem.h"

namespace zrflash::record {

// Takes one line of the recording, without its line break; the header comes first.
using RecordingSink = std::function<void(std::string_view line)>;
// The current time from any fixed origin; the recording counts from its value at construction.
using RecordingClock = std::function<std::chrono::microseconds()>;

// Used from one thread, as the program uses a HID system for feature reports (the GUI thread).
class RecordingHidSystem : public hid::HidSystem {
public:
    // clock: the steady clock unless given (tests pass their virtual one).
    RecordingHidSystem(hid::HidSystem& inner, RecordingSink sink, RecordingClock clock = {});
    ~RecordingHidSystem() override;

    bool BindLibrary(hid::HidLibrary library) override;
    void ReleaseLibrary(hid::HidLibrary library) override;
    std::optional<std::vector<hid::HidInterface>> EnumerateInterfaces(const hid::Guid& interfaceClass) override;
    void StartDeviceChangeNotifications(hid::DeviceChangeCallback callback) override;
    void StopDeviceChangeNotifications() override;
    void PostToGuiThread(std::function<void()> work) override;
    void SetAccessDeniedHandler(hid::AccessDeniedHandler handler) override;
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
    hid::HidQueries& Queries() override;

private:
    void Record(bool isSet, std::span<const std::uint8_t> report, bool ok);

    hid::HidSystem& FInner;
    RecordingSink FSink;
    RecordingClock FClock;
    std::chrono::microseconds FStart;
};

}  // namespace zrflash::record
