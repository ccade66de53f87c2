// The HID system of the Linux demonstration (interim): the in-process virtual bus.
#include "platform/ProgramHidSystem.h"
#include "sim/DemoBus.h"

namespace zrflash::platform {

std::unique_ptr<ProgramHidSystem> MakeProgramHidSystem(Gui& gui, System& system) {
    return std::make_unique<sim::DemoBus>(gui, system);
}

}  // namespace zrflash::platform
