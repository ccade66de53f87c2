// A whole model-12 update over real hidraw, timed beside the protocol's floor at this VM's measured
// cost of a feature report: once by the headless program, whose waits pass in virtual time, so
// its wall time is the transfer path alone (the program's and the kernel's); once by the Qt
// program offscreen in real time, from the click to the success line. Prints its figures; it
// fails only when an update does not go through.
#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "HidrawVmProgram.h"
#include "QtHidrawProgram.h"
#include "platform/linux/testing/QtWindowProbe.h"
#include "sim/InstrumentBuilder.h"

namespace zrflash::test {
namespace {

using Clock = std::chrono::steady_clock;

// The protocol's own cost of a whole update: its transfers, its described pauses and its timer
// ticks of 2 ms.
constexpr double kPausesMs = 2'380;
constexpr int kTicks = 3'585;
constexpr double kTickMs = 2;
constexpr int kRoundTrips = 1000;
// Untimed first: the emulator translates the kernel's paths on their first runs.
constexpr int kWarmUpTrips = 100;

double Milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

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

// The cost of one feature report: half a measured round trip.
double ReportCostMs(const std::string& devnode) {
    const double roundTrip = RoundTripMs(devnode);
    std::printf("feature round trip (HIDIOCSFEATURE(19) + HIDIOCGFEATURE(19)) over hidraw: %.3f ms, mean of %d\n",
                roundTrip, kRoundTrips);
    return roundTrip / 2;
}

TEST(UpdateBench, TransferPathOfAWholeUpdateBesideTheKernelsOwnCost) {
    HidrawVmProgram run(sim::InstrumentBuilder().Model12().Build());
    const auto node = run.rig.PlugInstrument();
    ASSERT_TRUE(node);
    const double reportMs = ReportCostMs(node->devnode);
    ASSERT_GT(reportMs, 0) << "a feature transfer on " << node->devnode << " failed";
    ASSERT_TRUE(run.program.Start());
    ASSERT_TRUE(run.RunUntilLogged(u"Пинцет ЖР-12 подключен"));
    const int transfersBefore = run.rig.InstrumentDevice().Transfers();

    const auto start = Clock::now();
    ASSERT_TRUE(run.Update());
    const double wallMs = Milliseconds(Clock::now() - start);
    const int transfers = run.rig.InstrumentDevice().Transfers() - transfersBefore;
    EXPECT_TRUE(run.FlashHoldsTheCarriedImage(12));

    std::printf(
        "headless program, its waits in virtual time: %d feature reports in %.2f s of wall time, "
        "%.3f ms each = %.2f x the kernel's own cost per report\n",
        transfers, wallMs / 1000, wallMs / transfers, wallMs / transfers / reportMs);
}

TEST(UpdateBench, WholeUpdateOnTheQtPortInRealTimeBesideTheProtocolFloor) {
    const std::filesystem::path home = std::filesystem::temp_directory_path() / "zrflash-bench-home";
    std::filesystem::create_directories(home);
    UhidRig rig(sim::InstrumentBuilder().Model12().Build());
    const auto node = rig.PlugInstrument();
    ASSERT_TRUE(node);
    const double reportMs = ReportCostMs(node->devnode);
    ASSERT_GT(reportMs, 0) << "a feature transfer on " << node->devnode << " failed";

    QtHidrawProgram run(home);
    ASSERT_TRUE(run.program.Start());
    auto& form = *run.program.Form();
    platform::linux_port::testing::QtWindowProbe probe(*run.gui.MainWindow());
    const auto logEnds = [&](std::u16string_view line) {
        return form.LB->Count() > 0 && form.LB->Line(form.LB->Count() - 1) == line;
    };
    using platform::linux_port::testing::RunLoopUntil;
    ASSERT_TRUE(RunLoopUntil([&] { return form.B1->Enabled(); }, 20'000));
    const int transfersBefore = rig.InstrumentDevice().Transfers();

    const auto start = Clock::now();
    ASSERT_TRUE(probe.Click("B1"));
    ASSERT_TRUE(RunLoopUntil([&] { return logEnds(kSuccess); }, 300'000));
    const double wallMs = Milliseconds(Clock::now() - start);
    const int transfers = rig.InstrumentDevice().Transfers() - transfersBefore;
    run.program.Shutdown();
    EXPECT_TRUE(rig.FlashHoldsTheCarriedImage(12));

    // The click's own transfers include the poll ticks that ran before the click ended; the floor
    // counts what this update exchanged.
    const double floorMs = transfers * reportMs + kPausesMs + kTicks * kTickMs;
    std::printf("Qt program offscreen, real time, over hidraw in the VM: %.2f s from the click to the success line\n",
                wallMs / 1000);
    std::printf("protocol floor: %d transfers x %.3f ms + 2,380 ms of pauses + 3,585 ticks x 2 ms = %.2f s\n",
                transfers, reportMs, floorMs / 1000);
    std::printf("the update took %.3f x the floor\n", wallMs / floorMs);
}

}  // namespace
}  // namespace zrflash::test
