// zrflash-cli's reading and setting commands against simulated instruments: what they print, what
// they write into the instrument, and their exit codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "CliHarness.h"
#include "cli/ExitCodes.h"
#include "protocol/AddressMap.h"

namespace zrflash::cli::testing {
namespace {

namespace address = protocol::address;

// The instruments are listed in the order they were plugged, at /dev/hidraw0 and /dev/hidraw1. The
// second is built with firmware state 0x88 and a raw battery value of 16000; the list reports
// these as "being updated" and a low battery of 1.0 V.
TEST(CliList, ShowsEveryInstrumentWithWhatItsPollRead) {
    CliHarness cli;
    cli.Plug(sim::InstrumentBuilder().Model12().Version("C1.28"));
    cli.Plug(sim::InstrumentBuilder().Model14().FirmwareState(0x88).BatteryRaw(16000).Ident(29, 0x01D0, 0x42));

    // --json list prints a single JSON line that holds every instrument.
    ASSERT_EQ(cli.Run({"--json", "list"}), exit_code::kDone) << cli.Err();
    const auto lines = cli.JsonLines();
    ASSERT_EQ(lines.size(), 1u);
    const auto& instruments = lines[0].at("instruments");
    ASSERT_EQ(instruments.size(), 2u);
    EXPECT_EQ(instruments[0].at("path"), "/dev/hidraw0");
    EXPECT_EQ(instruments[0].at("model"), 12);
    EXPECT_EQ(instruments[0].at("firmware_version"), "C1.28");
    EXPECT_EQ(instruments[0].at("firmware_state"), "valid");
    EXPECT_EQ(instruments[0].at("battery_low"), false);
    // The identification's length is checked, not its contents.
    EXPECT_EQ(instruments[0].at("identification").get<std::string>().size(), 35u);
    EXPECT_EQ(instruments[1].at("model"), 14);
    EXPECT_EQ(instruments[1].at("firmware_version"), "D1.13");
    EXPECT_EQ(instruments[1].at("firmware_state"), "being updated");
    EXPECT_EQ(instruments[1].at("battery_low"), true);
    EXPECT_DOUBLE_EQ(instruments[1].at("battery_volts").get<double>(), 1.0);
    EXPECT_TRUE(instruments[1].at("identification").get<std::string>().ends_with("42"));

    // The plain list shows the path, the model name and the state as columns separated by two
    // spaces.
    ASSERT_EQ(cli.Run({"list"}), exit_code::kDone);
    EXPECT_NE(cli.Out().find("/dev/hidraw1  ЖР-14  "), std::string::npos) << cli.Out();
    EXPECT_NE(cli.Out().find("being updated  battery 1.00 V (low)"), std::string::npos) << cli.Out();
}

// Which instrument a command goes to; anything ambiguous is refused with the candidates.
TEST(CliSelection, ChoosesOnlyWhatTheCommandLineSaysUnambiguously) {
    // Each case gives how many instruments to plug, the command line, the exit code, and text that
    // must appear in the output or the error.
    struct Case {
        int instruments;
        std::vector<std::string> arguments;
        int exitCode;
        std::string expected;  // in the output (done) or the error
    };
    // With no instrument, info and list both end with kNoInstrument. One instrument is chosen
    // without --device. With two, info needs --device, which takes a path, a full identification
    // or a prefix of one. A prefix matching both is a usage error; no match at all is
    // kNoInstrument.
    const std::vector<Case> cases = {
        {0, {"info"}, exit_code::kNoInstrument, "no instrument is attached"},
        {0, {"list"}, exit_code::kNoInstrument, "no instrument is attached"},
        {1, {"info"}, exit_code::kDone, "/dev/hidraw0"},
        {2, {"info"}, exit_code::kUsage, "several instruments are attached"},
        {2, {"info", "--device", "/dev/hidraw1"}, exit_code::kDone, "/dev/hidraw1"},
        {2, {"info", "--device", "c123456789abc0123456789abcdef103202"}, exit_code::kDone, "/dev/hidraw1"},
        {2, {"info", "--device", "C1234"}, exit_code::kUsage, "matches several instruments"},
        {2, {"info", "--device", "D"}, exit_code::kNoInstrument, "no instrument matches \"D\""},
        {2, {"info", "--device", "/dev/hidraw7"}, exit_code::kNoInstrument, "no instrument matches"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.back() + " with " + std::to_string(c.instruments));
        CliHarness cli;
        for (int i = 0; i < c.instruments; ++i) {
            // The last identification value, i + 1, is different for each instrument, so their
            // identifications differ.
            cli.Plug(sim::InstrumentBuilder().Ident(29, 0x01D0, static_cast<std::uint8_t>(i + 1)));
        }
        EXPECT_EQ(cli.Run(c.arguments), c.exitCode);
        // A command that succeeds is checked in the output; any other is checked in the error.
        const std::string said = c.exitCode == exit_code::kDone ? cli.Out() : cli.Err();
        EXPECT_NE(said.find(c.expected), std::string::npos) << said;
        if (c.exitCode == exit_code::kUsage) {
            // Both candidates are listed, the choice left to the user.
            EXPECT_NE(said.find("/dev/hidraw0"), std::string::npos);
            EXPECT_NE(said.find("/dev/hidraw1"), std::string::npos);
        }
    }
}

TEST(CliUsage, AWrongCommandLineEndsWithTwoAndTouchesNoInstrument) {
    // The cases are: no arguments, an unknown command, an option value not accepted, restore with
    // no file, --simulate keys that are unknown or out of range, and an unknown option. Each must
    // end with kUsage, print an error, and make no exchange with the plugged instrument.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"flash"},
        {"options", "--auto-save", "yes"},
        {"restore"},
        {"--simulate", "model=13", "list"},
        {"--simulate", "count=0", "list"},
        {"--simulate", "flag=0x100", "list"},
        {"--simulate", "colour=red", "list"},
        {"list", "--bogus"},
    };
    for (const auto& arguments : cases) {
        CliHarness cli;
        const auto instrument = cli.Plug(sim::InstrumentBuilder());
        SCOPED_TRACE(arguments.empty() ? "(nothing)" : arguments.front() + " " + arguments.back());
        EXPECT_EQ(cli.Run(arguments), exit_code::kUsage);
        EXPECT_FALSE(cli.Err().empty());
        EXPECT_EQ(instrument->ExchangeCount(), 0);
    }
}

TEST(CliHelp, ListsTheExitCodes) {
    CliHarness cli;
    EXPECT_EQ(cli.Run({"--help"}), exit_code::kDone);
    // The help must name each listed code beside its meaning.
    for (const char* code : {"0  done", "3  no instrument", "4  the backup", "5  the update failed"}) {
        EXPECT_NE(cli.Out().find(code), std::string::npos) << code;
    }
}

TEST(CliSimulate, ListsTheSimulatedInstrumentsAsAsked) {
    CliHarness cli;
    // count=3 gives three instruments that share the model, version and flag given, each with an
    // identification of its own.
    ASSERT_EQ(cli.Run({"--simulate", "model=14", "version=D1.10", "flag=0x88", "count=3", "--json", "list"}),
              exit_code::kDone)
        << cli.Err();
    const auto instruments = cli.JsonLines().at(0).at("instruments");
    ASSERT_EQ(instruments.size(), 3u);
    std::set<std::string> identifications;
    for (const auto& instrument : instruments) {
        EXPECT_EQ(instrument.at("model"), 14);
        EXPECT_EQ(instrument.at("firmware_version"), "D1.10");
        EXPECT_EQ(instrument.at("firmware_state"), "being updated");
        identifications.insert(instrument.at("identification").get<std::string>());
    }
    EXPECT_EQ(identifications.size(), 3u);
}

// Each options run writes only the options it names: the second run clears auto-save and leaves
// menu swap at 1.
TEST(CliOptions, SetsWhatTheWindowLetsAUserSetAndReadsItBack) {
    CliHarness cli;
    const auto instrument = cli.Plug(sim::InstrumentBuilder());
    ASSERT_EQ(cli.Run({"--json", "options", "--auto-save", "on", "--menu-swap", "on"}), exit_code::kDone) << cli.Err();
    EXPECT_EQ(instrument->MemoryByte(address::kAutoSaveOption), 1);
    EXPECT_EQ(instrument->MemoryByte(address::kMenuSwapOption), 1);
    const auto result = cli.JsonLines().back();
    EXPECT_EQ(result.at("options").at("auto_save"), true);
    EXPECT_EQ(result.at("options").at("menu_swap"), true);

    ASSERT_EQ(cli.Run({"options", "--auto-save", "off"}), exit_code::kDone);
    EXPECT_EQ(instrument->MemoryByte(address::kAutoSaveOption), 0);
    EXPECT_EQ(instrument->MemoryByte(address::kMenuSwapOption), 1);

    // The RCLD swap is shown, never changed: refused before anything is written.
    const auto rcld = instrument->MemoryByte(address::kRcldSwapOption);
    // A refused RCLD swap stops the whole command, so the auto-save asked for alongside it is not
    // written either.
    EXPECT_EQ(cli.Run({"options", "--rcld-swap", "on", "--auto-save", "on"}), exit_code::kUsage);
    EXPECT_NE(cli.Err().find("RCLD"), std::string::npos);
    EXPECT_EQ(instrument->MemoryByte(address::kRcldSwapOption), rcld);
    EXPECT_EQ(instrument->MemoryByte(address::kAutoSaveOption), 0);
    // Asking for what it already is, is no change.
    EXPECT_EQ(cli.Run({"options", "--rcld-swap", "off"}), exit_code::kDone);
}

TEST(CliChecksum, PrintsTheInstrumentsFirmwareChecksum) {
    CliHarness cli;
    const auto instrument = cli.Plug(sim::InstrumentBuilder());
    ASSERT_EQ(cli.Run({"--json", "checksum"}), exit_code::kDone) << cli.Err();
    EXPECT_EQ(cli.JsonLines().back().at("checksum").get<std::uint32_t>(), instrument->FirmwareChecksum());
}

// A second backup under the same name is saved under a name ending in "_2.hex", beside the first
// one, and never over it.
TEST(CliBackup, SavesBesideTheWindowsBackupsAndNeverOverwrites) {
    CliHarness cli;
    const auto instrument = cli.Plug(sim::InstrumentBuilder().MemoryByte(0x123, 0x5A));
    ASSERT_EQ(cli.Run({"--json", "backup"}), exit_code::kDone) << cli.Err();
    ASSERT_EQ(cli.Run({"--json", "backup"}), exit_code::kDone) << cli.Err();
    ASSERT_EQ(cli.Files().size(), 2u);
    const std::u16string folder = kDocuments + u"\\zr12_01\\";
    const std::string file = cli.JsonLines().back().at("file");
    EXPECT_TRUE(file.ends_with("_0905_131226_2.hex")) << file;
    for (const auto& [path, contents] : cli.Files()) {
        EXPECT_TRUE(path.starts_with(folder));
        EXPECT_EQ(contents, BackupTextOf(*instrument));
    }

    // --out names the file; one that exists is left as it is.
    const std::u16string taken = u"C:\\Users\\owner\\Documents\\mine.hex";
    ASSERT_EQ(cli.Run({"backup", "--out", "C:\\Users\\owner\\Documents\\mine.hex"}), exit_code::kDone) << cli.Err();
    EXPECT_EQ(cli.Files().at(taken), BackupTextOf(*instrument));
    instrument->SetMemoryByte(0x123, 0x00);
    EXPECT_EQ(cli.Run({"backup", "--out", "C:\\Users\\owner\\Documents\\mine.hex"}), exit_code::kBackupNotSaved);
    EXPECT_NE(cli.Err().find("never overwritten"), std::string::npos);
    EXPECT_EQ(cli.Files().at(taken).substr(0x12 * 34, 32).substr(6, 2), "5A");
}

// Each test gets a folder named after the process id, removed in TearDown. Write puts a file into
// it and returns the file's path.
class CliRestore : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() / ("zrflash-cli-restore-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        instrument = cli.Plug(sim::InstrumentBuilder());
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::string Write(const std::string& name, const std::string& contents) {
        const auto path = folder / name;
        std::ofstream(path, std::ios::binary) << contents;
        return path.string();
    }

    CliHarness cli;
    std::shared_ptr<sim::SimInstrument> instrument;
    std::filesystem::path folder;
};

// A file that is not a whole backup is refused with where it goes wrong, and nothing is written.
TEST_F(CliRestore, RefusesAnythingButAWholeBackupAndWritesNothing) {
    const std::string good = BackupTextOf(*instrument);
    std::string nonHex = good;
    nonHex[4 * 34 + 6] = 'G';
    std::string shortLine = good;
    shortLine.erase(2 * 34 + 5, 1);
    struct Case {
        std::string name;
        std::string contents;
        std::string expected;
    };
    // The binary case replaces the first six characters with an ELF header. The lines case keeps
    // 127 whole lines. The large case is one byte over 64 KiB, 65537 bytes.
    const std::vector<Case> cases = {
        {"empty", "", "empty"},
        {"binary",
         std::string("\x7F"
                     "ELF\x02\x01",
                     6) +
             good.substr(6),
         "binary"},
        {"lines", good.substr(0, 127 * 34), "this file has 127"},
        {"length", shortLine, "line 3"},
        {"hex", nonHex, "line 5, column 7"},
        {"large", std::string(64 * 1024 + 1, '0'), "65537 bytes"},
    };
    // The memory is copied once, before any case runs, so every case is compared against the
    // untouched memory.
    const auto memory = std::vector<std::uint8_t>(instrument->Memory().begin(), instrument->Memory().end());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cli.Run({"restore", Write(c.name + ".hex", c.contents)}), exit_code::kFailed);
        EXPECT_NE(cli.Err().find(c.expected), std::string::npos) << cli.Err();
        EXPECT_NE(cli.Err().find("nothing was written"), std::string::npos);
        EXPECT_TRUE(std::equal(memory.begin(), memory.end(), instrument->Memory().begin()));
    }
    // A file that does not exist also ends with kFailed.
    EXPECT_EQ(cli.Run({"restore", (folder / "missing.hex").string()}), exit_code::kFailed);
}

