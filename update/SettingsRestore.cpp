// Puts a settings backup back into the instrument: reads its settings memory, and writes only the
// cells that differ from the backup, each verified.
#include "update/SettingsRestore.h"

#include <algorithm>

#include "protocol/AddressMap.h"

namespace zrflash::update {
namespace {

std::uint16_t CellAddress(std::size_t index) {
    return static_cast<std::uint16_t>(protocol::address::kSettingsFirst + index);
}

void Report(const RestoreProgress& progress, RestorePhase phase, std::size_t done, std::size_t total) {
    if (progress) progress(phase, done, total);
}

}  // namespace

bool IsProtectedCell(std::uint16_t address) {
    using namespace protocol::address;
    return address == kFirmwareState || (address >= kVersionText && address <= kVersionTextEnd);
}

bool RestoreResult::Complete() const {
    return !unreadableCell && std::all_of(changes.begin(), changes.end(),
                                          [](const CellChange& c) { return c.outcome == CellWrite::Written; });
}

// As for the backup: a read that failed after the transaction's own retries is tried once more.
bool SettingsRestore::ReadCell(std::uint16_t address, std::uint8_t& value) {
    return memory_.ReadByte(address, value) || memory_.ReadByte(address, value);
}

RestoreResult SettingsRestore::Run(const SettingsImage& backup, bool dryRun, const RestoreProgress& progress) {
    RestoreResult result;
    SettingsImage current{};
    Report(progress, RestorePhase::Reading, 0, current.size());
    for (std::size_t i = 0; i < current.size(); ++i) {
        if (!ReadCell(CellAddress(i), current[i])) {
            result.unreadableCell = CellAddress(i);
            return result;
        }
        Report(progress, RestorePhase::Reading, i + 1, current.size());
    }

    for (std::size_t i = 0; i < current.size(); ++i) {
        if (current[i] == backup[i]) continue;
        const std::uint16_t address = CellAddress(i);
        if (IsProtectedCell(address)) {
            result.protectedCells.push_back({address, current[i], backup[i]});
        } else {
            result.changes.push_back({address, current[i], backup[i]});
        }
    }
    if (!dryRun) WriteChanges(result.changes, progress);
    return result;
}

void SettingsRestore::WriteChanges(std::vector<CellChange>& changes, const RestoreProgress& progress) {
    Report(progress, RestorePhase::Writing, 0, changes.size());
    for (std::size_t i = 0; i < changes.size(); ++i) {
        CellChange& change = changes[i];
        if (!memory_.WriteByte(change.address, change.backup)) {
            change.outcome = CellWrite::WriteFailed;
            return;
        }
        // The echo shows the instrument took the command, not that the cell kept the value.
        if (!ReadCell(change.address, change.readBack)) {
            change.outcome = CellWrite::ReadBackFailed;
            return;
        }
        change.outcome = change.readBack == change.backup ? CellWrite::Written : CellWrite::ReadBackDiffers;
        Report(progress, RestorePhase::Writing, i + 1, changes.size());
    }
}

}  // namespace zrflash::update
