// The simulated instruments of --simulate.
#include "cli/SimulationSettings.h"

#include <charconv>

#include "sim/InstrumentBuilder.h"

namespace zrflash::cli {
namespace {

// The limits for count and latency, and the exact length a version must have.
constexpr int kMostInstruments = 64;
constexpr int kLongestLatencyMs = 1000;
constexpr std::size_t kVersionLength = 5;

// The whole text must be a number in the given base; "0x"/"0X" is dropped only for base 16, and an
// empty remainder is refused, e.g. "12a" gives nothing and "0x88" in base 16 gives 136.
std::optional<int> Number(std::string_view text, int base = 10) {
    if (base == 16 && (text.starts_with("0x") || text.starts_with("0X"))) text.remove_prefix(2);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

}  // namespace

// Words are taken in order, so a later key overrides an earlier one; the first bad word returns
// its message and the rest are not looked at.
std::variant<SimulationSettings, std::string> ParseSimulationSettings(const std::vector<std::string>& words) {
    SimulationSettings settings;
    for (const std::string& word : words) {
        if (word.empty()) continue;  // --simulate alone
        // Splits at the first '=', so "model=12" gives key "model" and value "12", and a value may
        // itself contain '='.
        const auto equals = word.find('=');
        if (equals == std::string::npos) return "--simulate takes key=value words, not \"" + word + "\"";
        const std::string key = word.substr(0, equals);
        const std::string value = word.substr(equals + 1);
        if (key == "model") {
            if (value != "12" && value != "14") return "model must be 12 or 14, not \"" + value + "\"";
            settings.model = value == "12" ? 12 : 14;
        } else if (key == "version") {
            // Only the length is checked: "C1.28" passes, and so would any other five characters.
            if (value.size() != kVersionLength) return "version must have five characters, like C1.28";
            settings.version = value;
        } else if (key == "flag") {
            // The prefix alone picks the base: "0x88" is read as 136, while "88" is read as
            // decimal 88.
            const bool hex = value.starts_with("0x") || value.starts_with("0X");
            const auto number = Number(value, hex ? 16 : 10);
            if (!number || *number < 0 || *number > 0xFF) return "flag must be a byte, like 1 or 0x88";
            settings.firmwareState = static_cast<std::uint8_t>(*number);
        } else if (key == "count") {
            const auto number = Number(value);
            if (!number || *number < 1 || *number > kMostInstruments) {
                return "count must be between 1 and " + std::to_string(kMostInstruments);
            }
            settings.count = *number;
        } else if (key == "latency") {
            const auto number = Number(value);
            if (!number || *number < 0 || *number > kLongestLatencyMs) {
                return "latency must be between 0 and " + std::to_string(kLongestLatencyMs) + " ms";
            }
            settings.latencyMs = *number;
        } else {
            return "--simulate knows model, version, flag, count and latency, not \"" + key + "\"";
        }
    }
    return settings;
}

// Each instrument gets a fresh builder, so nothing one build sets carries over to the next; the
// order of the vector matches the identification bytes.
std::vector<std::shared_ptr<sim::SimInstrument>> BuildSimulatedInstruments(const SimulationSettings& settings) {
    std::vector<std::shared_ptr<sim::SimInstrument>> instruments;
    for (int index = 0; index < settings.count; ++index) {
        sim::InstrumentBuilder builder;
        if (settings.model == 14) {
            builder.Model14();
        } else {
            builder.Model12();
        }
        if (!settings.version.empty()) builder.Version(settings.version);
        builder.FirmwareState(settings.firmwareState);
        builder.LatencyMilliseconds(settings.latencyMs);
        // The last byte of the identification (space 29, 0x1D0).
        builder.Ident(29, 0x01D0, static_cast<std::uint8_t>(index + 1));
        instruments.push_back(builder.Build());
    }
    return instruments;
}

}  // namespace zrflash::cli
