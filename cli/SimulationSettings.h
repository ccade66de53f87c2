// The simulated instruments of --simulate: model=12|14 version=C1.28 flag=1|0x88 count=N
// latency=MS, each of them built like the demonstration's instrument.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "sim/SimInstrument.h"

namespace zrflash::cli {

struct SimulationSettings {
    std::uint8_t model = 12;
    std::string version;  // empty: the model's own
    std::uint8_t firmwareState = 1;
    int count = 1;
    int latencyMs = 0;  // per transfer
};

// The settings of those key=value words, or the message that says what is wrong.
std::variant<SimulationSettings, std::string> ParseSimulationSettings(const std::vector<std::string>& words);

// The instruments, each with an identification of its own (the last identification byte counts
// them), so that they can be told apart and their backups do not share a name.
std::vector<std::shared_ptr<sim::SimInstrument>> BuildSimulatedInstruments(const SimulationSettings& settings);

}  // namespace zrflash::cli
