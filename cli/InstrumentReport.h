// How the command-line program shows an instrument: as a JSON object and as a line of text.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "cli/InstrumentSession.h"

namespace zrflash::cli {

nlohmann::json FactsJson(const InstrumentFacts& facts, bool withOptions);
std::string FactsLine(const InstrumentFacts& facts);
std::string OptionsText(const InstrumentFacts& facts);
// "ЖР-12"
std::string ModelName(std::uint8_t model);
// "valid", "being updated" or the cell's value.
std::string FirmwareStateText(std::uint8_t state);

}  // namespace zrflash::cli
