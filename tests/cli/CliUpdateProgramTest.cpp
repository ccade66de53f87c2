// zrflash-cli's update: the window's whole update run from the command line, followed as JSON
// lines, and several instruments at once, each on its own.
#include <gtest/gtest.h>

#include <algorithm>

#include "CliHarness.h"
#include "cli/ExitCodes.h"
#include "protocol/AddressMap.h"
#include "update/FirmwareImages.h"
#include "update/ImagePieces.h"

namespace zrflash::cli::testing {
namespace {

namespace address = protocol::address;

bool FlashHoldsTheCarriedImage(const sim::SimInstrument& instrument, std::uint8_t model) {
    update::FirmwareImage sending{};
    update::RestoreAllPieces(*update::FirmwareImageOfModel(model), sending);
    return std::equal(sending.begin(), sending.begin() + update::UploadEnd, instrument.Flash().begin());
}

TEST(CliUpdate, RunsTheWindowsUpdateAndReportsEveryStepAsJson) {
    CliHarness cli;
    const auto instrument = cli.Plug(sim::InstrumentBuilder().Model12().Version("C1.28"));
    const std::string before = BackupTextOf(*instrument);
    ASSERT_EQ(cli.Run({"--json", "update", "--yes"}), exit_code::kDone) << cli.Err();

    const auto lines = cli.JsonLines();
    std::vector<std::string> log;
    std::set<std::string> phases;
    for (const auto& line : lines) {
        if (line.value("event", "") == "log") log.push_back(line.at("line"));
        if (line.value("event", "") == "progress") phases.insert(line.at("phase").get<std::string>());
    }
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "Пинцет ЖР-12 подключен");
    EXPECT_NE(std::find(log.begin(), log.end(), "Настройки прибора сохранены в"), log.end());
    EXPECT_EQ(log.back(), "Процесс завершен успешно !!");
    EXPECT_EQ(phases, (std::set<std::string>{"backup", "upload"}));

    const auto& result = lines.back();
    EXPECT_EQ(result.at("command"), "update");
    EXPECT_EQ(result.at("result"), "succeeded");
    EXPECT_EQ(result.at("firmware_version_before"), "C1.28");
    EXPECT_EQ(result.at("firmware_version_after"), "C1.31");
    EXPECT_EQ(result.at("needs_new_update"), false);

    EXPECT_TRUE(FlashHoldsTheCarriedImage(*instrument, 12));
    EXPECT_EQ(instrument->MemoryByte(address::kFirmwareState), address::kFirmwareValid);
    // The backup holds the memory from before the update, under the name the result gives.
    ASSERT_EQ(cli.Files().size(), 1u);
    EXPECT_EQ(cli.Files().begin()->second, before);
    EXPECT_TRUE(result.at("backup_file").get<std::string>().ends_with("_0905_131226.hex"));
}

TEST(CliUpdate, AsksFirstAndDoesNothingWithoutAYes) {
    for (const std::string answer : {"n\n", "", "maybe\n"}) {
        CliHarness cli;
        const auto instrument = cli.Plug(sim::InstrumentBuilder());
        EXPECT_EQ(cli.Run({"update"}, answer), exit_code::kFailed);
        EXPECT_NE(cli.Err().find("Update the firmware of ЖР-12"), std::string::npos) << cli.Err();
        EXPECT_NE(cli.Err().find("not confirmed"), std::string::npos);
        EXPECT_EQ(instrument->MemoryByte(address::kFirmwareState), address::kFirmwareValid);
        EXPECT_TRUE(cli.Files().empty());
    }
}

// Three instruments at once; the second is pulled out in the middle of its upload. The others
// finish, each with its own backup; the one pulled out is reported as needing a new update.
TEST(CliUpdateAll, OneInstrumentFailingMidUploadStopsNoOther) {
    CliHarness cli;
    for (std::uint8_t i = 1; i <= 3; ++i) cli.Plug(sim::InstrumentBuilder().Ident(29, 0x01D0, i));
    cli.instruments[1]->Faults().UnplugAt(12000);

    EXPECT_EQ(cli.Run({"--json", "update", "--all", "--yes"}), exit_code::kUpdateFailedMarked) << cli.Err();
    const auto lines = cli.JsonLines();
    const auto& results = lines.back().at("results");
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].at("result"), "succeeded");
    EXPECT_EQ(results[1].at("result"), "failed");
    EXPECT_EQ(results[1].at("needs_new_update"), true);
    EXPECT_EQ(results[2].at("result"), "succeeded");
    EXPECT_TRUE(FlashHoldsTheCarriedImage(*cli.instruments[0], 12));
    EXPECT_TRUE(FlashHoldsTheCarriedImage(*cli.instruments[2], 12));
    EXPECT_EQ(cli.instruments[1]->MemoryByte(address::kFirmwareState), address::kFirmwareUpdating);
    EXPECT_EQ(cli.Files().size(), 3u);
    // Every log line says which instrument it is about.
    for (const auto& line : lines) {
        if (line.contains("event")) {
            EXPECT_TRUE(line.at("device").get<std::string>().starts_with("/dev/hidraw"));
        }
    }
}

}  // namespace
}  // namespace zrflash::cli::testing
