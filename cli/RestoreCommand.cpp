// restore: a backup file's settings written back into the instrument.
#include "cli/Commands.h"
#include "cli/ExitCodes.h"

namespace zrflash::cli {

int RunRestore(CliContext& context, const CommandOptions&) {
    context.reporter.Error("restore is not built yet");
    return exit_code::kFailed;
}

}  // namespace zrflash::cli
