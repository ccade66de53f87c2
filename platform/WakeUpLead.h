// A timed wait's wake-up comes late by the system's latency, and the upload's timer, which
// restarts at the end of each tick, pays it on every tick. A loop therefore ends its wait early by
// the lateness its wake-ups have shown and spins the short remainder. This is that lateness.
#pragma once

#include <algorithm>
#include <chrono>

namespace zrflash::platform {

class WakeUpLead {
public:
    // longest: never more than this is spun.
    explicit WakeUpLead(std::chrono::nanoseconds longest) : longest_(longest) {}

    // How much earlier than the due time the next wait ends.
    std::chrono::nanoseconds Lead() const { return lead_; }
    // A wait ended that much after it was to end. Followed slowly, so that one wake-up held up by
    // a loaded machine does not make the loop spin long.
    void Observe(std::chrono::nanoseconds late) {
        lead_ =
            std::clamp<std::chrono::nanoseconds>((lead_ * 7 + late) / 8, std::chrono::nanoseconds::zero(), longest_);
    }

private:
    std::chrono::nanoseconds longest_;
    std::chrono::nanoseconds lead_{};
};

}  // namespace zrflash::platform
