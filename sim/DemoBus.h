// The demonstration's USB side: a virtual bus with one simulated model-12 instrument plugged in.
#pragma once

#include "platform/ProgramHidSystem.h"
#include "sim/SimHidSystem.h"
#include "sim/VirtualHidBus.h"

namespace zrflash::sim {

class DemoBus final : public platform::ProgramHidSystem {
public:
    // Device changes reach the program through the GUI loop; transfers take the system's time.
    DemoBus(platform::Gui& gui, platform::System& system);
    hid::HidSystem& Hid() override { return hidSystem_; }

private:
    VirtualHidBus bus_;
    SimHidSystem hidSystem_;
};

}  // namespace zrflash::sim
