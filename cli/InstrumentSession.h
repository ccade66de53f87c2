// One instrument in the command-line program: the window's own form, running on the console GUI
// over a bus narrowed to that instrument. Everything said to the instrument is said by the code
// the window uses: the poll, the options' boxes, the update button, the checksum button.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "app/TMForm.h"
#include "cli/ConsoleGui.h"
#include "cli/OneInterfaceHidSystem.h"
#include "platform/System.h"

namespace zrflash::cli {

// What a poll found out about an instrument.
struct InstrumentFacts {
    std::u16string path;
    std::uint8_t model = 0;
    std::u16string identification;   // 35 characters, as backup names begin
    std::u16string firmwareVersion;  // "C1.28"
    std::uint8_t firmwareState = 0;  // 1 valid, 0x88 being updated
    double batteryVolts = 0;
    bool batteryLow = false;
    bool autoSave = false;
    bool menuSwap = false;
    bool rcldSwap = false;

    bool FirmwareValid() const;
};

// How an update ended.
enum class UpdateResult {
    Succeeded,
    NotStarted,    // the instrument was not touched beyond the backup's reads
    FailedMarked,  // stopped with the firmware marked as being updated: a new update is needed
};

class InstrumentSession {
public:
    // hid is the session's own bus (one per thread); only the interface at path is seen.
    InstrumentSession(ConsoleGui& gui, platform::System& system, hid::HidSystem& hid, std::u16string path);
    ~InstrumentSession();
    InstrumentSession(const InstrumentSession&) = delete;
    InstrumentSession& operator=(const InstrumentSession&) = delete;

    // Waits for the program's first pass over the bus to take the instrument.
    bool Connect();
    // One tick of the window's poll, run now. True when it read the identification and version.
    bool Poll();
    // What the last poll read.
    InstrumentFacts Facts() const;

    // The update as the update button starts it, run to its end. progressPhase receives
    // "backup" or "upload" as the progress bar moves.
    UpdateResult Update();
    // Ticks or unticks an option box as a user would; false when the window would not let a
    // user change it.
    bool SetOption(const std::string& box, bool checked);
    // The checksum button; nothing when the read-out failed.
    std::optional<std::uint32_t> ReadChecksum();

    app::TMForm& Form() { return *form_; }
    ConsoleGui& Gui() { return gui_; }
    platform::System& System() { return system_; }
    const std::u16string& Path() const { return path_; }

private:
    ConsoleGui& gui_;
    platform::System& system_;
    std::u16string path_;
    OneInterfaceHidSystem hid_;
    std::unique_ptr<app::TMForm> form_;
};

}  // namespace zrflash::cli
