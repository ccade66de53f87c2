// A HID system that passes every call on to another one and records the feature reports.
#include "record/RecordingHidSystem.h"

#include <utility>

#include "record/FeatureRecording.h"

namespace zrflash::record {
namespace {

// The error of the last failed feature transfer on this thread, held from before the sink ran
// (writing a file may change what the platform would give as the thread's last error); any
// other call of the same system on the thread lets it go.
thread_local const RecordingHidSystem* heldBy = nullptr;
// Meaningful only while heldBy equals the system asking for it.
thread_local hid::HidError heldError = hid::HidError::None;

// Clears the hold only when this system set it, so another system's held error on the thread
// stays.
void Forget(const RecordingHidSystem* system) {
    if (heldBy == system) heldBy = nullptr;
}

std::chrono::microseconds SteadyNow() {
    // Steady-clock microseconds from its own epoch; only differences from FStart are used.
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

}  // namespace

RecordingHidSystem::RecordingHidSystem(hid::HidSystem& inner, RecordingSink sink, RecordingClock clock)
    : FInner(inner), FSink(std::move(sink)), FClock(clock ? std::move(clock) : RecordingClock(SteadyNow)) {
    // FStart is read before the header is written, so a first exchange made at once shows a t_ms
    // near 0.
    FStart = FClock();
    FSink(FormatRecordingHeader());
}

// Dropping the hold keeps a later system at the same address from reading this one's error.
RecordingHidSystem::~RecordingHidSystem() { Forget(this); }

bool RecordingHidSystem::BindLibrary(hid::HidLibrary library) {
    Forget(this);
    return FInner.BindLibrary(library);
}

void RecordingHidSystem::ReleaseLibrary(hid::HidLibrary library) {
    Forget(this);
    FInner.ReleaseLibrary(library);
}

std::optional<std::vector<hid::HidInterface>> RecordingHidSystem::EnumerateInterfaces(const hid::Guid& interfaceClass) {
    Forget(this);
    return FInner.EnumerateInterfaces(interfaceClass);
}

void RecordingHidSystem::StartDeviceChangeNotifications(hid::DeviceChangeCallback callback) {
    Forget(this);
    FInner.StartDeviceChangeNotifications(std::move(callback));
}

void RecordingHidSystem::StopDeviceChangeNotifications() {
    Forget(this);
    FInner.StopDeviceChangeNotifications();
}

// Posting work leaves a held error in place, unlike the other forwarded calls.
void RecordingHidSystem::PostToGuiThread(std::function<void()> work) { FInner.PostToGuiThread(std::move(work)); }

void RecordingHidSystem::SetAccessDeniedHandler(hid::AccessDeniedHandler handler) {
    Forget(this);
    FInner.SetAccessDeniedHandler(std::move(handler));
}

hid::HidHandle RecordingHidSystem::Open(const std::u16string& path, hid::HidAccess access) {
    Forget(this);
    return FInner.Open(path, access);
}

void RecordingHidSystem::Close(hid::HidHandle handle) {
    Forget(this);
    FInner.Close(handle);
}

// The held error if this system's last feature transfer on this thread failed and nothing called
// since; otherwise the inner system's.
hid::HidError RecordingHidSystem::LastError() { return heldBy == this ? heldError : FInner.LastError(); }

bool RecordingHidSystem::GetAttributes(hid::HidHandle handle, hid::HidAttributes& attributes) {
    Forget(this);
    return FInner.GetAttributes(handle, attributes);
}

bool RecordingHidSystem::GetCaps(hid::HidHandle handle, hid::HidCaps& caps) {
    Forget(this);
    return FInner.GetCaps(handle, caps);
}

bool RecordingHidSystem::SetFeature(hid::HidHandle handle, std::span<const std::uint8_t> report) {
    // Forgetting first means a successful transfer never reports an older failure.
    Forget(this);
    const bool ok = FInner.SetFeature(handle, report);
    Record(true, report, ok);
    return ok;
}

bool RecordingHidSystem::GetFeature(hid::HidHandle handle, std::span<std::uint8_t> report) {
    Forget(this);
    const bool ok = FInner.GetFeature(handle, report);
    // Recorded after the transfer, so a get logs the buffer as it was left, its full requested
    // length, even when the transfer failed.
    Record(false, report, ok);
    return ok;
}

hid::HidInputRead RecordingHidSystem::ReadInput(hid::HidHandle handle, std::span<std::uint8_t> buffer,
                                                int milliseconds) {
    Forget(this);
    return FInner.ReadInput(handle, buffer, milliseconds);
}

bool RecordingHidSystem::GetString(hid::HidHandle handle, hid::HidStringKind kind, std::uint32_t index,
                                   std::span<char16_t> text) {
    Forget(this);
    return FInner.GetString(handle, kind, index, text);
}

hid::HidQueries& RecordingHidSystem::Queries() {
    Forget(this);
    return FInner.Queries();
}

void RecordingHidSystem::Record(bool isSet, std::span<const std::uint8_t> report, bool ok) {
    if (!ok) {
        // Read before the clock and the sink run, since either may change what the inner system
        // reports.
        heldError = FInner.LastError();
        heldBy = this;
    }
    // Microseconds kept as fractional milliseconds: enough to tell transfers apart, short lines.
    const auto elapsed = FClock() - FStart;
    FeatureExchange exchange;
    // For example, 12500 microseconds are recorded as 12.5.
    exchange.timeMs = static_cast<double>(elapsed.count()) / 1000.0;
    exchange.direction = isSet ? FeatureDirection::Set : FeatureDirection::Get;
    exchange.report.assign(report.begin(), report.end());
    exchange.ok = ok;
    FSink(FormatExchange(exchange));
}

}  // namespace zrflash::record
