// Putting a settings backup back into the instrument through the program's own memory access:
// which cells are written, which never are, and what happens when the instrument does not answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "protocol/AddressMap.h"
#include "tests/update/UpdateSession.h"
#include "update/BackupFile.h"
#include "update/SettingsRestore.h"

namespace zrflash::test {
namespace {

using update::CellWrite;
using update::RestorePhase;
using update::SettingsImage;

constexpr std::uint8_t kWriteCommand = 20;
constexpr std::uint8_t kReadCommand = 21;

SettingsImage MemoryOf(const sim::SimInstrument& instrument) {
    SettingsImage memory{};
    std::copy(instrument.Memory().begin(), instrument.Memory().end(), memory.begin());
    return memory;
}

// The instrument's current settings with some cells changed: a backup that differs there.
SettingsImage BackupDiffering(const sim::SimInstrument& instrument, const std::vector<std::uint16_t>& addresses) {
    SettingsImage backup = MemoryOf(instrument);
    for (auto address : addresses) backup[address] = static_cast<std::uint8_t>(~backup[address]);
    return backup;
}

std::vector<std::uint16_t> WrittenAddresses(const sim::SimInstrument& instrument) {
    std::vector<std::uint16_t> addresses;
    for (const auto& request : Requests(instrument, kWriteCommand)) {
        addresses.push_back(static_cast<std::uint16_t>(request[1] << 8 | request[2]));
    }
    return addresses;
}

std::vector<std::uint16_t> ChangedAddresses(const update::RestoreResult& result) {
    std::vector<std::uint16_t> addresses;
    for (const auto& change : result.changes) addresses.push_back(change.address);
    return addresses;
}

// A program with a model 12 polled and ready; the restore goes through the program's own memory
// access, as the command-line restore will.
class Restore : public testing::Test {
protected:
    Restore() : session(sim::InstrumentBuilder().Model12()), instrument(*session.instrument) {
        instrument.ClearTrace();
    }

    update::RestoreResult Run(const SettingsImage& backup, bool dryRun = false,
                              const update::RestoreProgress& progress = {}) {
        return update::SettingsRestore(session.program.Form().Memory).Run(backup, dryRun, progress);
    }

