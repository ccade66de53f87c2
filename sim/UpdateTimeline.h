// Where the time of a whole firmware update went, read from the instrument's trace: the settings
// backup, the write of the update mark, the upload, the finalisation, and the upload's tick
// periods. Phases run from the first request of one to the first request of the next; the
// finalisation ends with its last transfer.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "sim/InstrumentTransfer.h"

namespace zrflash::sim {

struct UpdatePhaseTime {
    double startMs = 0;
    double endMs = 0;
    int transfers = 0;
    double Ms() const { return endMs - startMs; }
};

struct UpdateTimeline {
    UpdatePhaseTime backup;
    UpdatePhaseTime mark;  // the firmware state set to "being updated"
    UpdatePhaseTime upload;
    UpdatePhaseTime finalisation;
    // Between the starts of consecutive chunk requests with no page commit between them: one
    // upload tick each (the 2 ms timer restarted at the end of the tick, plus the tick's work).
    std::vector<double> tickPeriodsMs;
    // The transfers within those periods, on average.
    double transfersPerTick = 0;
    int chunks = 0;

    // When the update button was clicked and when the success line came, by the same clock, where
    // the one who clicked knows (0 otherwise): the whole update runs from the one to the other.
    double clickMs = 0;
    double successMs = 0;

    bool FromClick() const { return successMs > clickMs && clickMs > 0; }
    double TotalMs() const { return FromClick() ? successMs - clickMs : finalisation.endMs - backup.startMs; }
};

// Nothing when the trace holds no whole update (no backup read of address 0 before an update
// mark, no chunk, no final write of the firmware state).
std::optional<UpdateTimeline> TimelineOf(std::span<const InstrumentTransfer> trace);

struct TickStatistics {
    double meanMs = 0;
    double p95Ms = 0;
    double maxMs = 0;
};
TickStatistics StatisticsOf(std::vector<double> periodsMs);

}  // namespace zrflash::sim
