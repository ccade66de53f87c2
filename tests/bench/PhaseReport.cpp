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

std::optional<sim::UpdateTimeline> ZeroCostTimeline() {
    platform::headless::VirtualClock clock;
    platform::headless::HeadlessMachine machine;
    platform::headless::HeadlessGui gui(clock);
    platform::headless::HeadlessSystem system(clock, machine);
    auto instrument = sim::InstrumentBuilder().Model12().Version("C1.28").Build();
    instrument->SetClock([&clock] { return static_cast<double>(clock.NowMs()); });
    sim::VirtualHidBus bus([&](std::function<void()> work) { gui.Post(std::move(work)); },
                           [&](int milliseconds) { clock.Advance(milliseconds); });
    sim::SimHidSystem hidSystem(bus);
    app::Program program(gui, system, hidSystem);
    bus.Plug(instrument);
    if (!program.Start()) return std::nullopt;
    gui.RunFor(1100);
    auto& form = *program.Form();
    if (!gui.MainWindow()->Click("B1")) return std::nullopt;
    const std::u16string success = u"Процесс завершен успешно !!";
    if (!gui.RunUntil([&] { return form.LB->Count() > 0 && form.LB->Line(form.LB->Count() - 1) == success; },
                      3'600'000)) {
        return std::nullopt;
    }
    return sim::TimelineOf(instrument->Trace());
}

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
    for (const Row& row : rows) {
        const double floor = row.zeroCost.Ms() + row.measured.transfers * transferCostMs;
        floorTotal += floor;
        std::printf("  %-13s %7.0f ms %6.0f ms %6.3fx  %.0f ms + %d x %.4f ms\n", row.name, row.measured.Ms(), floor,
                    floor > 0 ? row.measured.Ms() / floor : 0.0, row.zeroCost.Ms(), row.measured.transfers,
                    transferCostMs);
    }
    const double ratio = measured.TotalMs() / floorTotal;
    std::printf("  %-13s %7.0f ms %6.0f ms %6.3fx\n", "whole update", measured.TotalMs(), floorTotal, ratio);
    const auto ticks = sim::StatisticsOf(measured.tickPeriodsMs);
    const auto zeroTicks = sim::StatisticsOf(zeroCost.tickPeriodsMs);
    const double transfersPerTick = measured.transfersPerTick;
    std::printf(
        "  upload ticks: %zu periods without a page commit: mean %.3f ms, p95 %.3f ms, max %.3f ms "
        "(floor %.3f ms: the %.0f ms timer + %.1f transfers)\n",
        measured.tickPeriodsMs.size(), ticks.meanMs, ticks.p95Ms, ticks.maxMs,
        zeroTicks.meanMs + transfersPerTick * transferCostMs, zeroTicks.meanMs, transfersPerTick);
    return ratio;
}

}  // namespace zrflash::bench
