// The commands that save and update: backup, update, update --all.
#include <thread>

#include "cli/Commands.h"
#include "cli/DeviceSelection.h"
#include "cli/ExitCodes.h"
#include "cli/InstrumentReport.h"
#include "platform/Utf.h"
#include "update/FirmwareImages.h"
#include "update/SettingsBackup.h"
#include "update/UpdateTexts.h"

namespace zrflash::cli {
namespace {

// The file the backup's log line names, if the backup was saved: in full where the backup chose
// its place in the documents folder (the log names the file alone there).
std::string BackupFileOf(InstrumentSession& session, bool inDocuments) {
    // The log is scanned from its first line, and the first line with the backup prefix wins; an
    // empty string means no such line was found.
    const auto& log = *session.Form().LB;
    for (int i = 0; i < log.Count(); ++i) {
        const std::u16string line = log.Line(i);
        if (!line.starts_with(update::texts::kBackupFilePrefix)) continue;
        std::u16string file = line.substr(update::texts::kBackupFilePrefix.size());
        // In the documents folder the log names the file alone, so its folder is rebuilt from the
        // documents folder, the path separator and the model code.
        if (inDocuments) {
            auto& system = session.System();
            file = update::BackupFolder(system.DocumentsFolder(), system.PathSeparator(),
                                        session.Form().Instrument.ModelCode) +
                   system.PathSeparator() + file;
        }
        return platform::Utf16ToUtf8(file);
    }
    return {};
}

// The defaults describe an instrument that never opened: opened false and result NotStarted, with
// after left empty whenever the closing poll fails.
struct UpdateOutcome {
    std::string device;
    InstrumentFacts before;
    std::optional<InstrumentFacts> after;
    UpdateResult result = UpdateResult::NotStarted;
    bool opened = false;
    std::string backupFile;
};

const char* ResultName(const UpdateOutcome& outcome) {
    // This is checked before the result, because an unopened instrument's result was never set.
    if (!outcome.opened) return "not_opened";
    switch (outcome.result) {
        case UpdateResult::Succeeded:
            return "succeeded";
        case UpdateResult::NotStarted:
            return "not_started";
        case UpdateResult::FailedMarked:
            return "failed";
    }
    return "failed";
}

nlohmann::json OutcomeJson(const UpdateOutcome& outcome) {
    nlohmann::json object{{"device", outcome.device}, {"result", ResultName(outcome)}};
    // An unopened instrument gets only device and result; an empty backup name becomes JSON null.
    if (!outcome.opened) return object;
    object["model"] = outcome.before.model;
    object["identification"] = platform::Utf16ToUtf8(outcome.before.identification);
    object["firmware_version_before"] = platform::Utf16ToUtf8(outcome.before.firmwareVersion);
    if (outcome.after) object["firmware_version_after"] = platform::Utf16ToUtf8(outcome.after->firmwareVersion);
    object["backup_file"] = outcome.backupFile.empty() ? nlohmann::json() : nlohmann::json(outcome.backupFile);
    object["needs_new_update"] = outcome.result == UpdateResult::FailedMarked;
    return object;
}

int ExitCodeOf(const UpdateOutcome& outcome) {
    // An unopened instrument and a NotStarted update both give kFailed; only FailedMarked gets its
    // own code.
    if (!outcome.opened) return exit_code::kFailed;
    switch (outcome.result) {
        case UpdateResult::Succeeded:
            return exit_code::kDone;
        case UpdateResult::NotStarted:
            return exit_code::kFailed;
        case UpdateResult::FailedMarked:
            return exit_code::kUpdateFailedMarked;
    }
    return exit_code::kFailed;
}

// One instrument's whole update on the calling thread, from opening it to reading it back.
UpdateOutcome UpdateOne(CliContext& context, OpenedInstrument& opened) {
    UpdateOutcome outcome;
    outcome.device = opened.Device();
    // The facts are taken before Update, so they hold the firmware version the instrument had
    // going in.
    outcome.before = opened.Session().Facts();
    outcome.opened = true;
    opened.EchoLog(true);
    outcome.result = opened.Session().Update();
    // true: the update's backup is named in the log by file name alone, so the documents backup
    // folder is joined to it.
    outcome.backupFile = BackupFileOf(opened.Session(), true);
    // What the instrument says of itself afterwards, as the window's poll shows it.
    if (opened.Session().Poll()) outcome.after = opened.Session().Facts();
    (void)context;
    return outcome;
}

std::string Question(const InstrumentFacts& facts) {
    return "Update the firmware of " + ModelName(facts.model) + " " + platform::Utf16ToUtf8(facts.identification) +
           " (" + platform::Utf16ToUtf8(facts.path) + ") from " + platform::Utf16ToUtf8(facts.firmwareVersion) +
           " to " + std::string(update::CarriedFirmwareVersion(facts.model)) +
           "? Its settings are saved first. Do not unplug it until the update has ended.";
}

// Confirmation is asked before any instrument is opened, listing only the paths, since no
// instrument's facts are known yet.
int UpdateAll(CliContext& context, const CommandOptions& options) {
    const auto paths = FindInstrumentPaths(context);
    if (paths.empty()) {
        context.reporter.Error("no instrument is attached");
        return exit_code::kNoInstrument;
    }
    if (!options.yes) {
        std::string question = "Update the firmware of " + std::to_string(paths.size()) + " instrument(s):";
        for (const auto& path : paths) question += "\n  " + platform::Utf16ToUtf8(path);
        question += "\nTheir settings are saved first. Do not unplug them until the update has ended.";
        // Without a confirm callback the question counts as refused.
        if (!options.confirm || !options.confirm(question)) {
            context.reporter.Error("not confirmed: nothing was done");
            return exit_code::kFailed;
        }
    }
    // This is set before the threads start, so every line names its instrument and progress comes
    // as tenth lines instead of a bar.
    context.reporter.SetSeveralDevices(true);
    // One thread per instrument, each with its own bus connection, loop and session.
    std::vector<UpdateOutcome> outcomes(paths.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        threads.emplace_back([&context, &outcomes, &paths, i] {
            OpenedInstrument opened(context, paths[i]);
            if (!opened.Open()) {
                // A failed open keeps opened false and records only the device name for the table.
                outcomes[i].device = opened.Device();
                return;
            }
            outcomes[i] = UpdateOne(context, opened);
        });
    }
    for (auto& thread : threads) thread.join();

    nlohmann::json results = nlohmann::json::array();
    std::string table = "\nresult       device\n";
    int exitCode = exit_code::kDone;
    for (const auto& outcome : outcomes) {
        results.push_back(OutcomeJson(outcome));
        std::string name = ResultName(outcome);
        // Padding to 12 characters plus the space lines the names up under the header's "device"
        // column.
        name.resize(12, ' ');
        table += name + " " + outcome.device;
        if (outcome.opened) {
            table += "  " + platform::Utf16ToUtf8(outcome.before.firmwareVersion) + " -> " +
                     (outcome.after ? platform::Utf16ToUtf8(outcome.after->firmwareVersion) : std::string("?"));
        }
        table += "\n";
        const int code = ExitCodeOf(outcome);
        // The worst outcome decides: an instrument left needing an update before any other failure.
        if (code == exit_code::kUpdateFailedMarked || (code != exit_code::kDone && exitCode == exit_code::kDone)) {
            exitCode = code;
        }
    }
    context.reporter.Result({{"command", "update"}, {"all", true}, {"results", results}}, table);
    return exitCode;
}

}  // namespace

// Without --out, the backup chooses its own file in the documents folder from the model code and
// identification; with it, RunTo writes to that path, and the saved name is read back from the
// log.
int RunBackup(CliContext& context, const CommandOptions& options) {
    int exitCode = exit_code::kDone;
    auto opened = OpenChosenInstrument(context, options.device, exitCode);
    if (!opened) return exitCode;
    opened->EchoLog(true);
    opened->SetProgressPhase("backup");
    auto& session = opened->Session();
    auto& form = session.Form();
    update::SettingsBackup backup(session.Gui(), session.System(), form.Memory, {*form.Pr1, *form.LB});
    const bool saved = options.out.empty() ? backup.Run(form.Instrument.ModelCode, form.Instrument.DeviceIdent)
                                           : backup.RunTo(platform::Utf8ToUtf16(options.out));
    const std::string file = BackupFileOf(session, options.out.empty());
    if (!saved) {
        context.reporter.Error(
            opened->Device() + ": the settings could not be saved" +
            (options.out.empty() ? std::string() : " to " + options.out + " (an existing file is never overwritten)"));
        // The backup has its own exit code, so a caller can tell an unsaved backup from other
        // failures.
        return exit_code::kBackupNotSaved;
    }
    context.reporter.Result({{"command", "backup"}, {"device", opened->Device()}, {"file", file}},
                            "saved " + file + "\n");
    return exit_code::kDone;
}

int RunUpdate(CliContext& context, const CommandOptions& options) {
    // --all goes to UpdateAll before any single instrument is chosen or opened.
    if (options.all) return UpdateAll(context, options);
    int exitCode = exit_code::kDone;
    auto opened = OpenChosenInstrument(context, options.device, exitCode);
    if (!opened) return exitCode;
    // The question uses the facts of the instrument just opened; --yes skips it, and without a
    // callback the update counts as refused.
    if (!options.yes && (!options.confirm || !options.confirm(Question(opened->Session().Facts())))) {
        context.reporter.Error("not confirmed: nothing was done");
        return exit_code::kFailed;
    }
    const UpdateOutcome outcome = UpdateOne(context, *opened);
    auto result = OutcomeJson(outcome);
    result["command"] = "update";
    std::string text = std::string("update ") + ResultName(outcome) + "\n";
    if (outcome.result == UpdateResult::FailedMarked) {
        text += "The instrument is marked as being updated: run the update again.\n";
    }
    context.reporter.Result(result, text);
    return ExitCodeOf(outcome);
}

}  // namespace zrflash::cli