    UpdateSession session;
    sim::SimInstrument& instrument;
};

TEST_F(Restore, WritesOnlyTheCellsThatDifferAndReportsEach) {
    const std::vector<std::uint16_t> differing = {0x000, 0x123, 0x33F, 0x346, 0x3FE, 0x7FF};
    const SettingsImage before = MemoryOf(instrument);
    const SettingsImage backup = BackupDiffering(instrument, differing);
    std::vector<std::pair<RestorePhase, std::size_t>> progress;
    std::size_t readingTotal = 0;
    std::size_t writingTotal = 0;

    const auto result = Run(backup, false, [&](RestorePhase phase, std::size_t done, std::size_t total) {
        progress.emplace_back(phase, done);
        (phase == RestorePhase::Reading ? readingTotal : writingTotal) = total;
    });

    EXPECT_EQ(MemoryOf(instrument), backup);
    EXPECT_EQ(WrittenAddresses(instrument), differing);
    EXPECT_FALSE(result.unreadableCell);
    EXPECT_TRUE(result.protectedCells.empty());
    ASSERT_EQ(ChangedAddresses(result), differing);
    for (const auto& change : result.changes) {
        SCOPED_TRACE(change.address);
        EXPECT_EQ(change.current, before[change.address]);
        EXPECT_EQ(change.backup, backup[change.address]);
        EXPECT_EQ(change.readBack, backup[change.address]);
        EXPECT_EQ(change.outcome, CellWrite::Written);
    }
    EXPECT_TRUE(result.Complete());
    // Every cell read once before the writes, and each written cell once more after its write.
    EXPECT_EQ(Requests(instrument, kReadCommand).size(), 2048u + differing.size());

    EXPECT_EQ(readingTotal, 2048u);
    EXPECT_EQ(writingTotal, differing.size());
    ASSERT_EQ(progress.size(), 2049u + differing.size() + 1);
    for (std::size_t i = 0; i <= 2048; ++i) ASSERT_EQ(progress[i], std::pair(RestorePhase::Reading, i));
    for (std::size_t i = 0; i <= differing.size(); ++i) {
        EXPECT_EQ(progress[2049 + i], std::pair(RestorePhase::Writing, i));
    }
}

TEST_F(Restore, ABackupEqualToTheInstrumentWritesNothing) {
    const auto result = Run(MemoryOf(instrument));

    EXPECT_TRUE(Requests(instrument, kWriteCommand).empty());
    EXPECT_TRUE(result.changes.empty());
    EXPECT_TRUE(result.protectedCells.empty());
    EXPECT_TRUE(result.Complete());
}

// The firmware state and the version text describe the firmware the instrument runs now; the
// cells around them are settings like any other.
TEST_F(Restore, TheFirmwareCellsAreNeverWrittenEvenWhenTheyDiffer) {
    using namespace protocol::address;
    const std::vector<std::uint16_t> firmwareCells = {0x340, 0x341, 0x342, 0x343, 0x344, 0x345, kFirmwareState};
    const std::vector<std::uint16_t> settingsCells = {0x33F, 0x346, 0x3FE, 0x400};
    std::vector<std::uint16_t> all = firmwareCells;
    all.insert(all.end(), settingsCells.begin(), settingsCells.end());
    std::sort(all.begin(), all.end());
    const SettingsImage before = MemoryOf(instrument);
    const SettingsImage backup = BackupDiffering(instrument, all);

    for (bool dryRun : {false, true}) {
        SCOPED_TRACE(dryRun ? "dry run" : "restore");
        const auto result = Run(backup, dryRun);

        std::vector<std::uint16_t> skipped;
        for (const auto& cell : result.protectedCells) {
            skipped.push_back(cell.address);
            EXPECT_EQ(cell.current, before[cell.address]);
            EXPECT_EQ(cell.backup, backup[cell.address]);
        }
        EXPECT_EQ(skipped, firmwareCells);
        for (auto address : firmwareCells) EXPECT_EQ(instrument.MemoryByte(address), before[address]) << address;
        const auto written = WrittenAddresses(instrument);
        for (auto address : written) EXPECT_FALSE(update::IsProtectedCell(address)) << address;
    }
    EXPECT_EQ(WrittenAddresses(instrument), settingsCells);
}

TEST_F(Restore, ADryRunReportsTheDifferencesAndWritesNothing) {
    const std::vector<std::uint16_t> differing = {0x010, 0x3B3, 0x3FF, 0x500};
    const SettingsImage before = MemoryOf(instrument);
    const SettingsImage backup = BackupDiffering(instrument, differing);

    const auto result = Run(backup, true);

    EXPECT_TRUE(Requests(instrument, kWriteCommand).empty());
    EXPECT_EQ(MemoryOf(instrument), before);
    EXPECT_EQ(ChangedAddresses(result), (std::vector<std::uint16_t>{0x010, 0x3B3, 0x500}));
    for (const auto& change : result.changes) EXPECT_EQ(change.outcome, CellWrite::NotWritten);
    ASSERT_EQ(result.protectedCells.size(), 1u);
    EXPECT_EQ(result.protectedCells[0].address, 0x3FF);
    EXPECT_FALSE(result.Complete());
}

struct WriteFaultCase {
    const char* name;
    // Scripted as the writing starts; gets the instrument's next exchange number.
    std::function<void(sim::InstrumentFaults&, int nextExchange)> fault;
    std::vector<CellWrite> outcomes;  // of the three differing cells
};

// Three cells differ. A write the instrument does not take, or a read back that does not come,
// stops the writing: the connection is failing. A value read back wrong is that cell's own.
TEST_F(Restore, AFailingWriteIsReportedAndStopsTheWriting) {
    const WriteFaultCase cases[] = {
        {"every echo of the first write wrong",
         [](auto& f, int) { f.CorruptEcho(3, 4, kWriteCommand); },
         {CellWrite::WriteFailed, CellWrite::NotWritten, CellWrite::NotWritten}},
        {"one echo wrong, the repeated write verified",
         [](auto& f, int) { f.CorruptEcho(3, 1, kWriteCommand); },
         {CellWrite::Written, CellWrite::Written, CellWrite::Written}},
        {"the first cell reads back another value",
         [](auto& f, int) { f.CorruptEcho(1, 1, kReadCommand); },
         {CellWrite::ReadBackDiffers, CellWrite::Written, CellWrite::Written}},
        {"the first read back busy twice over",
         [](auto& f, int) { f.BusyAnswers(kReadCommand, 10, 2); },
         {CellWrite::ReadBackFailed, CellWrite::NotWritten, CellWrite::NotWritten}},
        // A write takes two exchanges and its read back three: the second write is the sixth.
        {"pulled out at the second write",
         [](auto& f, int next) { f.UnplugAt(next + 5); },
         {CellWrite::Written, CellWrite::WriteFailed, CellWrite::NotWritten}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateSession session(sim::InstrumentBuilder().Model12());
        auto& instrument = *session.instrument;
        const std::vector<std::uint16_t> differing = {0x100, 0x200, 0x300};
        const SettingsImage backup = BackupDiffering(instrument, differing);
        const SettingsImage before = MemoryOf(instrument);
        instrument.ClearTrace();

        const auto result = update::SettingsRestore(session.program.Form().Memory)
                                .Run(backup, false, [&](RestorePhase phase, std::size_t done, std::size_t) {
                                    if (phase == RestorePhase::Writing && done == 0) {
                                        c.fault(instrument.Faults(), instrument.ExchangeCount() + 1);
                                    }
                                });

        ASSERT_EQ(ChangedAddresses(result), differing);
        std::vector<CellWrite> outcomes;
        for (const auto& change : result.changes) outcomes.push_back(change.outcome);
        EXPECT_EQ(outcomes, c.outcomes);
        EXPECT_EQ(result.Complete(), c.outcomes == std::vector<CellWrite>(3, CellWrite::Written));
        if (c.outcomes[0] == CellWrite::ReadBackDiffers) {
            EXPECT_EQ(result.changes[0].readBack, static_cast<std::uint8_t>(~backup[0x100]));
        }
        // Nothing is sent for a cell after the writing stopped; a cell written holds the backup's value.
        const auto written = WrittenAddresses(instrument);
        for (std::size_t i = 0; i < differing.size(); ++i) {
            const auto address = differing[i];
            if (c.outcomes[i] == CellWrite::NotWritten) {
                EXPECT_EQ(std::count(written.begin(), written.end(), address), 0) << i;
                EXPECT_EQ(instrument.MemoryByte(address), before[address]) << i;
            }
            if (c.outcomes[i] == CellWrite::Written) {
                EXPECT_EQ(instrument.MemoryByte(address), backup[address]) << i;
            }
        }
    }
}

struct ReadFaultCase {
    const char* name;
    // Scripted before the restore; gets the instrument's next exchange number. A clean read takes
    // three exchanges; one that meets busy answers gives up after four.
    std::function<void(sim::InstrumentFaults&, int nextExchange)> fault;
    std::optional<std::uint16_t> unreadable;
};

// A cell whose current value is unknown may or may not differ: nothing is written then.
TEST_F(Restore, ACellThatCannotBeReadStopsEverythingBeforeTheFirstWrite) {
    const ReadFaultCase cases[] = {
        {"cell 0x100 busy twice over", [](auto& f, int next) { f.BusyStorm(next + 0x300, next + 0x300 + 10); }, 0x100},
        {"the last cell busy twice over",
         [](auto& f, int next) { f.BusyStorm(next + 3 * 0x7FF, next + 3 * 0x7FF + 10); }, 0x7FF},
        {"pulled out at the first read", [](auto& f, int next) { f.UnplugAt(next); }, 0x000},
        {"pulled out midway", [](auto& f, int next) { f.UnplugAt(next + 3 * 0x400 + 1); }, 0x400},
        // The first read of the cell meets three busy answers, the second try answers.
        {"cell 0x100 busy once", [](auto& f, int next) { f.BusyStorm(next + 0x300, next + 0x300 + 4); }, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateSession session(sim::InstrumentBuilder().Model12());
        auto& instrument = *session.instrument;
        const SettingsImage before = MemoryOf(instrument);
        const SettingsImage backup = BackupDiffering(instrument, {0x000, 0x7FE});
        instrument.ClearTrace();
        c.fault(instrument.Faults(), instrument.ExchangeCount() + 1);

        const auto result = update::SettingsRestore(session.program.Form().Memory).Run(backup, false);

        EXPECT_EQ(result.unreadableCell, c.unreadable);
        if (c.unreadable) {
            EXPECT_TRUE(Requests(instrument, kWriteCommand).empty());
            EXPECT_EQ(MemoryOf(instrument), before);
            EXPECT_TRUE(result.changes.empty());
            EXPECT_FALSE(result.Complete());
            // Reading stopped at that cell.
            const auto reads = Requests(instrument, kReadCommand);
            if (!reads.empty()) {
                EXPECT_EQ(reads.back()[1] << 8 | reads.back()[2], *c.unreadable);
            }
        } else {
            EXPECT_EQ(MemoryOf(instrument), backup);
            EXPECT_TRUE(result.Complete());
        }
    }
}

// The user's way: a backup taken by the update, the update run, settings changed afterwards, and
// the backup file read back and restored. The new firmware's version text stays.
TEST(RestoreFromBackupFile, TheFileTheUpdateSavedPutsTheSettingsBack) {
    UpdateSession session(sim::InstrumentBuilder().Model12().MemoryByte(0x3B3, 1).MemoryByte(0x100, 0x5A));
    auto& instrument = *session.instrument;
    const SettingsImage beforeUpdate = MemoryOf(instrument);
    const std::u16string identification = session.program.Form().Instrument.DeviceIdent;

    ASSERT_TRUE(session.ClickUpdate());
    const auto& files = session.program.system.Machine().files;
    ASSERT_EQ(files.size(), 1u);
    const auto [path, contents] = *files.begin();
    ASSERT_TRUE(session.RunUntilFinished());
    ASSERT_TRUE(session.LogHas(kSuccessLine));

    const auto parsed = update::ParseBackupFile(contents);
    ASSERT_TRUE(parsed.settings) << parsed.error.message;
    EXPECT_EQ(*parsed.settings, beforeUpdate);
    EXPECT_EQ(update::IdentificationInBackupName(path), identification.substr(0, update::kIdentificationLength));

    const SettingsImage afterUpdate = MemoryOf(instrument);
    ASSERT_NE(afterUpdate[protocol::address::kVersionText + 3], beforeUpdate[protocol::address::kVersionText + 3]);
    instrument.SetMemoryByte(0x3B3, 0);
    instrument.SetMemoryByte(0x100, 0xA5);
    instrument.SetMemoryByte(0x7FF, static_cast<std::uint8_t>(~beforeUpdate[0x7FF]));

    const auto result = update::SettingsRestore(session.program.Form().Memory).Run(*parsed.settings, false);

    EXPECT_TRUE(result.Complete());
    std::set<std::uint16_t> restored;
    for (const auto& change : result.changes) restored.insert(change.address);
    EXPECT_EQ(restored, (std::set<std::uint16_t>{0x100, 0x3B3, 0x7FF}));
    for (std::uint16_t address = 0; address < 2048; ++address) {
        const auto expected = update::IsProtectedCell(address) ? afterUpdate[address] : beforeUpdate[address];
        ASSERT_EQ(instrument.MemoryByte(address), expected) << address;
    }
    for (const auto& cell : result.protectedCells) {
        EXPECT_TRUE(update::IsProtectedCell(cell.address));
        EXPECT_EQ(cell.backup, beforeUpdate[cell.address]);
    }
    EXPECT_FALSE(result.protectedCells.empty());
}

}  // namespace
}  // namespace zrflash::test
