// restore: a backup file's settings written back into the instrument, only the cells that differ,
// each verified. A file that is not a whole backup writes nothing.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "cli/Commands.h"
#include "cli/DeviceSelection.h"
#include "cli/ExitCodes.h"
#include "platform/Utf.h"
#include "protocol/AddressMap.h"
#include "update/BackupFile.h"
#include "update/SettingsRestore.h"

namespace zrflash::cli {
namespace {

// Uppercase hexadecimal padded with zeros to the given width, e.g. (0x1D0, 3) gives "0x1D0" and
// (5, 2) gives "0x05".
std::string Hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

// These names appear both in the JSON "result" field and in the text lines; a value outside the
// listed cases falls through to "not_written".
const char* OutcomeName(update::CellWrite outcome) {
    switch (outcome) {
        case update::CellWrite::Written:
            return "written";
        case update::CellWrite::WriteFailed:
            return "write_failed";
        case update::CellWrite::ReadBackFailed:
            return "read_back_failed";
        case update::CellWrite::ReadBackDiffers:
            return "read_back_differs";
        case update::CellWrite::NotWritten:
            return "not_written";
    }
    return "not_written";
}

// The file's bytes, read only when its size allows a backup; nothing and the reason otherwise.
std::optional<std::string> ReadBackupFile(const std::filesystem::path& path, std::string& reason) {
    // The error_code overload reports failure without throwing, and the size is checked before any
    // byte is read, so a file longer than a backup is refused unread.
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error) {
        reason = "cannot be read: " + error.message();
        return std::nullopt;
    }
    if (size > update::kMaxBackupFileSize) {
        reason = "is " + std::to_string(size) + " bytes long; a backup has at most " +
                 std::to_string(update::kMaxBackupFileSize);
        return std::nullopt;
    }
    std::ifstream file(path, std::ios::binary);
    // Reads at most one byte more than a backup's limit; reaching the end of a shorter file sets
    // eof and fail but not bad, so only bad() counts as an error, and gcount() trims the buffer to
    // what was read.
    std::string contents(update::kMaxBackupFileSize + 1, '\0');
    file.read(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (file.bad()) {
        reason = "cannot be read";
        return std::nullopt;
    }
    contents.resize(static_cast<std::size_t>(file.gcount()));
    return contents;
}

// Each cell from kVersionText up to kVersionTextEnd is widened to one char16_t, giving text that
// compares directly with the instrument's firmwareVersion.
std::u16string VersionTextOf(const update::SettingsImage& image) {
    std::u16string text;
    for (std::uint16_t a = protocol::address::kVersionText; a < protocol::address::kVersionTextEnd; ++a) {
        text += static_cast<char16_t>(image[a]);
    }
    return text;
}

}  // namespace

// The file is read and parsed before any instrument is opened, so a bad file ends the command
// without touching the bus; then come the identification check, the version note, the restore and
// the report.
int RunRestore(CliContext& context, const CommandOptions& options) {
    auto& reporter = context.reporter;
    const std::u16string fileName = platform::Utf8ToUtf16(options.restoreFile);
    std::string reason;
    const auto contents = ReadBackupFile(std::filesystem::path(fileName), reason);
    if (!contents) {
        reporter.Error(options.restoreFile + " " + reason + "; nothing was written");
        return exit_code::kFailed;
    }
    const auto parsed = update::ParseBackupFile(*contents);
    if (!parsed.settings) {
        const auto& error = parsed.error;
        const std::string where =
            error.line == 0 ? std::string()
                            : ", line " + std::to_string(error.line) + ", column " + std::to_string(error.column);
        reporter.Error(options.restoreFile + where + ": " + error.message + "; nothing was written");
        return exit_code::kFailed;
    }

    int exitCode = exit_code::kDone;
    auto opened = OpenChosenInstrument(context, options.device, exitCode);
    if (!opened) return exitCode;
    const auto facts = opened->Session().Facts();
    const auto named = update::IdentificationInBackupName(fileName);
    // The check applies only when the file name carries an identification; a file whose name has
    // none passes without --force.
    if (named && *named != facts.identification && !options.force) {
        reporter.Error(options.restoreFile + " is the backup of instrument " + platform::Utf16ToUtf8(*named) +
                       ", not of the one attached (" + platform::Utf16ToUtf8(facts.identification) +
                       "); nothing was written. --force writes it all the same");
        return exit_code::kFailed;
    }
    const std::u16string backupVersion = VersionTextOf(*parsed.settings);
    // A version mismatch only prints a note and does not stop the restore.
    if (backupVersion != facts.firmwareVersion) {
        reporter.Note("note: the backup was made under firmware " + platform::Utf16ToUtf8(backupVersion) +
                      ", the instrument now runs " + platform::Utf16ToUtf8(facts.firmwareVersion) +
                      "; settings an update set may go back to older values");
    }

    opened->EchoLog(true);
    update::SettingsRestore restore(opened->Session().Form().Memory);
    // The restore reports progress through the reporter, with the Reading phase shown as "read"
    // and any other phase as "restore".
    const auto result = restore.Run(
        *parsed.settings, options.dryRun, [&](update::RestorePhase phase, std::size_t done, std::size_t total) {
            reporter.Progress(opened->Device(), phase == update::RestorePhase::Reading ? "read" : "restore",
                              static_cast<int>(done), static_cast<int>(total));
        });
    // An unreadable cell ends the command with its address, e.g. "cell 0x1D0", and the report says
    // nothing was written.
    if (result.unreadableCell) {
        reporter.Error(opened->Device() + ": cell " + Hex(*result.unreadableCell, 3) +
                       " could not be read; nothing was written");
        return exit_code::kFailed;
    }

    nlohmann::json changes = nlohmann::json::array();
    nlohmann::json failed = nlohmann::json::array();
    std::string text;
    for (const auto& change : result.changes) {
        // Any outcome other than Written or NotWritten means the cell was touched and does not
        // hold the backup's value.
        const bool bad =
            change.outcome != update::CellWrite::Written && change.outcome != update::CellWrite::NotWritten;
        changes.push_back({{"address", change.address},
                           {"old", change.current},
                           {"new", change.backup},
                           {"result", OutcomeName(change.outcome)}});
        // NotWritten counts as a failure only on a real run, because in a dry run no cell is meant
        // to be written.
        if (bad || (!options.dryRun && change.outcome == update::CellWrite::NotWritten))
            failed.push_back(change.address);
        // Gives one line per differing cell, e.g. "0x1A0: 0x05 -> 0x07  written".
        text += Hex(change.address, 3) + ": " + Hex(change.current, 2) + " -> " + Hex(change.backup, 2) + "  " +
                OutcomeName(change.outcome) + "\n";
    }
    nlohmann::json kept = nlohmann::json::array();
    // Protected cells are listed but never put in failed, so they do not change the exit code.
    for (const auto& cell : result.protectedCells) {
        kept.push_back({{"address", cell.address}, {"current", cell.current}, {"backup", cell.backup}});
        text += Hex(cell.address, 3) + ": " + Hex(cell.current, 2) + " kept (the backup has " + Hex(cell.backup, 2) +
                "; this cell describes the firmware)\n";
    }
    // This line can still follow the protected cells' lines, since those are not changes.
    if (result.changes.empty()) text += "the instrument already holds the backup's settings\n";
    reporter.Result({{"command", "restore"},
                     {"device", opened->Device()},
                     {"file", options.restoreFile},
                     {"dry_run", options.dryRun},
                     {"changes", changes},
                     {"protected", kept},
                     {"failed", failed}},
                    text);
    // The full result is reported first; the error then repeats the failed addresses, e.g. " 0x1A0
    // 0x1B2", and the command fails.
    if (!failed.empty()) {
        std::string list;
        for (const auto& address : failed) list += " " + Hex(address.get<unsigned>(), 3);
        reporter.Error(opened->Device() + ": these cells do not hold the backup's value:" + list);
        return exit_code::kFailed;
    }
    return exit_code::kDone;
}

}  // namespace zrflash::cli
