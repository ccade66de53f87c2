// Reading a settings backup file back: what a good file looks like after an editor or another
// system has touched it, everything that is not a backup refused with its line, column and reason,
// and the identification a backup's name starts with.
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "update/BackupFile.h"

namespace zrflash::update {
namespace {

// The settings of a made-up instrument: every byte value, and each line different.
SettingsImage Pattern() {
    // Each byte is i * 7 plus one for every full 256 bytes before it, cut to eight bits: byte 1 is
    // 7 and byte 256 is 1793, which is 1. Multiples of 7 cover all 256 values in each block of
    // 256, and the added block number keeps blocks, and so lines, from repeating.
    SettingsImage settings{};
    for (std::size_t i = 0; i < settings.size(); ++i) settings[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    return settings;
}

// The lines of a backup of Pattern(), without line ends.
std::vector<std::string> Lines() {
    // Each line is made by AppendBackupLine itself, so these tests check reading against whatever
    // the writer produces.
    const SettingsImage settings = Pattern();
    std::vector<std::string> lines;
    for (std::size_t line = 0; line < kBackupLines; ++line) {
        std::string text;
        AppendBackupLine(text, std::span<const std::uint8_t, kBackupBytesPerLine>(
                                   settings.data() + line * kBackupBytesPerLine, kBackupBytesPerLine));
        lines.push_back(text);
    }
    return lines;
}

// With finalEnd false the last line gets no end; an empty list gives an empty text.
std::string Join(const std::vector<std::string>& lines, std::string_view end = "\r\n", bool finalEnd = true) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        text += lines[i];
        if (finalEnd || i + 1 < lines.size()) text += end;
    }
    return text;
}

std::string GoodFile() { return Join(Lines()); }

// A backup with one line replaced.
std::string WithLine(std::size_t index, std::string line) {
    auto lines = Lines();
    lines[index] = std::move(line);
    return Join(lines);
}

// A backup with one character of one line replaced (line and column from 1).
std::string WithCharacter(std::size_t line, std::size_t column, char c) {
    // Line and column must lie inside the file, since neither is checked before the character is
    // replaced.
    auto lines = Lines();
    lines[line - 1][column - 1] = c;
    return Join(lines);
}

TEST(BackupFile, TheWrittenLineIsUpperCaseHexOfSixteenBytes) {
    const std::array<std::uint8_t, kBackupBytesPerLine> bytes = {0x0A, 0xFF, 0x00, 0x10, 0xC3, 0x5A, 0xA5, 0x01,
                                                                 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x7F};
    // Starting from "x" shows that AppendBackupLine adds to the text rather than replacing it.
    std::string text = "x";
    AppendBackupLine(text, bytes);
    EXPECT_EQ(text, "x0AFF0010C35AA50123456789ABCDEF7F");
}

struct GoodCase {
    const char* name;
    std::string contents;
};

TEST(BackupFile, ReadsTheSameSettingsWhateverTheLineEnds) {
    auto lowerCase = Lines();
    for (auto& line : lowerCase) {
        for (auto& c : line) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    auto mixed = Lines();
    std::string mixedEnds;
    // Even lines end in CR LF and odd lines in LF alone, so both ends meet in one file.
    for (std::size_t i = 0; i < mixed.size(); ++i) mixedEnds += mixed[i] + (i % 2 ? "\n" : "\r\n");
    const GoodCase cases[] = {
        {"as written: CR LF after every line", GoodFile()},
        {"CR LF, none after the last line", Join(Lines(), "\r\n", false)},
        {"LF alone", Join(Lines(), "\n")},
        {"LF alone, none after the last line", Join(Lines(), "\n", false)},
        {"CR LF and LF mixed", mixedEnds},
        {"lower-case digits", Join(lowerCase)},
        {"a UTF-8 byte order mark first", "\xEF\xBB\xBF" + GoodFile()},
    };
    // Guards the lower-case case: if the first line held no letter A to F, lowering it would
    // change nothing and test nothing.
    ASSERT_NE(Lines()[0], lowerCase[0]);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedBackup parsed = ParseBackupFile(c.contents);
        // On failure the parser's own line, column and message are printed, which names the
        // rejected spot.
        ASSERT_TRUE(parsed.settings) << parsed.error.line << ":" << parsed.error.column << " " << parsed.error.message;
        EXPECT_EQ(*parsed.settings, Pattern());
    }
}

struct BadCase {
    const char* name;
    std::string contents;
    // Line and column count from 1; the two size cases expect 0 for both, as the size is judged
    // before any position.
    int line;
    int column;
    std::string messagePart;
};

TEST(BackupFile, RefusesWhatIsNotABackupAndSaysWhereAndWhy) {
    const std::string good = GoodFile();
    const std::vector<std::string> lines = Lines();
    std::string withNul = good;
    withNul[3 * 34 + 4] = '\0';  // line 4, column 5
    const BadCase cases[] = {
        // The size is looked at before anything else, even in a file that is otherwise text.
        {"over 64 KiB", good + std::string(kMaxBackupFileSize - good.size() + 1, '0'), 0, 0, "65536"},
        {"over 64 KiB of binary", std::string(kMaxBackupFileSize + 1, '\0'), 0, 0, "too large"},
        {"empty", "", 1, 1, "empty"},
        {"a NUL byte", withNul, 4, 5, "NUL"},
        {"a tab", WithCharacter(2, 17, '\t'), 2, 17, "0x09"},
        {"an escape", WithCharacter(128, 32, '\x1B'), 128, 32, "0x1B"},
        {"a delete", WithCharacter(1, 1, '\x7F'), 1, 1, "0x7F"},
        {"a CR inside a line", WithCharacter(7, 3, '\r'), 7, 3, "carriage return"},
        {"a CR alone as line end", Join(Lines(), "\r"), 1, 33, "carriage return"},
        {"a CR at the very end", good + "\r", 129, 1, "carriage return"},
        {"binary before a wrong line count", "0A\x01", 1, 3, "0x01"},
        {"one line short", Join(std::vector<std::string>(lines.begin(), lines.end() - 1)), 128, 1, "this file has 127"},
        {"a single line", lines[0], 2, 1, "this file has 1"},
        {"one line too many", good + lines[0] + "\r\n", 129, 1, "this file has 129"},
        {"an empty line at the end", good + "\r\n", 129, 1, "this file has 129"},
        {"a line one digit short", WithLine(9, Lines()[9].substr(1)), 10, 32, "has 31 characters"},
        {"a line one digit long", WithLine(127, Lines()[127] + "0"), 128, 33, "has 33 characters"},
        {"an empty line", WithLine(0, ""), 1, 1, "has 0 characters"},
        {"a trailing space", WithLine(5, Lines()[5] + " "), 6, 33, "has 33 characters"},
        {"a G", WithCharacter(3, 1, 'G'), 3, 1, "'G' is not a hex digit"},
        {"a g in a low digit", WithCharacter(128, 32, 'g'), 128, 32, "'g' is not a hex digit"},
        {"a space", WithCharacter(64, 16, ' '), 64, 16, "' ' is not a hex digit"},
        {"a byte past ASCII", WithCharacter(2, 2, '\xC3'), 2, 2, "byte 0xC3 is not a hex digit"},
        {"a byte order mark not at the start", WithLine(1, "\xEF\xBB\xBF" + Lines()[1].substr(3)), 2, 1, "0xEF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedBackup parsed = ParseBackupFile(c.contents);
        // A case that parses ends the whole test here, since its error fields would mean nothing.
        ASSERT_FALSE(parsed.settings);
        EXPECT_EQ(parsed.error.line, c.line);
        EXPECT_EQ(parsed.error.column, c.column);
        // Only a part of the message is required, so wording around the reported number or
        // character can change.
        EXPECT_NE(parsed.error.message.find(c.messagePart), std::string::npos) << parsed.error.message;
    }
}

TEST(BackupFile, TheIdentificationComesFromTheStartOfTheFileName) {
    // An identification is a capital letter and 34 upper-case hex digits, 35 characters in all.
    const std::u16string ident = u"K00112233445566778899AABBCCDDEEFF00";
    const struct {
        const char* name;
        std::u16string fileName;
        std::optional<std::u16string> expected;
    } cases[] = {
        {"as written", ident + u"C1.28_1405_030224.hex", ident},
        {"a copy of the same minute", ident + u"C1.28_1405_030224_2.hex", ident},
        {"the identification alone", ident, ident},
        {"Windows path", u"C:\\Users\\owner\\Documents\\zr12_01\\" + ident + u"C1.28_1405_030224.hex", ident},
        {"POSIX path", u"/home/owner/zr14/" + ident + u"D1.13_0907_010325.hex", ident},
        {"both separators", u"C:/backups\\old/" + ident + u"_1.hex", ident},
        {"a folder named like an identification", ident + u"/settings.hex", std::nullopt},
        {"letter Z", u"Z" + std::u16string(34, u'F') + u"C1.28.hex", u"Z" + std::u16string(34, u'F')},
        {"one character short", ident.substr(0, 34), std::nullopt},
        {"one digit short", ident.substr(0, 34) + u"_1405_030224.hex", std::nullopt},
        {"lower-case letter", u"k" + ident.substr(1) + u"C1.28.hex", std::nullopt},
        {"lower-case digit", ident.substr(0, 34) + u"f" + u"C1.28.hex", std::nullopt},
        {"a character replaced in the name", u"_" + ident.substr(1) + u"C1.28.hex", std::nullopt},
        {"a digit first", u"0" + ident.substr(1) + u"C1.28.hex", std::nullopt},
        {"a G among the digits", u"K0011G" + ident.substr(6), std::nullopt},
        {"a name of the user's", u"settings before the repair.hex", std::nullopt},
        {"empty", u"", std::nullopt},
        {"a path ending in a separator", u"C:\\" + ident + u"\\", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing optionals checks the refusals as well, as std::nullopt must come back for
        // them.
        EXPECT_EQ(IdentificationInBackupName(c.fileName), c.expected);
    }
}

}  // namespace
}  // namespace zrflash::update
