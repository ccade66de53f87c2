// A whole model-12 update by the headless program over real hidraw, timed: its wall time beside
// the protocol's floor at this machine's measured cost of one feature round trip. Prints its
// figures; it fails only when the update itself does not go through.
#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "UhidRig.h"
#include "app/Program.h"
#include "platform/headless/HeadlessGui.h"
#include "platform/headless/HeadlessSystem.h"
#include "platform/linux/LinuxHidSystem.h"
#include "platform/linux/UdevHidDriver.h"
#include "sim/InstrumentBuilder.h"
#include "update/FirmwareImages.h"
#include "update/ImagePieces.h"

namespace zrflash::test {
namespace {

using Clock = std::chrono::steady_clock;

// The protocol's own cost of a whole update: its transfers, its described pauses and its timer
// ticks of 2 ms.
constexpr int kUpdateTransfers = 13'776;
constexpr double kPausesMs = 2'380;
constexpr int kTicks = 3'585;
constexpr double kTickMs = 2;
constexpr int kRoundTrips = 1000;
// Untimed first: the emulator translates the kernel's paths on their first runs.
constexpr int kWarmUpTrips = 100;

double Milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// The mean cost of one HIDIOCSFEATURE(19) + HIDIOCGFEATURE(19) pair on the node, a read of one
// settings cell each; negative when a transfer failed.
double RoundTripMs(const std::string& devnode) {
    const int descriptor = ::open(devnode.c_str(), O_RDWR | O_CLOEXEC);
    if (descriptor < 0) return -1;
    std::array<std::uint8_t, 19> request{};
    request[0] = 0;  // no report ID
    request[sim::kCommandByte] = sim::command::ReadByte;
    bool failed = false;
    const auto trips = [&](int count) {
        for (int trip = 0; trip < count && !failed; ++trip) {
            std::array<std::uint8_t, 19> answer{};
            failed = ::ioctl(descriptor, HIDIOCSFEATURE(request.size()), request.data()) < 0 ||
                     ::ioctl(descriptor, HIDIOCGFEATURE(answer.size()), answer.data()) < 0;
        }
    };
    trips(kWarmUpTrips);
    const auto start = Clock::now();
    trips(kRoundTrips);
    const double total = Milliseconds(Clock::now() - start);
    ::close(descriptor);
    return failed ? -1 : total / kRoundTrips;
}

TEST(UpdateBench, WholeUpdateOverHidrawBesideTheProtocolFloor) {
    UhidRig rig(sim::InstrumentBuilder().Model12().Build());
    const auto node = rig.PlugInstrument();
    ASSERT_TRUE(node);
    const double roundTrip = RoundTripMs(node->devnode);
    ASSERT_GT(roundTrip, 0) << "a feature transfer on " << node->devnode << " failed";

    platform::headless::VirtualClock clock;
    platform::headless::HeadlessMachine machine;
    platform::headless::HeadlessGui gui(clock);
    platform::headless::HeadlessSystem system(clock, machine);
    platform::linux_port::UdevHidDriver driver;
    int monitorDescriptor = -1;
    std::function<void()> monitorReadable;
    platform::linux_port::LinuxHidSystem hidSystem(
        driver, [&](std::function<void()> work) { gui.Post(std::move(work)); },
        [&](int descriptor, std::function<void()> onReadable) {
            monitorDescriptor = descriptor;
            monitorReadable = std::move(onReadable);
            return std::make_unique<platform::linux_port::DescriptorWatch>();
        });
    app::Program program(gui, system, hidSystem);
    ASSERT_TRUE(program.Start());
    const auto logEnds = [&](std::u16string_view line) {
        const int count = program.Form()->LB->Count();
        return count > 0 && program.Form()->LB->Line(count - 1) == line;
    };
    const auto runUntil = [&](std::u16string_view line) {
        return gui.RunUntil(
            [&] {
                if (monitorDescriptor >= 0 && WaitReadable(monitorDescriptor, 0)) gui.Post([&] { monitorReadable(); });
                return logEnds(line);
            },
            600'000);
    };
    ASSERT_TRUE(runUntil(u"Пинцет ЖР-12 подключен"));
    // Then one poll tick, which identifies the instrument and enables B1.
    const std::int64_t identified = clock.NowMs() + 1100;
    gui.RunUntil([&] { return clock.NowMs() >= identified; }, 1101);
    const int transfersBefore = rig.InstrumentDevice().Transfers();

    const auto start = Clock::now();
    const std::int64_t virtualStart = clock.NowMs();
    ASSERT_TRUE(gui.MainWindow()->Click("B1"));
    ASSERT_TRUE(runUntil(u"Процесс завершен успешно !!"));
    const double wallMs = Milliseconds(Clock::now() - start);
    const double virtualMs = static_cast<double>(clock.NowMs() - virtualStart);
    const int transfers = rig.InstrumentDevice().Transfers() - transfersBefore;
    program.Shutdown();
    {
        update::FirmwareImage sending{};
        update::RestoreAllPieces(*update::FirmwareImageOfModel(12), sending);
        std::lock_guard lock(rig.InstrumentDevice().DeviceMutex());
        EXPECT_TRUE(std::equal(sending.begin(), sending.begin() + update::UploadEnd, rig.Instrument().Flash().begin()));
    }

    // The program's clock is virtual here: its pauses and ticks take none of the wall time, so
    // the wall time is the transfers' and the program's own time the waits'.
    const double floorMs = kUpdateTransfers * roundTrip + kPausesMs + kTicks * kTickMs;
    const double reportFloorMs = kUpdateTransfers * roundTrip / 2 + kPausesMs + kTicks * kTickMs;
    std::printf("feature round trip (HIDIOCSFEATURE(19) + HIDIOCGFEATURE(19)) over hidraw: %.3f ms, mean of %d\n",
                roundTrip, kRoundTrips);
    std::printf("whole update: %d feature reports in %.2f s of wall time; the program's own (virtual) time %.2f s\n",
                transfers, wallMs / 1000, virtualMs / 1000);
    std::printf("protocol floor: 13,776 transfers x %.3f ms + 2,380 ms of pauses + 3,585 ticks x 2 ms = %.2f s\n",
                roundTrip, floorMs / 1000);
    std::printf("  (%.2f s when each feature report counts as half a round trip)\n", reportFloorMs / 1000);
    std::printf("wall + own time: %.2f s = %.2f x the floor; wall time / transfer part of the floor: %.2f\n",
                (wallMs + virtualMs) / 1000, (wallMs + virtualMs) / floorMs, wallMs / (kUpdateTransfers * roundTrip));
}

}  // namespace
}  // namespace zrflash::test
