// The floor of each phase of a whole update and the report that sets a measured update beside it.
#include "PhaseReport.h"

#include <cstdio>

#include "app/Program.h"
#include "platform/headless/HeadlessGui.h"
#include "platform/headless/HeadlessSystem.h"
#include "sim/InstrumentBuilder.h"
#include "sim/SimHidSystem.h"
#include "sim/VirtualHidBus.h"

namespace zrflash::bench {

// Builds the whole program on the headless port in virtual time, where the clock moves only when
// the GUI runs or the bus pauses. With an instrument that answers at once, the trace then holds
// only the pauses and timer ticks of the protocol. A failed start, a failed click, or no success
// line within 3'600'000 ms (an hour of virtual time) gives nullopt, never a partial timeline.
std::optional<sim::UpdateTimeline> ZeroCostTimeline() {
    platform::headless::VirtualClock clock;
    platform::headless::HeadlessMachine machine;
    platform::headless::HeadlessGui gui(clock);
    platform::headless::HeadlessSystem system(clock, machine);
    auto instrument = sim::InstrumentBuilder().Model12().Version("C1.28").Build();
    // The trace is stamped with the same virtual clock that gives clickMs and successMs below, so
    // the three can be subtracted from one another.
    instrument->SetClock([&clock] { return static_cast<double>(clock.NowMs()); });
    // Work from the bus goes through the GUI's queue, and a pause becomes a clock advance, so
    // pauses cost virtual time and no real time.
    sim::VirtualHidBus bus([&](std::function<void()> work) { gui.Post(std::move(work)); },
                           [&](int milliseconds) { clock.Advance(milliseconds); });
    sim::SimHidSystem hidSystem(bus);
    app::Program program(gui, system, hidSystem);
    bus.Plug(instrument);
    if (!program.Start()) return std::nullopt;
    // 1100 ms of virtual time pass before the click, so clickMs is a later moment on the clock,
    // not zero.
    gui.RunFor(1100);
    auto& form = *program.Form();
    const double click = static_cast<double>(clock.NowMs());
    if (!gui.MainWindow()->Click("B1")) return std::nullopt;
    const std::u16string success = u"Процесс завершен успешно !!";
    if (!gui.RunUntil([&] { return form.LB->Count() > 0 && form.LB->Line(form.LB->Count() - 1) == success; },
                      3'600'000)) {
        return std::nullopt;
    }
    // When TimelineOf finds no timeline in the trace, the empty optional is returned as it is,
    // with no click or success time set.
    auto timeline = sim::TimelineOf(instrument->Trace());
    if (timeline) {
        timeline->clickMs = click;
        timeline->successMs = static_cast<double>(clock.NowMs());
    }
    return timeline;
}

// Each row's floor is zeroCost's time for that phase plus the measured run's transfers times
// transferCostMs. For example, an upload of 1000 ms at zero cost with 5000 transfers at 0.01 ms
// has a floor of 1050 ms; a measured 1100 ms prints 1.048x.
double PrintPhaseReport(const std::string& title, const sim::UpdateTimeline& measured,
                        const sim::UpdateTimeline& zeroCost, double transferCostMs) {
    struct Row {
        const char* name;
        const sim::UpdatePhaseTime& measured;
        const sim::UpdatePhaseTime& zeroCost;
    };
    const Row rows[] = {
        {"backup", measured.backup, zeroCost.backup},
        {"update mark", measured.mark, zeroCost.mark},
        {"upload", measured.upload, zeroCost.upload},
        {"finalisation", measured.finalisation, zeroCost.finalisation},
    };
    std::printf("%s\n", title.c_str());
    std::printf("  %-13s %9s %9s %7s  %s\n", "phase", "measured", "floor", "ratio",
                "floor = prescribed waits + transfers x cost");
    double floorTotal = 0;
    // Every printed row adds its floor to floorTotal, so the whole update's floor is the sum of
    // the rows shown, including the click and success-line rows when they are printed.
    const auto print = [&](const char* name, double measuredMs, double waitsMs, int transfers) {
        const double floor = waitsMs + transfers * transferCostMs;
        floorTotal += floor;
        // Below a 1 ms floor the ratio stays "-". This keeps a row with no waits and no transfers
        // from being divided by a floor near zero.
        char ratio[16] = "-";
        if (floor >= 1) std::snprintf(ratio, sizeof ratio, "%.3fx", measuredMs / floor);
        std::printf("  %-13s %7.0f ms %6.0f ms %7s  %.0f ms + %d x %.4f ms\n", name, measuredMs, floor, ratio, waitsMs,
                    transfers, transferCostMs);
    };
    // From the click to the first read, and from the last transfer to the success line, where the
    // run knows when it clicked.
    const bool fromClick = measured.FromClick() && zeroCost.FromClick();
    if (fromClick) {
        print("click", measured.backup.startMs - measured.clickMs, zeroCost.backup.startMs - zeroCost.clickMs, 0);
    }
    // The transfers come from the measured run, because the floor prices the transfers that this
    // run made.
    for (const Row& row : rows) print(row.name, row.measured.Ms(), row.zeroCost.Ms(), row.measured.transfers);
    if (fromClick) {
        print("success line", measured.successMs - measured.finalisation.endMs,
              zeroCost.successMs - zeroCost.finalisation.endMs, 0);
    }
    // The ratio returned is the measured total over the sum of the printed floors.
    const double ratio = measured.TotalMs() / floorTotal;
    std::printf("  %-13s %7.0f ms %6.0f ms %6.3fx  %s\n", "whole update", measured.TotalMs(), floorTotal, ratio,
                fromClick ? "from the click to the success line" : "from the first read to the last transfer");
    const auto ticks = sim::StatisticsOf(measured.tickPeriodsMs);
    const auto zeroTicks = sim::StatisticsOf(zeroCost.tickPeriodsMs);
    const double transfersPerTick = measured.transfersPerTick;
    // The tick floor is the zero-cost mean tick period plus the measured transfers per tick at the
    // measured cost. For example, a 2 ms mean with 1.5 transfers at 0.02 ms gives 2.030 ms.
    std::printf(
        "  upload ticks: %zu periods without a page commit: mean %.3f ms, p95 %.3f ms, max %.3f ms "
        "(floor %.3f ms: the %.0f ms timer + %.1f transfers)\n",
        measured.tickPeriodsMs.size(), ticks.meanMs, ticks.p95Ms, ticks.maxMs,
        zeroTicks.meanMs + transfersPerTick * transferCostMs, zeroTicks.meanMs, transfersPerTick);
    return ratio;
}

}  // namespace zrflash::bench
