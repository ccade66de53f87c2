// The buses of the command-line program on Linux: hidraw through udev, or the simulated hidraw
// driver with simulated instruments behind it. Both run the program's own Linux HID system.
#pragma once

#include <memory>
#include <vector>

#include "cli/InstrumentBus.h"
#include "sim/SimDevice.h"

namespace zrflash::cli::linux_port {

std::unique_ptr<InstrumentBus> MakeHidrawBus();
std::unique_ptr<InstrumentBus> MakeSimulatedHidrawBus(std::vector<std::shared_ptr<sim::SimDevice>> instruments);

}  // namespace zrflash::cli::linux_port
