// Which instrument a command is for: the only one attached, or the one --device names by its
// path or by the beginning of its identification. Anything ambiguous is refused, never guessed.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "cli/OpenedInstrument.h"

namespace zrflash::cli {

struct DeviceChoice {
    std::optional<std::u16string> path;  // the instrument chosen
    int exitCode = 0;                    // why none was, when none was
};

DeviceChoice ChooseInstrument(CliContext& context, const std::string& device);

// Each instrument at those paths, connected and polled one after another; no facts for one that
// did not answer.
struct PolledInstrument {
    std::u16string path;
    std::optional<InstrumentFacts> facts;
};
std::vector<PolledInstrument> PollInstruments(CliContext& context, const std::vector<std::u16string>& paths);
// Its facts in a line, or its path and that it did not answer.
std::string PolledLine(const PolledInstrument& instrument);
// The chosen instrument, connected and polled; nullptr, with the exit code set, when there is none.
std::unique_ptr<OpenedInstrument> OpenChosenInstrument(CliContext& context, const std::string& device, int& exitCode);

}  // namespace zrflash::cli
