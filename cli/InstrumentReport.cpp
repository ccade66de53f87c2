// How the command-line program shows an instrument.
#include "cli/InstrumentReport.h"

#include <cstdio>

#include "platform/Utf.h"
#include "protocol/AddressMap.h"

namespace zrflash::cli {
namespace {

std::string OnOff(bool on) { return on ? "on" : "off"; }

// Two decimals, so 3.456 becomes "3.46"; snprintf never writes past the 32 bytes.
std::string Volts(double volts) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", volts);
    return text;
}

}  // namespace

std::string ModelName(std::uint8_t model) { return "ЖР-" + std::to_string(model); }

// Any other state is shown as two uppercase hex digits, so 5 becomes "0x05".
std::string FirmwareStateText(std::uint8_t state) {
    if (state == protocol::address::kFirmwareValid) return "valid";
    if (state == protocol::address::kFirmwareUpdating) return "being updated";
    char text[16];
    std::snprintf(text, sizeof text, "0x%02X", state);
    return text;
}

// The list command passes false and leaves the options out; info and options include them.
nlohmann::json FactsJson(const InstrumentFacts& facts, bool withOptions) {
    nlohmann::json object{
        {"path", platform::Utf16ToUtf8(facts.path)},
        {"model", facts.model},
        {"identification", platform::Utf16ToUtf8(facts.identification)},
        {"firmware_version", platform::Utf16ToUtf8(facts.firmwareVersion)},
        {"firmware_state", FirmwareStateText(facts.firmwareState)},
        {"battery_volts", facts.batteryVolts},
        {"battery_low", facts.batteryLow},
    };
    if (withOptions) {
        object["options"] = {
            {"auto_save", facts.autoSave}, {"menu_swap", facts.menuSwap}, {"rcld_swap", facts.rcldSwap}};
    }
    return object;
}

// Fields are separated by two spaces, and " (low)" is added after the volts when the battery is
// low.
std::string FactsLine(const InstrumentFacts& facts) {
    return platform::Utf16ToUtf8(facts.path) + "  " + ModelName(facts.model) + "  " +
           platform::Utf16ToUtf8(facts.identification) + "  " + platform::Utf16ToUtf8(facts.firmwareVersion) + "  " +
           FirmwareStateText(facts.firmwareState) + "  battery " + Volts(facts.batteryVolts) + " V" +
           (facts.batteryLow ? " (low)" : "");
}

// One option per line, ending with a newline so it can follow the facts line or stand alone.
std::string OptionsText(const InstrumentFacts& facts) {
    return "auto-save " + OnOff(facts.autoSave) + "\nmenu-swap " + OnOff(facts.menuSwap) + "\nrcld-swap " +
           OnOff(facts.rcldSwap) + " (shown only: the program does not change it)\n";
}

}  // namespace zrflash::cli
