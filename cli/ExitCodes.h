// The command-line program's exit codes, as --help and the README list them.
#pragma once

namespace zrflash::cli::exit_code {

inline constexpr int kDone = 0;
inline constexpr int kFailed = 1;        // the reason has been printed
inline constexpr int kUsage = 2;         // the command line, or a choice it leaves open
inline constexpr int kNoInstrument = 3;  // none attached, or none matching --device
inline constexpr int kBackupNotSaved = 4;
inline constexpr int kUpdateFailedMarked = 5;  // the instrument needs a new update

}  // namespace zrflash::cli::exit_code
