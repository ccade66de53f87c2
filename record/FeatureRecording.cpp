// The recording of the feature reports exchanged with an instrument: formatting and reading back.
#include "record/FeatureRecording.h"

#include <cmath>
#include <optional>

#include <nlohmann/json.hpp>

namespace zrflash::record {
namespace {

// The member whose presence marks a line as the header; its value must equal kRecordingVersion.
constexpr std::string_view kHeaderKey = "zrflash_recording";
constexpr char kHexDigits[] = "0123456789ABCDEF";

// One hex digit of either case gives its value 0..15; anything else gives nullopt, so ParseReport
// can name the position.
std::optional<std::uint8_t> HexValue(char digit) {
    if (digit >= '0' && digit <= '9') return static_cast<std::uint8_t>(digit - '0');
    if (digit >= 'A' && digit <= 'F') return static_cast<std::uint8_t>(digit - 'A' + 10);
    if (digit >= 'a' && digit <= 'f') return static_cast<std::uint8_t>(digit - 'a' + 10);
    return std::nullopt;
}

// nlohmann's message without its exception tag, and without its own line number, which is
// always 1 for the single line it was given.
std::string JsonReason(std::string message) {
    if (message.starts_with('[')) {
        const auto tagEnd = message.find("] ");
        if (tagEnd != std::string::npos) message.erase(0, tagEnd + 2);
    }
    if (const auto at = message.find("at line 1, "); at != std::string::npos) message.erase(at + 3, 8);
    return message;
}

// The reason a line is refused, without its number.
struct LineError {
    // Thrown by the helpers below and caught only in ParseRecording, which prefixes the line
    // number.
    std::string reason;
};

// The member of an exchange, or a LineError naming the one that is missing.
const nlohmann::json& Member(const nlohmann::json& object, const char* name) {
    // Uses find rather than at, so a missing member becomes a LineError naming it and not a
    // nlohmann exception.
    const auto found = object.find(name);
    if (found == object.end()) throw LineError{std::string("missing \"") + name + "\""};
    return *found;
}

std::vector<std::uint8_t> ParseReport(const nlohmann::json& value) {
    if (!value.is_string()) throw LineError{"\"report\" is not a string"};
    const auto& hex = value.get_ref<const std::string&>();
    // Empty, odd or longer than 2 * 4096 = 8192 digits is refused before anything is reserved.
    if (hex.empty() || hex.size() % 2 != 0 || hex.size() > 2 * kMaxRecordedReportLength) {
        throw LineError{"\"report\" has " + std::to_string(hex.size()) +
                        " hex digits; a report is an even number of them, at least 2 (19 bytes are 38)"};
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const auto high = HexValue(hex[i]);
        const auto low = HexValue(hex[i + 1]);
        // The position is 1-based: a bad high digit is at i + 1, a bad low one at i + 2, so "0G"
        // reports position 2.
        if (!high || !low) {
            throw LineError{"\"report\" has a character that is not a hex digit at position " +
                            std::to_string(i + (high ? 2 : 1))};
        }
        // The high digit fills the upper nibble: "3F" gives 3 << 4 | 15 = 0x3F.
        bytes.push_back(static_cast<std::uint8_t>(*high << 4 | *low));
    }
    return bytes;
}

FeatureExchange ParseExchange(const nlohmann::json& object) {
    FeatureExchange exchange;
    const auto& time = Member(object, "t_ms");
    // An integer or a fraction is accepted; get<double> converts an integer such as 12 to 12.0.
    if (!time.is_number() || time.get<double>() < 0) throw LineError{"\"t_ms\" is not a number of 0 or more"};
    exchange.timeMs = time.get<double>();
    const auto& direction = Member(object, "dir");
    // Comparing the json value with a string is false for any non-string value, which then falls
    // through to the error.
    if (direction == "set") {
        exchange.direction = FeatureDirection::Set;
    } else if (direction == "get") {
        exchange.direction = FeatureDirection::Get;
    } else {
        throw LineError{"\"dir\" is neither \"set\" nor \"get\""};
    }
    // Members are checked in the order t_ms, dir, report, ok, so the first fault in that order is
    // the one reported.
    exchange.report = ParseReport(Member(object, "report"));
    const auto& ok = Member(object, "ok");
    if (!ok.is_boolean()) throw LineError{"\"ok\" is not true or false"};
    exchange.ok = ok.get<bool>();
    return exchange;
}

void CheckHeader(const nlohmann::json& object) {
    // at cannot fail here, because ParseRecording calls this only when the key is present. A float
    // such as 1.0 is not an integer and is refused; dump shows the value as it was given.
    const auto& version = object.at(kHeaderKey);
    if (!version.is_number_integer() || version.get<std::int64_t>() != kRecordingVersion) {
        throw LineError{"a recording of version " + version.dump() + "; this program reads version " +
                        std::to_string(kRecordingVersion)};
    }
}

}  // namespace

// Two digits a byte, high nibble first: 0x3F gives "3F".
std::string ToHex(std::span<const std::uint8_t> bytes) {
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const auto byte : bytes) {
        hex.push_back(kHexDigits[byte >> 4]);
        hex.push_back(kHexDigits[byte & 0x0F]);
    }
    return hex;
}

