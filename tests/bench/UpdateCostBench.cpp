// What a whole firmware update (backup, upload, finalisation) costs in virtual time with the
// instrument taking 1 ms per transfer, against the least the protocol allows, and beside it the
// same update paced by a plain 15.6 ms timer. Exits with 1 when the update costs more than 2 %
// above that floor.
#include <cstdio>
#include <numeric>
#include <string>

#include "app/Program.h"
#include "platform/headless/HeadlessGui.h"
#include "platform/headless/HeadlessSystem.h"
#include "sim/InstrumentBuilder.h"
#include "sim/SimHidSystem.h"
#include "sim/VirtualHidBus.h"
#include "tests/bench/CoarseTimerGui.h"

namespace zrflash::bench {
namespace {

// Each transfer costs the instrument this many milliseconds of virtual time.
constexpr int kLatencyMs = 1;
// Each upload tick costs the timer's interval, counted once per tick in the floor.
constexpr int kUploadIntervalMs = 2;
// One finishing interval is added once to the floor.
constexpr int kFinishIntervalMs = 1;
// The command number of an upload's chunk write; each SetFeature carrying it counts as one upload
// tick.
constexpr std::uint8_t kWriteChunk = 23;
// The update may take at most 2 % above its floor.
constexpr double kAllowance = 1.02;

// When completed is false the update did not end with the success line, and Run refuses both runs.
struct UpdateCost {
    bool completed = false;
    std::int64_t elapsedMs = 0;
    // The floor: every transfer's latency, every pause the protocol asks for, every timer interval.
    std::int64_t transfers = 0;
    std::int64_t pausesMs = 0;
    std::int64_t uploadTicks = 0;
    // For example, 1000 transfers, 500 ms of pauses and 300 upload ticks give 1000 × 1 + 500 + 300
    // × 2 + 1 = 2101 ms.
    std::int64_t FloorMs() const {
        return transfers * kLatencyMs + pausesMs + uploadTicks * kUploadIntervalMs + kFinishIntervalMs;
    }
};

// coarseTimers picks the CoarseTimerGui wrapped around the same headless GUI, so both runs share
// one clock, bus and system and differ only in their timers.
UpdateCost MeasureUpdate(bool coarseTimers) {
    platform::headless::VirtualClock clock;
    platform::headless::HeadlessMachine machine;
    platform::headless::HeadlessGui gui(clock);
    platform::headless::HeadlessSystem system(clock, machine);
    auto instrument = sim::InstrumentBuilder().Model12().LatencyMilliseconds(kLatencyMs).Build();
    sim::VirtualHidBus bus([&](std::function<void()> work) { gui.Post(std::move(work)); },
                           [&](int milliseconds) { clock.Advance(milliseconds); });
    sim::SimHidSystem hidSystem(bus);
    CoarseTimerGui coarseGui(gui);
    UpdateCost cost;
    {
        app::Program program(coarseTimers ? static_cast<platform::Gui&>(coarseGui) : gui, system, hidSystem);
        bus.Plug(instrument);
        if (!program.Start()) return cost;
        gui.RunFor(1100);
        auto& form = *program.Form();
        // A B1 still disabled after 1100 ms returns with completed false.
        if (!form.B1->Enabled()) return cost;

        // These counts are taken before the click, so the transfers, pauses and trace entries of
        // startup stay out of the cost.
        const std::int64_t start = clock.NowMs();
        const int exchangesBefore = instrument->ExchangeCount();
        const std::size_t pausesBefore = system.Sleeps().size();
        const std::size_t traceBefore = instrument->Trace().size();
        const std::u16string success = u"Процесс завершен успешно !!";
        gui.MainWindow()->Click("B1");
        cost.completed = gui.RunUntil(
            [&] { return form.LB->Count() > 0 && form.LB->Line(form.LB->Count() - 1) == success; }, 3'600'000);
        cost.elapsedMs = clock.NowMs() - start;
        cost.transfers = instrument->ExchangeCount() - exchangesBefore;
        const auto& pauses = system.Sleeps();
        // Only the pauses recorded after the click are summed, starting at the index reached
        // before it.
        cost.pausesMs =
            std::accumulate(pauses.begin() + static_cast<std::ptrdiff_t>(pausesBefore), pauses.end(), std::int64_t{0});
        const auto& trace = instrument->Trace();
        // Each chunk write in the trace after the click counts as one upload tick.
        for (std::size_t i = traceBefore; i < trace.size(); ++i) {
            if (trace[i].direction == sim::TransferDirection::SetFeature && trace[i].command == kWriteChunk)
                ++cost.uploadTicks;
        }
        // The last tick of the upload sends nothing and hands over to the finalisation.
        ++cost.uploadTicks;
    }
    return cost;
}

int Run() {
    // Both ratios use the precise run's floor, so the coarse ratio shows what the 15.6 ms timer
    // adds to the same work.
    const UpdateCost precise = MeasureUpdate(false);
    const UpdateCost coarse = MeasureUpdate(true);
    if (!precise.completed || !coarse.completed) {
        std::printf("the update did not complete\n");
        return 1;
    }
    const double floor = precise.FloorMs() / 1000.0;
    // For example, 2120 ms against a floor of 2101 ms gives 1.009, which is within 1.02, so the
    // bench passes.
    const double ratio = static_cast<double>(precise.elapsedMs) / static_cast<double>(precise.FloorMs());
    std::printf("Full update of model 12, 1 ms per transfer, in virtual time\n");
    std::printf("  floor: %lld transfers x %d ms + %lld ms of pauses + %lld upload ticks x %d ms + %d ms = %.3f s\n",
                static_cast<long long>(precise.transfers), kLatencyMs, static_cast<long long>(precise.pausesMs),
                static_cast<long long>(precise.uploadTicks), kUploadIntervalMs, kFinishIntervalMs, floor);
    std::printf("  2 ms timer (as built):     %.3f s  (%.4f x floor, allowed %.2f)\n", precise.elapsedMs / 1000.0,
                ratio, kAllowance);
    std::printf("  15.6 ms timer (SetTimer):  %.3f s  (%.2f x floor)\n", coarse.elapsedMs / 1000.0,
                static_cast<double>(coarse.elapsedMs) / static_cast<double>(precise.FloorMs()));
    return ratio <= kAllowance ? 0 : 1;
}

}  // namespace
}  // namespace zrflash::bench

int main() { return zrflash::bench::Run(); }
