// The command-line program: its arguments, its commands, its exit codes. The platform's main()
// gives it the platform's system, buses and streams.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "cli/InstrumentBus.h"
#include "cli/SimulationSettings.h"
#include "platform/System.h"

namespace zrflash::cli {

struct CliEnvironment {
    platform::System& system;
    // The platform's USB bus.
    std::function<std::unique_ptr<InstrumentBus>()> usbBus;
    // A bus carrying these simulated instruments (--simulate).
    std::function<std::unique_ptr<InstrumentBus>(std::vector<std::shared_ptr<sim::SimDevice>>)> simulatedBus;
    std::ostream& out;
    std::ostream& err;
    std::istream& in;
    bool errIsTerminal = false;
};

// arguments without the program's name. Returns the exit code.
int RunCommandLine(const std::vector<std::string>& arguments, CliEnvironment& environment);

}  // namespace zrflash::cli
