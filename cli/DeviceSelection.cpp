// Which instrument a command is for.
#include "cli/DeviceSelection.h"

#include <algorithm>
#include <cctype>

#include "cli/ExitCodes.h"
#include "cli/InstrumentReport.h"
#include "platform/Utf.h"

namespace zrflash::cli {
namespace {

// The cast to unsigned char keeps bytes above 0x7F from reaching std::toupper as negative values,
// which it does not accept; only the --device text is upper-cased, never the identifications it is
// compared with.
std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// Each entry starts with a newline and two spaces, so the result can follow the colon of an error
// message directly; no candidates give an empty string.
std::string CandidateLines(const std::vector<PolledInstrument>& candidates) {
    std::string lines;
    for (const auto& candidate : candidates) {
        lines += "\n  " + PolledLine(candidate);
    }
    return lines;
}

}  // namespace

// Settled in this order: nothing attached gives kNoInstrument; a single instrument with no
// --device, or an exact path match, is taken without polling; otherwise every path is polled and
// --device is matched as an upper-cased prefix of the identifications. For example, --device ab
// with two instruments becomes the prefix "AB"; one match is chosen, none gives kNoInstrument and
// two give kUsage.
DeviceChoice ChooseInstrument(CliContext& context, const std::string& device) {
    const auto paths = FindInstrumentPaths(context);
    if (paths.empty()) {
        context.reporter.Error("no instrument is attached");
        return {std::nullopt, exit_code::kNoInstrument};
    }
    if (device.empty() && paths.size() == 1) return {paths.front(), exit_code::kDone};
    const std::u16string wanted = platform::Utf8ToUtf16(device);
    // Path comparison is exact, so a full path never costs a poll of every instrument.
    if (!device.empty()) {
        for (const auto& path : paths) {
            if (path == wanted) return {path, exit_code::kDone};
        }
    }
    // Reached only when the paths alone cannot settle the choice; each instrument is connected and
    // polled in turn.
    const auto candidates = PollInstruments(context, paths);
    if (device.empty()) {
        context.reporter.Error("several instruments are attached; choose one with --device PATH or IDENT-PREFIX:" +
                               CandidateLines(candidates));
        return {std::nullopt, exit_code::kUsage};
    }
    std::vector<PolledInstrument> matching;
    const std::string prefix = Upper(device);
    for (const auto& candidate : candidates) {
        // An instrument that did not answer has no facts, so it can never match, though it is
        // still listed in the error text.
        if (candidate.facts && platform::Utf16ToUtf8(candidate.facts->identification).starts_with(prefix)) {
            matching.push_back(candidate);
        }
    }
    if (matching.empty()) {
        context.reporter.Error("no instrument matches \"" + device + "\"; attached:" + CandidateLines(candidates));
        return {std::nullopt, exit_code::kNoInstrument};
    }
    if (matching.size() > 1) {
        context.reporter.Error("\"" + device + "\" matches several instruments:" + CandidateLines(matching));
        return {std::nullopt, exit_code::kUsage};
    }
    return {matching.front().path, exit_code::kDone};
}

std::string PolledLine(const PolledInstrument& instrument) {
    return instrument.facts ? FactsLine(*instrument.facts)
                            : platform::Utf16ToUtf8(instrument.path) + "  (did not answer)";
}

// Each OpenedInstrument lives for a single iteration, so its connection and session end before the
// next path is opened. Unlike OpenChosenInstrument, it is not given true for being recorded.
std::vector<PolledInstrument> PollInstruments(CliContext& context, const std::vector<std::u16string>& paths) {
    std::vector<PolledInstrument> polled;
    for (const auto& path : paths) {
        OpenedInstrument opened(context, path);
        PolledInstrument instrument{path, std::nullopt};
        // The facts are copied out before the opened instrument is destroyed at the end of the
        // iteration.
        if (opened.Open()) instrument.facts = opened.Session().Facts();
        polled.push_back(std::move(instrument));
    }
    return polled;
}

// exitCode is written only on failure; when the chosen instrument does not open, Open has already
// reported why and kFailed is returned.
std::unique_ptr<OpenedInstrument> OpenChosenInstrument(CliContext& context, const std::string& device, int& exitCode) {
    const auto choice = ChooseInstrument(context, device);
    if (!choice.path) {
        exitCode = choice.exitCode;
        return nullptr;
    }
    // True marks this as the opening the command works on, so context.wrapHid, when set, wraps its
    // HID system.
    auto opened = std::make_unique<OpenedInstrument>(context, *choice.path, true);
    if (!opened->Open()) {
        exitCode = exit_code::kFailed;
        return nullptr;
    }
    return opened;
}

}  // namespace zrflash::cli
