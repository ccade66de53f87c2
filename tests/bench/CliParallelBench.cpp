// zrflash-cli update --all: four simulated instruments at 1 ms per transfer, updated at once,
// against one alone, in real time on this machine. Each instrument has its own thread, loop and
// bus connection, so four should take hardly longer than one: the run fails above 1.2 times.
// Includes the program (the window's form on the console front end, the Linux HID system) and
// the simulated hidraw driver and instrument; the pauses are real (the POSIX system's sleep).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "cli/CommandLine.h"
#include "cli/linux/LinuxBuses.h"
#include "platform/linux/PosixSystem.h"

namespace {

using namespace zrflash;

double UpdateSeconds(int count) {
    platform::linux_port::PosixSystem system;
    std::ostringstream out;
    std::ostringstream err;
    std::istringstream in;
    cli::CliEnvironment environment{
        system,
        [] { return cli::linux_port::MakeSimulatedHidrawBus({}); },
        [](auto instruments) { return cli::linux_port::MakeSimulatedHidrawBus(std::move(instruments)); },
        out,
        err,
        in,
        false,
    };
    std::vector<std::string> arguments{"--simulate", "latency=1", "count=" + std::to_string(count), "update", "--yes"};
    if (count > 1) arguments.push_back("--all");
    const auto start = std::chrono::steady_clock::now();
    const int code = cli::RunCommandLine(arguments, environment);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (code != 0) {
        std::fprintf(stderr, "update of %d failed with %d:\n%s\n%s\n", count, code, out.str().c_str(),
                     err.str().c_str());
        std::exit(1);
    }
    return took.count();
}

}  // namespace

int main() {
    // The backups go to a folder of the bench's own, never the user's documents.
    const auto home = std::filesystem::temp_directory_path() / ("zrflash-cli-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_DOCUMENTS_DIR");
    ::unsetenv("XDG_CONFIG_HOME");

    const double one = UpdateSeconds(1);
    const double four = UpdateSeconds(4);
    std::filesystem::remove_all(home);
    const double ratio = four / one;
    std::printf("zrflash-cli update, simulated instruments at 1 ms per transfer (real time)\n");
    std::printf("  one instrument            %7.2f s\n", one);
    std::printf("  four at once (--all)      %7.2f s   %.3f x one (limit 1.2)\n", four, ratio);
    return ratio <= 1.2 ? 0 : 1;
}
