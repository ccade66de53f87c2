// Entry point of zrflash-cli on Linux: the POSIX system, hidraw through udev, the simulated buses.
#include <unistd.h>

#include <iostream>

#include "cli/CommandLine.h"
#include "cli/linux/LinuxBuses.h"
#include "platform/linux/PosixSystem.h"

int main(int argc, char** argv) {
    zrflash::platform::linux_port::PosixSystem system;
    zrflash::cli::CliEnvironment environment{
        system,
        [] { return zrflash::cli::linux_port::MakeHidrawBus(); },
        [](auto instruments) { return zrflash::cli::linux_port::MakeSimulatedHidrawBus(std::move(instruments)); },
        std::cout,
        std::cerr,
        std::cin,
        ::isatty(STDERR_FILENO) == 1,
    };
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return zrflash::cli::RunCommandLine(arguments, environment);
}