TEST_F(CliRestore, WritesOnlyTheSettingsThatDifferAndKeepsTheFirmwareCells) {
    std::string backup = BackupTextOf(*instrument);
    backup[(address::kAutoSaveOption / 16) * 34 + (address::kAutoSaveOption % 16) * 2 + 1] = '1';  // 0x3B3 := 1
    backup[(address::kFirmwareState / 16) * 34 + 30] = '8';                                        // 0x3FF := 0x81
    const std::string file = Write("settings.hex", backup);

    // A dry run writes nothing, so auto-save stays 0.
    ASSERT_EQ(cli.Run({"--json", "restore", file, "--dry-run"}), exit_code::kDone) << cli.Err();
    EXPECT_EQ(instrument->MemoryByte(address::kAutoSaveOption), 0);

    ASSERT_EQ(cli.Run({"--json", "restore", file}), exit_code::kDone) << cli.Err();
    const auto result = cli.JsonLines().back();
    // Only the differing setting is written. The firmware state is listed as protected and keeps
    // its value of 1.
    ASSERT_EQ(result.at("changes").size(), 1u);
    EXPECT_EQ(result.at("changes")[0].at("address"), address::kAutoSaveOption);
    EXPECT_EQ(result.at("changes")[0].at("result"), "written");
    EXPECT_EQ(result.at("protected")[0].at("address"), address::kFirmwareState);
    EXPECT_EQ(instrument->MemoryByte(address::kAutoSaveOption), 1);
    EXPECT_EQ(instrument->MemoryByte(address::kFirmwareState), 1);
}

