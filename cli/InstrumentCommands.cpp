// The commands that read an instrument or change its options: list, info, checksum, options.
#include <sstream>

#include "cli/Commands.h"
#include "cli/DeviceSelection.h"
#include "cli/ExitCodes.h"
#include "cli/InstrumentReport.h"
#include "platform/Utf.h"

namespace zrflash::cli {

// The result is reported before the empty check, so JSON output always has an "instruments" array,
// even an empty one. An instrument that was found but did not answer is still listed with an error
// entry and turns the exit code into kFailed.
int RunList(CliContext& context) {
    const auto paths = FindInstrumentPaths(context);
    nlohmann::json instruments = nlohmann::json::array();
    std::string text;
    bool allAnswered = true;
    for (const auto& polled : PollInstruments(context, paths)) {
        text += PolledLine(polled) + "\n";
        if (polled.facts) {
            instruments.push_back(FactsJson(*polled.facts, false));
        } else {
            allAnswered = false;
            instruments.push_back({{"path", platform::Utf16ToUtf8(polled.path)}, {"error", "did not answer"}});
        }
    }
    context.reporter.Result({{"command", "list"}, {"instruments", instruments}}, text);
    if (paths.empty()) {
        context.reporter.Error("no instrument is attached");
        return exit_code::kNoInstrument;
    }
    return allAnswered ? exit_code::kDone : exit_code::kFailed;
}

// withOptions is true, so the JSON gets the options object and the text adds the three option
// lines under the facts line.
int RunInfo(CliContext& context, const CommandOptions& options) {
    int exitCode = exit_code::kDone;
    auto opened = OpenChosenInstrument(context, options.device, exitCode);
    if (!opened) return exitCode;
    const auto facts = opened->Session().Facts();
    auto result = FactsJson(facts, true);
    result["command"] = "info";
    context.reporter.Result(result, FactsLine(facts) + "\n" + OptionsText(facts));
    return exit_code::kDone;
}

int RunChecksum(CliContext& context, const CommandOptions& options) {
    int exitCode = exit_code::kDone;
    auto opened = OpenChosenInstrument(context, options.device, exitCode);
    if (!opened) return exitCode;
    // From here on the observers forward the instrument's log, progress and boxes, so choosing and
    // opening stay quiet while the checksum read is shown.
    opened->EchoLog(true);
    const auto checksum = opened->Session().ReadChecksum();
    if (!checksum) {
        context.reporter.Error(opened->Device() + ": the instrument did not give its firmware checksum");
        return exit_code::kFailed;
    }
    std::ostringstream hex;
    // For example, 48879 is printed as "48879 (0xBEEF)".
    hex << "0x" << std::hex << std::uppercase << *checksum;
    context.reporter.Result(
        {{"command", "checksum"}, {"device", opened->Device()}, {"checksum", *checksum}, {"hex", hex.str()}},
        std::to_string(*checksum) + " (" + hex.str() + ")\n");
    return exit_code::kDone;
}

int RunOptions(CliContext& context, const CommandOptions& options) {
    int exitCode = exit_code::kDone;
    auto opened = OpenChosenInstrument(context, options.device, exitCode);
    if (!opened) return exitCode;
    auto& session = opened->Session();
    const auto before = session.Facts();
    // The window shows this box but never lets it be changed; neither does this program. Refused
    // before anything is written.
    if (options.rcldSwap && *options.rcldSwap != before.rcldSwap) {
        context.reporter.Error("the RCLD swap option can be shown but not changed");
        return exit_code::kUsage;
    }
    opened->EchoLog(true);
    // wanted refers to the optional inside options; the boxes use the window's names, and C1 is
    // applied before C3.
    struct Change {
        const std::optional<bool>& wanted;
        const char* box;
    };
    bool changed = false;
    for (const Change& change : {Change{options.autoSave, "C1"}, Change{options.menuSwap, "C3"}}) {
        if (!change.wanted) continue;
        changed = true;
        // SetOption returns true without a click when the box already has that state. The loop
        // stops at the first refusal, so C1 may already have changed when C3 fails.
        if (!session.SetOption(change.box, *change.wanted)) {
            context.reporter.Error(opened->Device() + ": the option cannot be changed now");
            return exit_code::kFailed;
        }
    }
    // What the instrument holds now, read back as the window's next poll would.
    if (changed && !session.Poll()) {
        context.reporter.Error(opened->Device() + ": the options could not be read back");
        return exit_code::kFailed;
    }
    const auto after = session.Facts();
    // An option that was not asked for counts as taken. For example, --auto-save on with
    // after.autoSave still false makes took false: the result is still printed, with changed
    // false, and the command fails.
    const bool took = (!options.autoSave || after.autoSave == *options.autoSave) &&
                      (!options.menuSwap || after.menuSwap == *options.menuSwap);
    auto result = FactsJson(after, true);
    result["command"] = "options";
    result["changed"] = took && changed;
    context.reporter.Result(result, OptionsText(after));
    if (!took) {
        context.reporter.Error(opened->Device() + ": the instrument did not take the new options");
        return exit_code::kFailed;
    }
    return exit_code::kDone;
}

}  // namespace zrflash::cli
