// What --version says.
#include "cli/VersionText.h"

#include "BuildInfo.h"
#include "update/FirmwareImages.h"

namespace zrflash::cli {
namespace {

constexpr const char* kStandInWarning = "stand-in firmware, not for real instruments";

}  // namespace

// Gives the program line, then one line for each carried image in CarriedImages order, with the
// model's firmware version and the image's sha256.
std::string VersionText() {
    std::string text = "zrflash-cli " + std::string(build::ProgramVersion) + "\n";
    for (const auto& image : build::CarriedImages) {
        // The model is narrowed to std::uint8_t because CarriedFirmwareVersion takes a
        // std::uint8_t.
        const auto model = static_cast<std::uint8_t>(image.model);
        text += "firmware for ЖР-" + std::to_string(image.model) + ": " +
                std::string(update::CarriedFirmwareVersion(model)) + "  sha256 " + std::string(image.sha256);
        if (image.standIn) text += "  " + std::string(kStandInWarning);
        text += "\n";
    }
    return text;
}

// The same facts as VersionText, as one object with a "firmware" array in CarriedImages order.
nlohmann::json VersionJson() {
    nlohmann::json images = nlohmann::json::array();
    for (const auto& image : build::CarriedImages) {
        images.push_back({{"model", image.model},
                          {"firmware_version", update::CarriedFirmwareVersion(static_cast<std::uint8_t>(image.model))},
                          {"sha256", image.sha256},
                          {"stand_in", image.standIn}});
    }
    return {{"program", "zrflash-cli"}, {"version", build::ProgramVersion}, {"firmware", images}};
}

}  // namespace zrflash::cli
