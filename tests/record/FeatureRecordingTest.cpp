// The recording format: what one exchange looks like on its line, that a whole recording reads
// back as written, and the line-numbered reasons a malformed one is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "record/FeatureRecording.h"

namespace zrflash::record {
namespace {

// A 19-byte report written as 38 upper-case hex digits.
const std::string kSetHex = "0003FF88000000000000000000000000000014";

// A 19-byte zero report with byte 1 and byte 18, the command, set.
std::vector<std::uint8_t> Report(std::uint8_t command, std::uint8_t first = 0) {
    std::vector<std::uint8_t> report(19, 0);
    report[1] = first;
    report[18] = command;
    return report;
}

TEST(RecordingFormat, OneExchangeIsOneLineWithItsMembersInReadingOrder) {
    const FeatureExchange set{
        12.5, FeatureDirection::Set, {0, 0x03, 0xFF, 0x88, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x14}, true};
    // Members come in the order t_ms, dir, report, ok. The time keeps a decimal point and the hex
    // is upper case.
    EXPECT_EQ(FormatExchange(set), "{\"t_ms\":12.5,\"dir\":\"set\",\"report\":\"" + kSetHex + "\",\"ok\":true}");
    // Report(0xAB, 0xCD) puts CD at byte 1 and AB at byte 18, hence "00CD…AB". A time of 0 prints
    // as 0.0.
    const FeatureExchange get{0, FeatureDirection::Get, Report(0xAB, 0xCD), false};
    EXPECT_EQ(FormatExchange(get),
              "{\"t_ms\":0.0,\"dir\":\"get\",\"report\":\"00CD00000000000000000000000000000000AB\",\"ok\":false}");
    EXPECT_EQ(FormatRecordingHeader(), "{\"zrflash_recording\":1}");
}

TEST(RecordingFormat, AWholeRecordingReadsBackAsWritten) {
    const std::vector<FeatureExchange> exchanges = {
        {0, FeatureDirection::Set, Report(21, 0x03), true},
        {0.001, FeatureDirection::Get, Report(0xFF, 0x7E), true},
        {1000, FeatureDirection::Get, Report(0, 0), false},
        {123456.789, FeatureDirection::Set, Report(23, 0xF0), false},
        // A report of another length, as an instrument with a shorter report would take.
        {123457, FeatureDirection::Set, {0x00, 0x01, 0x02}, true},
    };
    // One header line, then one line per exchange, each ending in "\n".
    std::string file = FormatRecordingHeader() + "\n";
    for (const auto& exchange : exchanges) file += FormatExchange(exchange) + "\n";

    const auto parsed = ParseRecording(file);

    ASSERT_TRUE(parsed.Ok()) << parsed.error;
    // Equality covers the times exactly, 0.001 and 123456.789 included, and the three-byte report.
    EXPECT_EQ(parsed.exchanges, exchanges);
}

TEST(RecordingFormat, HandEditedFilesAreReadToo) {
    // No header, CR LF endings, blank lines, lower-case hex, an integer time, members in another
    // order and one the reader does not know.
    const std::string file = "\r\n{\"ok\":true,\"report\":\"" + std::string("0003ff88000000000000000000000000000014") +
                             "\",\"dir\":\"set\",\"t_ms\":7,\"note\":\"by hand\"}\r\n\n  \n";
    const auto parsed = ParseRecording(file);
    ASSERT_TRUE(parsed.Ok()) << parsed.error;
    ASSERT_EQ(parsed.exchanges.size(), 1u);
    // Lower-case hex is read and written back upper case.
    EXPECT_EQ(ToHex(parsed.exchanges[0].report), kSetHex);
    // The integer time 7 reads as 7 ms.
    EXPECT_EQ(parsed.exchanges[0].timeMs, 7);
    // Empty input is not an error and gives no exchanges.
    EXPECT_TRUE(ParseRecording("").Ok());
}

struct MalformedCase {
    const char* name;
    std::string contents;
    std::string error;
};

// Wraps members in braces and ends the line with "\n".
std::string Line(const std::string& members) { return "{" + members + "}\n"; }

// A valid exchange line, used to push a bad line further down the file.
const std::string kGood = Line("\"t_ms\":1,\"dir\":\"set\",\"report\":\"" + kSetHex + "\",\"ok\":true");

TEST(RecordingFormat, MalformedInputIsRefusedNamingTheLine) {
    const std::string header = FormatRecordingHeader() + "\n";
    // Line numbers start at 1 and count the header, blank lines and CR LF lines. Hex positions
    // also start at 1: the G in "00G3" is position 3. The 8194 digits are two more than the
    // longest report allowed. 1e999 is refused by the JSON reader itself, and a negative time is
    // reported as not a number.
    const std::vector<MalformedCase> cases = {
        {"bad JSON", header + kGood + "{\"t_ms\":1,\n", "line 3: not JSON (parse error at column 11: syntax error"},
        {"not an object", "[1,2]\n", "line 1: not a JSON object"},
        {"no time", header + Line("\"dir\":\"set\",\"report\":\"" + kSetHex + "\",\"ok\":true"),
         "line 2: missing \"t_ms\""},
        {"no direction", header + Line("\"t_ms\":1,\"report\":\"" + kSetHex + "\",\"ok\":true"),
         "line 2: missing \"dir\""},
        {"no report", header + Line("\"t_ms\":1,\"dir\":\"get\",\"ok\":true"), "line 2: missing \"report\""},
        {"no result", header + Line("\"t_ms\":1,\"dir\":\"get\",\"report\":\"" + kSetHex + "\""),
         "line 2: missing \"ok\""},
        {"odd hex length",
         header + kGood + Line("\"t_ms\":1,\"dir\":\"set\",\"report\":\"" + kSetHex.substr(1) + "\",\"ok\":true"),
         "line 3: \"report\" has 37 hex digits"},
        {"empty report", Line("\"t_ms\":1,\"dir\":\"set\",\"report\":\"\",\"ok\":true"),
         "line 1: \"report\" has 0 hex digits"},
        {"report too long",
         Line("\"t_ms\":1,\"dir\":\"set\",\"report\":\"" + std::string(2 * kMaxRecordedReportLength + 2, '0') +
              "\",\"ok\":true"),
         "line 1: \"report\" has 8194 hex digits"},
        {"not hex, high digit", Line("\"t_ms\":1,\"dir\":\"set\",\"report\":\"00G3\",\"ok\":true"),
         "line 1: \"report\" has a character that is not a hex digit at position 3"},
        {"not hex, low digit", Line("\"t_ms\":1,\"dir\":\"set\",\"report\":\"000 \",\"ok\":true"),
         "line 1: \"report\" has a character that is not a hex digit at position 4"},
        {"report a number", Line("\"t_ms\":1,\"dir\":\"set\",\"report\":19,\"ok\":true"),
         "line 1: \"report\" is not a string"},
        {"other direction", Line("\"t_ms\":1,\"dir\":\"put\",\"report\":\"" + kSetHex + "\",\"ok\":true"),
         "line 1: \"dir\" is neither"},
        {"result a string", Line("\"t_ms\":1,\"dir\":\"set\",\"report\":\"" + kSetHex + "\",\"ok\":\"yes\""),
         "line 1: \"ok\" is not true or false"},
        {"negative time", Line("\"t_ms\":-1,\"dir\":\"set\",\"report\":\"" + kSetHex + "\",\"ok\":true"),
         "line 1: \"t_ms\" is not a number"},
        {"time a string", Line("\"t_ms\":\"1\",\"dir\":\"set\",\"report\":\"" + kSetHex + "\",\"ok\":true"),
         "line 1: \"t_ms\" is not a number"},
        {"time out of range", Line("\"t_ms\":1e999,\"dir\":\"set\",\"report\":\"" + kSetHex + "\",\"ok\":true"),
         "line 1: not JSON ("},
        {"other version", "{\"zrflash_recording\":2}\n" + kGood, "line 1: a recording of version 2"},
        {"header late", kGood + header, "line 2: a header after the first line"},
        // Blank lines and CR LF still count as lines.
        {"counted lines", header + "\r\n\n" + kGood + "{\r\n", "line 5: not JSON ("},
        {"invalid UTF-8", "{\"t_ms\":1,\"dir\":\"s\xFF\"}\n", "line 1: not JSON ("},
    };
    for (const auto& c : cases) {
        // Names the case in any failure message.
        SCOPED_TRACE(c.name);
        const auto parsed = ParseRecording(c.contents);
        EXPECT_FALSE(parsed.Ok());
        // Only the prefix is compared, so the JSON reader's detail after it can vary.
        EXPECT_EQ(parsed.error.substr(0, c.error.size()), c.error) << parsed.error;
        // A refused file yields no exchanges, even where earlier lines were valid.
        EXPECT_TRUE(parsed.exchanges.empty());
    }
}

}  // namespace
}  // namespace zrflash::record