std::string_view DirectionName(FeatureDirection direction) {
    // Any value other than Set is named "get".
    return direction == FeatureDirection::Set ? "set" : "get";
}

std::string FormatRecordingHeader() {
    // Yields {"zrflash_recording":1} with the current version.
    return std::string("{\"") + std::string(kHeaderKey) + "\":" + std::to_string(kRecordingVersion) + "}";
}

// Hand-built, so members keep this order; the hex digits and the two direction names need no
// escaping.
std::string FormatExchange(const FeatureExchange& exchange) {
    // Members in the order a reader expects them; nlohmann's own objects would sort them.
    return "{\"t_ms\":" + nlohmann::json(exchange.timeMs).dump() + ",\"dir\":\"" +
           std::string(DirectionName(exchange.direction)) + "\",\"report\":\"" + ToHex(exchange.report) +
           "\",\"ok\":" + (exchange.ok ? "true" : "false") + "}";
}

ParsedRecording ParseRecording(std::string_view contents) {
    ParsedRecording parsed;
    // Counts blank lines as well, so the number in an error matches the line in the file.
    std::size_t lineNumber = 0;
    bool seenContent = false;
    while (!contents.empty()) {
        const auto end = contents.find('\n');
        auto line = contents.substr(0, end);
        // When there is no final newline, end is npos: substr takes the rest and the whole of it
        // is removed, so the last line is still read.
        contents.remove_prefix(end == std::string_view::npos ? contents.size() : end + 1);
        ++lineNumber;
        // Dropping a trailing CR lets CR LF files read like LF files.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // A line of only spaces or tabs is skipped without setting seenContent, so a header may
        // follow blank lines.
        if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
        try {
            nlohmann::json object;
            try {
                // A parse failure is turned into a LineError, so one catch below handles every
                // refusal.
                object = nlohmann::json::parse(line);
            } catch (const nlohmann::json::exception& error) {
                throw LineError{"not JSON (" + JsonReason(error.what()) + ")"};
            }
            if (!object.is_object()) throw LineError{"not a JSON object"};
            if (object.contains(kHeaderKey)) {
                // seenContent becomes true after a header too, so a second header is refused as
                // well.
                if (seenContent) throw LineError{"a header after the first line"};
                CheckHeader(object);
            } else {
                parsed.exchanges.push_back(ParseExchange(object));
            }
            seenContent = true;
        } catch (const LineError& error) {
            // All or nothing: the exchanges read so far are dropped, leaving only the error.
            parsed.exchanges.clear();
            parsed.error = "line " + std::to_string(lineNumber) + ": " + error.reason;
            return parsed;
        }
    }
    return parsed;
}

}  // namespace zrflash::record
