// An instrument opened by the command-line program on the calling thread: its bus connection,
// loop, session, and what the window would show going to the reporter.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/InstrumentBus.h"
#include "cli/InstrumentSession.h"
#include "cli/Reporter.h"

namespace zrflash::cli {

// Wraps a thread's HID system, for --record: returns the system the sessions use instead.
using HidWrapper = std::function<std::unique_ptr<hid::HidSystem>(hid::HidSystem& inner, const std::u16string& path)>;

struct CliContext {
    InstrumentBus& bus;
    platform::System& system;
    Reporter& reporter;
    HidWrapper wrapHid;  // for the instrument a command is for; empty: the bus's own system
};

class OpenedInstrument {
public:
    // recorded: the instrument the command is for, whose exchanges --record writes (not the
    // others a choice among several had to ask).
    OpenedInstrument(CliContext& context, const std::u16string& path, bool recorded = false);
    ~OpenedInstrument();

    // Connects and polls once. False with the reason given to the reporter.
    bool Open();
    InstrumentSession& Session() { return *session_; }
    const std::string& Device() const { return device_; }
    // The window's log lines and boxes are printed from now on (before, only boxes are, as notes).
    void EchoLog(bool echo) { echoLog_ = echo; }
    // What the progress bar counts from now on; by default the update's phase tells.
    void SetProgressPhase(std::string phase) { progressPhase_ = std::move(phase); }

private:
    CliContext& context_;
    std::u16string path_;
    std::string device_;
    bool recorded_;
    bool echoLog_ = false;
    std::string progressPhase_;
    std::unique_ptr<BusConnection> connection_;
    std::unique_ptr<ConsoleGui> gui_;
    std::unique_ptr<hid::HidSystem> wrapped_;
    std::unique_ptr<InstrumentSession> session_;
};

// The paths of the instruments attached, in the bus's order.
std::vector<std::u16string> FindInstrumentPaths(CliContext& context);

}  // namespace zrflash::cli
