// The whole program on the headless window over the kernel's hidraw and udev, with the simulated
// instrument made a real HID device by uhid: the fixture of the program tests in the VM.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include "tests/linux/HeadlessHidrawProgram.h"
#include "UhidRig.h"
#include "platform/linux/UdevHidDriver.h"

namespace zrflash::test {

inline constexpr std::u16string_view kSuccess = u"Процесс завершен успешно !!";

// The uhid devices come first and go last: the program never outlives its instrument.
struct UhidRigHolder {
    explicit UhidRigHolder(std::shared_ptr<sim::SimInstrument> instrument) : rig(std::move(instrument)) {}
    UhidRig rig;
};

// The headless program over the kernel's hidraw, with the simulated instrument made by uhid.
class HidrawVmProgram : public UhidRigHolder, public HeadlessHidrawProgram<platform::linux_port::UdevHidDriver> {
public:
    explicit HidrawVmProgram(std::shared_ptr<sim::SimInstrument> instrument) : UhidRigHolder(std::move(instrument)) {}
    // Runs the loop in virtual time; udev's events reach it whenever the kernel has sent them.
    bool RunUntil(const std::function<bool()>& condition, std::int64_t limitMs = 600'000) {
        return gui.RunUntil(
            [&] {
                if (monitorDescriptor >= 0 && WaitReadable(monitorDescriptor, 0)) MonitorWakes();
                return condition();
            },
            limitMs);
    }
    // Runs until the condition holds after a change udev has still to announce: virtual time is
    // held to steps of 100 ms between real waits for the monitor, so it cannot race past udev.
    bool RunUntilUdev(const std::function<bool()>& condition, int realTimeoutMs = 10'000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realTimeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            if (RunUntil(condition, 100)) return true;
            WaitReadable(monitorDescriptor, 20);
        }
        return false;
    }
    bool RunUntilLogged(std::u16string_view line) {
        // Then one poll tick, which identifies a connected instrument.
        return RunUntilUdev([&] { return LogIndex(line) >= 0; }) && RunFor(1100);
    }
    bool RunFor(std::int64_t milliseconds) {
        const std::int64_t end = clock.NowMs() + milliseconds;
        RunUntil([&] { return clock.NowMs() >= end; }, milliseconds + 1);
        return true;
    }
    int LogIndex(std::u16string_view line) {
        const auto lines = Log();
        const auto found = std::find(lines.begin(), lines.end(), line);
        return found == lines.end() ? -1 : static_cast<int>(found - lines.begin());
    }
    // Clicks B1 and runs until the log ends in the success line (the update clears the log).
    bool Update() {
        if (!gui.MainWindow()->Click("B1")) return false;
        return RunUntil([&] {
            const auto lines = Log();
            return !lines.empty() && lines.back() == kSuccess;
        });
    }
    bool FlashHoldsTheCarriedImage(int model) { return rig.FlashHoldsTheCarriedImage(model); }
    int ExchangeCount() {
        std::lock_guard lock(rig.InstrumentDevice().DeviceMutex());
        return rig.Instrument().ExchangeCount();
    }
};

}  // namespace zrflash::test
