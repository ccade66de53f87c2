// A whole update of the Linux programs in real time, phase by phase beside the floor: the Qt
// window (offscreen) and the console front end (zrflash-cli's), each over the program's own Linux
// HID system and the simulated hidraw driver with the instrument in the process, answering at
// once. What one transfer costs on that stack is measured alone first; the floor of each phase is
// the program's own in virtual time plus its transfers at that cost. Printed, not checked.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "PhaseReport.h"
#include "app/Program.h"
#include "cli/CommandLine.h"
#include "cli/linux/LinuxBuses.h"
#include "platform/Utf.h"
#include "platform/linux/LinuxHidSystem.h"
#include "platform/linux/PosixSystem.h"
#include "platform/linux/QtGui.h"
#include "platform/linux/testing/QtWindowProbe.h"
#include "sim/InstrumentBuilder.h"
#include "sim/ReportDescriptors.h"
#include "sim/linux/SimHidrawDriver.h"

namespace zrflash::bench {
namespace {

namespace fs = std::filesystem;
using platform::linux_port::LinuxHidSystem;
using platform::linux_port::PosixSystem;

// Each exchange is two calls, a SetFeature and a GetFeature, so the cost per call divides by twice
// this count.
constexpr int kCostExchanges = 20'000;
// Each run makes its own driver, so every run can use this one device node without clashing.
const char* const kDevnode = "/dev/hidraw0";

// Real milliseconds on the steady clock as a double. Its epoch means nothing, so only differences
// of these values are used: trace stamps, click and success times all come from here.
double NowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The instrument stamps its trace with NowMs, so its phases line up with the click and success
// times that QtUpdate takes from the same clock.
std::shared_ptr<sim::SimInstrument> TimedInstrument() {
    auto instrument = sim::InstrumentBuilder().Model12().Version("C1.28").Build();
    instrument->SetClock(NowMs);
    return instrument;
}

// Every plug uses the same devnode and sysfs path, with the vendor and product ids from the
// instrument's own identity and the instrument's report descriptor.
void PlugInto(sim::SimHidrawDriver& driver, const std::shared_ptr<sim::SimInstrument>& instrument) {
    const auto identity = instrument->Identity();
    driver.Plug(kDevnode, "/sys/devices/virtual/zrflash-bench/0003:FF4D:F542.0001/hidraw/hidraw0", identity.vendorId,
                identity.productId, sim::InstrumentReportDescriptor(), instrument);
}

// The environment answers HOME and XDG_RUNTIME_DIR with the bench's folder and an empty string for
// every other name, so nothing the program saves leaves that folder.
PosixSystem SystemIn(const fs::path& home) {
    return PosixSystem([home](const char* name) {
        const std::string variable = name;
        return variable == "HOME" || variable == "XDG_RUNTIME_DIR" ? home.string() : std::string();
    });
}

// One feature report through the Linux HID system to the in-process instrument, alone: a read
// request sent and its answer fetched, over and over.
double TransferCostMs() {
    sim::SimHidrawDriver driver;
    PlugInto(driver, TimedInstrument());
    // Posting does nothing and a watch returns nullptr. The cost loop calls SetFeature and
    // GetFeature directly and never needs an event loop, so no loop's time is counted.
    LinuxHidSystem hid(
        driver, [](std::function<void()>) {}, [](int, std::function<void()>) { return nullptr; });
    const auto handle = hid.Open(platform::Utf8ToUtf16(kDevnode), hid::HidAccess::ReadWrite);
    std::array<std::uint8_t, 19> request{};
    request[1] = 0x03;
    request[2] = 0xFF;
    request[18] = 21;
    std::array<std::uint8_t, 19> answer{};
    const double start = NowMs();
    for (int i = 0; i < kCostExchanges; ++i) {
        // Any failed call gives -1, which Run takes as a failed bench.
        if (!hid.SetFeature(handle, request) || !hid.GetFeature(handle, answer)) return -1;
    }
    // For example, 20'000 exchanges taking 400 ms give 400 / 40'000 = 0.01 ms per call.
    const double cost = (NowMs() - start) / (2.0 * kCostExchanges);
    hid.Close(handle);
    return cost;
}

std::optional<sim::UpdateTimeline> QtUpdate(const fs::path& home, double& clickToSuccessMs) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    platform::linux_port::EnsureQtApplication();
    platform::linux_port::QtGui gui;
    PosixSystem system = SystemIn(home);
    sim::SimHidrawDriver driver;
    auto instrument = TimedInstrument();
    // Posting and descriptor watches go through the Qt loop, so the instrument's answers reach the
    // program by the loop it runs in.
    LinuxHidSystem hid(
        driver, [&gui](std::function<void()> work) { gui.Post(std::move(work)); },
        [&gui](int descriptor, std::function<void()> onReadable) {
            return gui.WatchDescriptor(descriptor, std::move(onReadable));
        });
    PlugInto(driver, instrument);
    app::Program program(gui, system, hid);
    if (!program.Start()) return std::nullopt;
    auto& form = *program.Form();
    using platform::linux_port::testing::RunLoopUntil;
    // Waits for B1 to be enabled, for at most 5000 ms, so the click is not made before the window
    // accepts it.
    if (!RunLoopUntil([&] { return form.B1->Enabled(); }, 5000)) return std::nullopt;
    platform::linux_port::testing::QtWindowProbe probe(*gui.MainWindow());
    const std::u16string success = u"Процесс завершен успешно !!";
    // The time is taken just before the click, so click to success includes how long the window
    // takes to react to it.
    const double click = NowMs();
    if (!probe.Click("B1")) return std::nullopt;
    if (!RunLoopUntil([&] { return form.LB->Count() > 0 && form.LB->Line(form.LB->Count() - 1) == success; },
                      300'000)) {
        return std::nullopt;
    }
    // The success time is read before Shutdown, so the shutdown's time falls outside click to
    // success.
    const double successAt = NowMs();
    clickToSuccessMs = successAt - click;
    program.Shutdown();
    auto timeline = sim::TimelineOf(instrument->Trace());
    if (timeline) {
        timeline->clickMs = click;
        timeline->successMs = successAt;
    }
    return timeline;
}

// The update runs through the console front end over a bus holding only this instrument. No click
// or success time is set, so the timeline stays as TimelineOf gives it.
std::optional<sim::UpdateTimeline> ConsoleUpdate(const fs::path& home) {
    PosixSystem system = SystemIn(home);
    auto instrument = TimedInstrument();
    std::ostringstream out;
    std::ostringstream err;
    std::istringstream in;
    cli::CliEnvironment environment{
        system,
        [&instrument] { return cli::linux_port::MakeSimulatedHidrawBus({instrument}); },
        [](auto instruments) { return cli::linux_port::MakeSimulatedHidrawBus(std::move(instruments)); },
        out,
        err,
        in,
        false,
    };
    // A nonzero exit code prints both captured streams and gives nullopt.
    if (cli::RunCommandLine({"update", "--yes"}, environment) != 0) {
        std::fprintf(stderr, "the console update failed:\n%s%s", out.str().c_str(), err.str().c_str());
        return std::nullopt;
    }
    return sim::TimelineOf(instrument->Trace());
}

// The zero-cost run and the transfer cost come first, then the Qt run, then the console run. The
// folder is removed before the results are checked, so it goes even when a run failed.
int Run() {
    const fs::path home = fs::temp_directory_path() / ("zrflash-realtime-bench-" + std::to_string(::getpid()));
    fs::create_directories(home);
    const auto zeroCost = ZeroCostTimeline();
    const double cost = TransferCostMs();
    double clickToSuccess = 0;
    const auto qt = QtUpdate(home, clickToSuccess);
    const auto console = ConsoleUpdate(home);
    // The error_code overload keeps a failed removal from throwing before the results are
    // reported.
    std::error_code error;
    fs::remove_all(home, error);
    // Any missing result ends with 1 before any report is printed, so no report is built on a
    // failed run.
    if (!zeroCost || cost < 0 || !qt || !console) {
        std::printf("FAIL an update did not complete\n");
        return 1;
    }
    std::printf(
        "One feature report through the Linux HID system and the simulated hidraw driver to the\n"
        "in-process instrument, alone: %.4f ms (%d calls)\n\n",
        cost, 2 * kCostExchanges);
    // The click-to-success time is shown in whole milliseconds, truncated by the cast.
    PrintPhaseReport("The Qt window, offscreen, real time (click to success: " +
                         std::to_string(static_cast<int>(clickToSuccess)) + " ms)",
                     *qt, *zeroCost, cost);
    std::printf("\n");
    PrintPhaseReport("The console front end (zrflash-cli update), real time", *console, *zeroCost, cost);
    return 0;
}

}  // namespace
}  // namespace zrflash::bench

// Exits with Run's code: 0 once both reports are printed, 1 when a run failed.
int main() { return zrflash::bench::Run(); }
