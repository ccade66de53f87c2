// The buses of the command-line program on Windows: SetupAPI and HID.dll, or the virtual bus with
// simulated instruments.
#pragma once

#include <memory>
#include <vector>

#include "cli/InstrumentBus.h"
#include "sim/SimDevice.h"

namespace zrflash::cli::win32 {

std::unique_ptr<InstrumentBus> MakeWindowsBus();
std::unique_ptr<InstrumentBus> MakeSimulatedBus(std::vector<std::shared_ptr<sim::SimDevice>> instruments);

}  // namespace zrflash::cli::win32
