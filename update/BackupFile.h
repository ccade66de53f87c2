// The settings backup file's format, written and read: 128 lines of 32 hex digits, sixteen bytes
// of the instrument's settings memory a line, and the identification its name begins with.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "protocol/AddressMap.h"

namespace zrflash::update {

inline constexpr std::size_t kSettingsMemorySize =
    protocol::address::kSettingsLast - protocol::address::kSettingsFirst + 1;
inline constexpr std::size_t kBackupBytesPerLine = 16;
inline constexpr std::size_t kBackupLines = kSettingsMemorySize / kBackupBytesPerLine;
inline constexpr std::size_t kBackupLineLength = 2 * kBackupBytesPerLine;
inline constexpr std::string_view kBackupLineEnd = "\r\n";
// A good backup is 4,352 bytes; anything past this is not one, and is not read any further.
inline constexpr std::size_t kMaxBackupFileSize = 64 * 1024;
// The identification a backup's name starts with: a letter and 34 hex digits.
inline constexpr std::size_t kIdentificationLength = 35;

// The settings memory from address kSettingsFirst on.
using SettingsImage = std::array<std::uint8_t, kSettingsMemorySize>;

// One line of a backup as it is written, without its line end: the bytes as upper-case hex digits.
void AppendBackupLine(std::string& text, std::span<const std::uint8_t, kBackupBytesPerLine> bytes);

// Where and why a file is not a settings backup. Line and column count from 1 and point at the
// offending character; both are 0 when the whole file is meant (too large).
struct BackupFileError {
    int line = 0;
    int column = 0;
    std::string message;
};

struct ParsedBackup {
    std::optional<SettingsImage> settings;  // the file's bytes, when it is a good backup
    BackupFileError error;                  // otherwise, the first thing wrong with it
};

// Reads a backup file's contents. Every byte is untrusted: the file may be anything the user
// picked. Line ends may be CR LF (as written) or LF alone, the last line may lack one, and hex
// digits may be upper or lower case; anything else that is not 128 lines of 32 hex digits is
// refused, with the first problem found.
ParsedBackup ParseBackupFile(std::string_view contents);

// The identification at the start of a backup file's name (the last component of a path, with
// either separator): a letter A-Z and 34 upper-case hex digits, as the instrument reports it;
// nullopt when the name does not start with one.
std::optional<std::u16string> IdentificationInBackupName(std::u16string_view fileName);

}  // namespace zrflash::update
