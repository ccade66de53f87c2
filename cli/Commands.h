// The commands of the command-line program; each returns its exit code (cli/ExitCodes.h).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "cli/OpenedInstrument.h"

namespace zrflash::cli {

struct CommandOptions {
    std::string device;  // --device: a path or the beginning of an identification
    bool yes = false;    // update: no question asked
    bool all = false;    // update: every instrument attached, in parallel
    std::string out;     // backup: the file to write
    std::string restoreFile;
    bool dryRun = false;
    bool force = false;  // restore: a backup named after another instrument
    std::optional<bool> autoSave;
    std::optional<bool> menuSwap;
    std::optional<bool> rcldSwap;
    // Asks the user; true when the answer is yes.
    std::function<bool(const std::string& question)> confirm;
};

int RunList(CliContext& context);
int RunInfo(CliContext& context, const CommandOptions& options);
int RunChecksum(CliContext& context, const CommandOptions& options);
int RunOptions(CliContext& context, const CommandOptions& options);
int RunBackup(CliContext& context, const CommandOptions& options);
int RunUpdate(CliContext& context, const CommandOptions& options);
int RunRestore(CliContext& context, const CommandOptions& options);

}  // namespace zrflash::cli
