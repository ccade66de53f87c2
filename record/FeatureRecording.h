// The recording of the feature reports exchanged with an instrument: one JSON object per line, so
// an owner can attach what a real instrument answered to a bug report and the simulation can
// replay it.
//
// The first line is a header, {"zrflash_recording":1}; every further line is one exchange:
//   {"t_ms":12.5,"dir":"set","report":"0003FF88000000000000000000000000000014","ok":true}
// t_ms: milliseconds since the recording began (integer or fractional, never negative).
// dir: "set" for a SetFeature, "get" for a GetFeature.
// report: the report as hex, report ID byte first, two upper-case digits a byte (lower case is
//   read as well); 19 bytes for the instrument. For a get, the bytes the caller's buffer held
//   after the transfer, so its length is the length asked for.
// ok: whether the transfer succeeded.
// The header is optional when reading (a hand-cut excerpt still replays); a header of another
// version is refused. Other members of either object are ignored, blank lines are skipped and a
// line may end in CR LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zrflash::record {

inline constexpr int kRecordingVersion = 1;
// A feature report never exceeds this; longer hex in a file is refused rather than allocated.
inline constexpr std::size_t kMaxRecordedReportLength = 4096;

enum class FeatureDirection { Set, Get };

struct FeatureExchange {
    double timeMs = 0;
    FeatureDirection direction = FeatureDirection::Set;
    std::vector<std::uint8_t> report;
    bool ok = false;
    friend bool operator==(const FeatureExchange&, const FeatureExchange&) = default;
};

// A whole recording read back, or why not: error names the line ("line 4: ...").
struct ParsedRecording {
    std::vector<FeatureExchange> exchanges;
    std::string error;
    bool Ok() const { return error.empty(); }
};

// The header line and one exchange as one line, both without the line break.
std::string FormatRecordingHeader();
std::string FormatExchange(const FeatureExchange& exchange);
// The contents of a recording file; the exchanges up to a malformed line are not returned.
ParsedRecording ParseRecording(std::string_view contents);

// "0003FF...": two upper-case hex digits a byte.
std::string ToHex(std::span<const std::uint8_t> bytes);
std::string_view DirectionName(FeatureDirection direction);

}  // namespace zrflash::record
