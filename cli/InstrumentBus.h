// Where the command-line program finds instruments: the platform's USB bus, or simulated ones.
// Each thread of the program (one per instrument being updated) has a bus connection of its own,
// so no two threads share a HID system, a loop or an instrument.
#pragma once

#include <memory>
#include <string>

#include "cli/ConsoleGui.h"
#include "cli/ConsoleWait.h"
#include "hid/HidSystem.h"
#include "platform/System.h"

namespace zrflash::cli {

class BusConnection {
public:
    virtual ~BusConnection() = default;
    // What the thread's loop waits on: the bus's notifications wake it.
    virtual ConsoleWait& Wait() = 0;
    // Called once, with the thread's GUI: the HID system the thread's sessions use.
    virtual hid::HidSystem& Attach(ConsoleGui& gui, platform::System& system) = 0;
};

class InstrumentBus {
public:
    virtual ~InstrumentBus() = default;
    // onlyPath empty: every instrument. Otherwise the connection is used for that instrument
    // alone (sessions narrow what they see to it either way).
    virtual std::unique_ptr<BusConnection> Connect(const std::u16string& onlyPath) = 0;
};

}  // namespace zrflash::cli
