// zrdriver update-report: the phases of the last whole update beside their floors.
#include "tests/e2e/driver/UpdateReport.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "tests/bench/PhaseReport.h"

namespace zrflash::e2e {
namespace {

// Narrows each wide character to a char by truncation, so only ASCII text such as paths, numbers
// and plain title words comes through unchanged.
std::string Narrow(const std::wstring& text) { return {text.begin(), text.end()}; }

// The test double's trace: "<exchange> set|get <command> ok|failed <hex or -> <start> <end>".
std::vector<sim::InstrumentTransfer> ReadTrace(const std::string& path) {
    std::vector<sim::InstrumentTransfer> trace;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        std::istringstream words(line);
        sim::InstrumentTransfer transfer;
        std::string direction;
        std::string outcome;
        std::string bytes;
        int command = 0;
        // A line that does not yield all seven fields in order is skipped, and reading goes on
        // with the next line.
        if (!(words >> transfer.exchange >> direction >> command >> outcome >> bytes >> transfer.startMs >>
              transfer.endMs)) {
            continue;
        }
        // Any direction word other than "set" is read as a get.
        transfer.direction =
            direction == "set" ? sim::TransferDirection::SetFeature : sim::TransferDirection::GetFeature;
        transfer.command = static_cast<std::uint8_t>(command);
        transfer.succeeded = outcome == "ok";
        // Reads the hex text two digits at a time. "-" gives no bytes, and an odd last digit is
        // dropped: "a1b" gives the single byte 0xa1.
        for (std::size_t i = 0; bytes != "-" && i + 1 < bytes.size(); i += 2) {
            transfer.bytes.push_back(static_cast<std::uint8_t>(std::stoul(bytes.substr(i, 2), nullptr, 16)));
        }
        trace.push_back(std::move(transfer));
    }
    return trace;
}

}  // namespace

int UpdateReportCommand(const std::vector<std::wstring>& arguments) {
    // arguments[0] is the command word itself. Indices 1 to 4 are read without a size check, so
    // the caller must pass at least five arguments.
    const auto trace = ReadTrace(Narrow(arguments[1]));
    const double cost = std::stod(Narrow(arguments[2]));
    std::string title;
    // Every word from index 5 on is joined into the title with single spaces; with no such words
    // the title stays empty.
    for (std::size_t i = 5; i < arguments.size(); ++i) title += (i > 5 ? " " : "") + Narrow(arguments[i]);
    // The click and success times come from the command line, not from the trace, and are set only
    // when the trace yields a whole update.
    auto measured = sim::TimelineOf(trace);
    if (measured) {
        measured->clickMs = std::stod(Narrow(arguments[3]));
        measured->successMs = std::stod(Narrow(arguments[4]));
    }
    const auto zeroCost = bench::ZeroCostTimeline();
    // Both timelines must exist; otherwise the command prints FAIL with the number of transfers
    // read and exits with 1.
    if (!measured || !zeroCost) {
        std::printf("FAIL no whole update in the trace (%zu transfers)\n", trace.size());
        return 1;
    }
    bench::PrintPhaseReport(title, *measured, *zeroCost, cost);
    return 0;
}

}  // namespace zrflash::e2e
