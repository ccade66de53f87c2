// The HID system of the Windows demonstration: the in-process virtual bus with one simulated
// model-12 instrument plugged in.
#include "platform/ProgramHidSystem.h"
#include "sim/DemoBus.h"

namespace zrflash::platform {

std::unique_ptr<ProgramHidSystem> MakeProgramHidSystem(Gui& gui, System& system) {
    return std::make_unique<sim::DemoBus>(gui, system);
}

}  // namespace zrflash::platform
