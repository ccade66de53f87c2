// Where the command-line program finds instruments: the platform's USB bus, or simulated ones.
// Each thread of the program (one per instrument being updated) has a bus connection of its own,
// so no two threads share a HID system, a loop or an instrument.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/ConsoleGui.h"
#include "cli/ConsoleWait.h"
#include "hid/HidSystem.h"
#include "platform/System.h"
#include "sim/SimDevice.h"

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

// Simulated instruments on a bus that each connection makes of its own from them:
// Connection(instruments, onlyPath).
template <class Connection>
class SimulatedInstrumentBus final : public InstrumentBus {
public:
    explicit SimulatedInstrumentBus(std::vector<std::shared_ptr<sim::SimDevice>> instruments)
        : instruments_(std::move(instruments)) {}
    std::unique_ptr<BusConnection> Connect(const std::u16string& onlyPath) override {
        return std::make_unique<Connection>(instruments_, onlyPath);
    }

private:
    std::vector<std::shared_ptr<sim::SimDevice>> instruments_;
};

}  // namespace zrflash::cli
