// The floor of each phase of a whole update and the report that sets a measured update beside it.
// The floor at zero transfer cost comes from the program itself in virtual time (the headless
// port, an instrument that answers at once): what remains there is only what the protocol
// prescribes, the pauses and the 2 ms upload ticks. A real run's floor adds its transfers times
// what one transfer costs on that stack, measured alone.
#pragma once

#include <optional>
#include <string>

#include "sim/UpdateTimeline.h"

namespace zrflash::bench {

// A whole update of a model 12 with C1.28 in virtual time, the instrument answering at once.
std::optional<sim::UpdateTimeline> ZeroCostTimeline();

// Prints the phases of measured beside their floors (zeroCost's time plus the measured run's
// transfers times transferCostMs), the total, and the upload's tick periods beside the tick's
// floor. Returns the whole update's ratio to its floor.
double PrintPhaseReport(const std::string& title, const sim::UpdateTimeline& measured,
                        const sim::UpdateTimeline& zeroCost, double transferCostMs);

}  // namespace zrflash::bench
