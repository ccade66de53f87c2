// The settings backup file's format, written and read: 128 lines of 32 hex digits, sixteen bytes
// of the instrument's settings memory a line, and the identification its name begins with.
#include "update/BackupFile.h"

#include <algorithm>
#include <vector>

#include "platform/HexText.h"

namespace zrflash::update {
namespace {

constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

std::string ByteText(unsigned char byte) {
    std::string text = "0x";
    platform::AppendHexByte(text, byte);
    return text;
}

BackupFileError Error(std::size_t line, std::size_t column, std::string message) {
    return {static_cast<int>(line), static_cast<int>(column), std::move(message)};
}

ParsedBackup Refused(BackupFileError error) { return {std::nullopt, std::move(error)}; }

// The first byte no text file of hex digits holds: NUL and the other control characters, and a
// CR that does not end a line. Lines and columns are counted as the parser counts them.
std::optional<BackupFileError> FindControlCharacter(std::string_view text) {
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == kLineFeed) {
            ++line;
            column = 1;
            continue;
        }
        if (byte == kCarriageReturn) {
            if (i + 1 < text.size() && text[i + 1] == kLineFeed) continue;
            return Error(line, column, "a carriage return that does not end a line: not a settings backup");
        }
        if (byte == 0) return Error(line, column, "a NUL byte: this is a binary file, not a settings backup");
        if (byte < 0x20 || byte == 0x7F) {
            return Error(line, column,
                         "control character " + ByteText(byte) + ": this is a binary file, not a settings backup");
        }
        ++column;
    }
    return std::nullopt;
}

// The lines without their ends; a final line end does not start another line.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find(kLineFeed);
        std::string_view line = text.substr(0, end);
        if (line.ends_with(kCarriageReturn)) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::optional<std::uint8_t> HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    // Lower case is as unambiguous as upper case, and an editor or a hand correction may have
    // produced it; the program itself writes upper case.
    if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
    return std::nullopt;
}

std::string NotAHexDigit(char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes past ASCII are shown by value: they may be part of a character the message cannot show.
    if (byte >= 0x80) return "byte " + ByteText(byte) + " is not a hex digit";
    return std::string("'") + c + "' is not a hex digit";
}

bool IsUpperHexDigit(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'); }

}  // namespace

void AppendBackupLine(std::string& text, std::span<const std::uint8_t, kBackupBytesPerLine> bytes) {
    for (std::uint8_t byte : bytes) platform::AppendHexByte(text, byte);
}

ParsedBackup ParseBackupFile(std::string_view contents) {
    // Before anything else is looked at: nothing of a huge file is read.
    if (contents.size() > kMaxBackupFileSize) {
        return Refused(Error(0, 0,
                             "the file is " + std::to_string(contents.size()) +
                                 " bytes long: too large for a settings backup (at most " +
                                 std::to_string(kMaxBackupFileSize) + " bytes)"));
    }
    // Some Windows editors start a UTF-8 file with a byte order mark; it is no part of the text.
    if (contents.starts_with(kUtf8ByteOrderMark)) contents.remove_prefix(kUtf8ByteOrderMark.size());
    if (auto control = FindControlCharacter(contents)) return Refused(std::move(*control));

    // The program writes CR LF. An editor or a copy through another system may have turned the
    // line ends into LF alone; that changes none of the digits, so such a file is read alike.
    const std::vector<std::string_view> lines = SplitLines(contents);
    if (lines.empty()) return Refused(Error(1, 1, "the file is empty: not a settings backup"));
    if (lines.size() != kBackupLines) {
        const std::size_t line = lines.size() > kBackupLines ? kBackupLines + 1 : lines.size() + 1;
        return Refused(Error(line, 1,
                             "a settings backup has " + std::to_string(kBackupLines) + " lines, this file has " +
                                 std::to_string(lines.size())));
    }

    SettingsImage settings{};
    for (std::size_t lineIndex = 0; lineIndex < lines.size(); ++lineIndex) {
        const std::string_view line = lines[lineIndex];
        if (line.size() != kBackupLineLength) {
            const std::size_t column = std::min(line.size(), kBackupLineLength) + 1;
            return Refused(Error(lineIndex + 1, column,
                                 "the line has " + std::to_string(line.size()) +
                                     " characters; a settings backup line has " + std::to_string(kBackupLineLength) +
                                     " hex digits"));
        }
        for (std::size_t column = 0; column < line.size(); column += 2) {
            const auto high = HexDigitValue(line[column]);
            if (!high) return Refused(Error(lineIndex + 1, column + 1, NotAHexDigit(line[column])));
            const auto low = HexDigitValue(line[column + 1]);
            if (!low) return Refused(Error(lineIndex + 1, column + 2, NotAHexDigit(line[column + 1])));
            settings[lineIndex * kBackupBytesPerLine + column / 2] = static_cast<std::uint8_t>(*high << 4 | *low);
        }
    }
    return {settings, {}};
}

std::optional<std::u16string> IdentificationInBackupName(std::u16string_view fileName) {
    const std::size_t separator = fileName.find_last_of(u"/\\");
    if (separator != std::u16string_view::npos) fileName.remove_prefix(separator + 1);
    if (fileName.size() < kIdentificationLength) return std::nullopt;
    const std::u16string_view identification = fileName.substr(0, kIdentificationLength);
    // Only what the instrument itself can report: its letter, then its bytes in upper-case hex.
    if (identification[0] < u'A' || identification[0] > u'Z') return std::nullopt;
    for (char16_t c : identification.substr(1)) {
        if (!IsUpperHexDigit(c)) return std::nullopt;
    }
    return std::u16string(identification);
}

}  // namespace zrflash::update