TEST_F(CliRestore, ABackupNamedAfterAnotherInstrumentNeedsForce) {
    std::string backup = BackupTextOf(*instrument);
    backup[(address::kAutoSaveOption / 16) * 34 + (address::kAutoSaveOption % 16) * 2 + 1] = '1';
    // The file's name belongs to another instrument, so the restore is refused until --force is
    // given.
    const std::string file = Write("B0000000000000000000000000000000000C1.28_1200_010126.hex", backup);
    EXPECT_EQ(cli.Run({"restore", file}), exit_code::kFailed);
    EXPECT_NE(cli.Err().find("not of the one attached"), std::string::npos);
    EXPECT_EQ(instrument->MemoryByte(address::kAutoSaveOption), 0);
    EXPECT_EQ(cli.Run({"restore", file, "--force"}), exit_code::kDone) << cli.Err();
    EXPECT_EQ(instrument->MemoryByte(address::kAutoSaveOption), 1);
}

TEST_F(CliRestore, AFailedWriteIsListedAndEndsWithOne) {
    std::string backup = BackupTextOf(*instrument);
    backup[(address::kAutoSaveOption / 16) * 34 + (address::kAutoSaveOption % 16) * 2 + 1] = '1';
    const std::string file = Write("settings.hex", backup);
    // With echoes corrupted as set here, the written cell is reported as not holding the backup's
    // value, and the run ends with kFailed.
    instrument->Faults().CorruptEcho(3, 1000, 20);
    EXPECT_EQ(cli.Run({"restore", file}), exit_code::kFailed);
    EXPECT_NE(cli.Err().find("do not hold the backup's value: 0x3B3"), std::string::npos) << cli.Err();
}

}  // namespace
}  // namespace zrflash::cli::testing
