// zrflash-cli --record: what an instrument answered, written so that a replay can answer the same.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "CliHarness.h"
#include "cli/ExitCodes.h"
#include "record/FeatureRecording.h"
#include "sim/ReplayDevice.h"

namespace zrflash::cli::testing {
namespace {

// Each test gets a temporary path keyed by the process id. The path is removed before and after
// the test, so a leftover file cannot change what "new file only" sees.
class CliRecord : public ::testing::Test {
protected:
    void SetUp() override {
        file = std::filesystem::temp_directory_path() / ("zrflash-cli-record-" + std::to_string(::getpid()) + ".jsonl");
        std::filesystem::remove(file);
    }
    void TearDown() override { std::filesystem::remove(file); }
    // Reads the whole file as bytes; a missing file yields an empty string.
    std::string Contents() const {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path file;
};

TEST_F(CliRecord, ARecordedRunReplaysAndAChangedByteStopsTheReplayThere) {
    CliHarness recorded;
    const auto instrument = recorded.Plug(sim::InstrumentBuilder().Model12().Version("C1.29"));
    ASSERT_EQ(recorded.Run({"--record", file.string(), "checksum"}), exit_code::kDone) << recorded.Err();
    const auto recording = record::ParseRecording(Contents());
    ASSERT_TRUE(recording.Ok()) << recording.error;
    // The recording holds one exchange for each set-feature and get-feature call the simulated
    // instrument received.
    EXPECT_EQ(recording.exchanges.size(),
              static_cast<std::size_t>(instrument->SetFeatureCount() + instrument->GetFeatureCount()));

    // The same command against the recording says the same.
    CliHarness replayed;
    // The replay carries the recorded identity and is plugged as a device, not an instrument, so
    // it answers from the exchanges alone.
    auto replay = std::make_shared<sim::ReplayDevice>(instrument->Identity(), recording.exchanges);
    replayed.devices.push_back(replay);
    ASSERT_EQ(replayed.Run({"checksum"}), exit_code::kDone) << replayed.Err();
    EXPECT_EQ(replayed.Out(), recorded.Out());
    // Complete holds only if the run used up every recorded exchange; otherwise the divergence
    // text explains where it stopped.
    EXPECT_TRUE(replay->Complete()) << replay->Divergence().value_or("");

    // One byte of one request changed: the replay stops at that exchange, showing both.
    auto changed = recording.exchanges;
    std::size_t at = 0;
    // The search starts at index 40, so 0 can only mean no Set exchange was found, which the
    // assertion below catches.
    for (std::size_t i = 40; i < changed.size(); ++i) {
        if (changed[i].direction == record::FeatureDirection::Set) {
            at = i;
            break;
        }
    }
    ASSERT_NE(at, 0u);
    changed[at].report[5] ^= 0x01;
    CliHarness diverging;
    auto divergingReplay = std::make_shared<sim::ReplayDevice>(instrument->Identity(), changed);
    diverging.devices.push_back(divergingReplay);
    EXPECT_NE(diverging.Run({"checksum"}), exit_code::kDone);
    ASSERT_TRUE(divergingReplay->Divergence().has_value());
    // Exchanges are counted from one in the message, so index 40 would be reported as "exchange 41
    // of".
    EXPECT_NE(divergingReplay->Divergence()->find("exchange " + std::to_string(at + 1) + " of"), std::string::npos)
        << *divergingReplay->Divergence();
}

TEST_F(CliRecord, RecordsOneInstrumentIntoANewFileOnly) {
    CliHarness cli;
    cli.Plug(sim::InstrumentBuilder());
    // Both of these commands are refused with a usage error, and neither creates the file.
    EXPECT_EQ(cli.Run({"--record", file.string(), "list"}), exit_code::kUsage);
    EXPECT_EQ(cli.Run({"--record", file.string(), "update", "--all", "--yes"}), exit_code::kUsage);
    EXPECT_FALSE(std::filesystem::exists(file));
    std::ofstream(file) << "an owner's notes\n";
    // The file already exists, so the run fails and the file's contents are left as they were.
    EXPECT_EQ(cli.Run({"--record", file.string(), "info"}), exit_code::kFailed);
    EXPECT_EQ(Contents(), "an owner's notes\n");
}

}  // namespace
}  // namespace zrflash::cli::testing
