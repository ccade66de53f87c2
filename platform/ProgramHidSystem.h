// The HID system an executable carries, chosen when linking: the platform's own bus or the
// simulated instrument. The program reads no switch for it.
#pragma once

#include <memory>

#include "hid/HidSystem.h"
#include "platform/Gui.h"
#include "platform/System.h"

namespace zrflash::platform {

class ProgramHidSystem {
public:
    virtual ~ProgramHidSystem() = default;
    virtual hid::HidSystem& Hid() = 0;
};

// The one choice point: every executable links exactly one definition. It is given the port's
// own GUI and system (a definition may rely on its port's classes).
std::unique_ptr<ProgramHidSystem> MakeProgramHidSystem(Gui& gui, System& system);

}  // namespace zrflash::platform
