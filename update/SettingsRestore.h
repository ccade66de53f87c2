// Puts a settings backup back into the instrument: reads its settings memory, and writes only the
// cells that differ from the backup, each verified.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "protocol/MemoryAccess.h"
#include "update/BackupFile.h"

namespace zrflash::update {

enum class RestorePhase {
    Reading,  // the instrument's current settings, every cell
    Writing,  // the cells that differ
};

// Called with done = 0 as each phase starts, then after every cell of it.
using RestoreProgress = std::function<void(RestorePhase phase, std::size_t done, std::size_t total)>;

enum class CellWrite {
    Written,          // written, echo verified, and read back as the backup's value
    WriteFailed,      // the write transaction failed after its retries; writing stopped there
    ReadBackFailed,   // written and echoed, but the cell could not be read back; writing stopped there
    ReadBackDiffers,  // written and echoed, but the instrument keeps another value (readBack)
    NotWritten,       // a dry run, or writing had stopped before this cell
};

struct CellChange {
    std::uint16_t address = 0;
    std::uint8_t current = 0;  // the instrument's value before the restore
    std::uint8_t backup = 0;   // the value the backup holds, and the one written
    CellWrite outcome = CellWrite::NotWritten;
    std::uint8_t readBack = 0;  // what the cell held after the write (Written, ReadBackDiffers)
};

// A cell that differs but is never written.
struct ProtectedCell {
    std::uint16_t address = 0;
    std::uint8_t current = 0;
    std::uint8_t backup = 0;
};

struct RestoreResult {
    // Set when a cell could not be read even on a second try: then the restore stopped reading
    // there and wrote nothing, and the lists below are empty.
    std::optional<std::uint16_t> unreadableCell;
    // The differing cells in address order, with what became of each.
    std::vector<CellChange> changes;
    // Differing cells that describe the firmware rather than the settings, left as they are.
    std::vector<ProtectedCell> protectedCells;

    // True when every differing cell now holds the backup's value; a dry run is complete only when
    // nothing differs.
    bool Complete() const;
};

// The firmware-state cell and the firmware's version text: they describe the firmware the
// instrument holds now, which a backup from before an update does not.
bool IsProtectedCell(std::uint16_t address);

class SettingsRestore {
public:
    explicit SettingsRestore(protocol::MemoryAccess& memory) : memory_(memory) {}

    // Reads all of the instrument's settings memory, then (unless dryRun) writes the cells that
    // differ from backup and are not protected, in address order, each with an echo-verified
    // write and a read back. A cell whose current value is unknown could be written needlessly
    // or left wrong unnoticed, so a failed read stops everything before the first write. A write
    // the instrument does not take, or a read back that fails, means the connection is failing:
    // the cells after it are left unwritten. A cell read back with another value is reported and
    // the rest are still written (the instrument may refuse that one value).
    RestoreResult Run(const SettingsImage& backup, bool dryRun, const RestoreProgress& progress = {});

private:
    bool ReadCell(std::uint16_t address, std::uint8_t& value);
    void WriteChanges(std::vector<CellChange>& changes, const RestoreProgress& progress);

    protocol::MemoryAccess& memory_;
};

}  // namespace zrflash::update
