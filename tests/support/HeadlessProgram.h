// The whole program on the headless port: a fixture that starts it and lets a test act as the user.
#pragma once

#include <functional>
#include <memory>

#include "app/Program.h"
#include "platform/headless/HeadlessGui.h"
#include "platform/headless/HeadlessSystem.h"
#include "sim/InstrumentBuilder.h"
#include "sim/SimHidSystem.h"
#include "sim/VirtualHidBus.h"
#include "platform/Utf.h"

namespace zrflash::test {

// Puts a HID system of its own between the program and the fixture's (one that records the
// feature reports, say); called once while the fixture is built, with its HID system and clock.
using HidDecorator = std::function<std::unique_ptr<hid::HidSystem>(hid::HidSystem& inner,
                                                                   const platform::headless::VirtualClock& clock)>;

class HeadlessProgram {
public:
    // Several programs may share one machine (semaphores, files) and so act as separate processes.
    explicit HeadlessProgram(platform::headless::HeadlessMachine* machine = nullptr, const HidDecorator& decorate = {});
    ~HeadlessProgram();

    bool Start();
    int Shutdown();

    platform::headless::VirtualClock clock;
    platform::headless::HeadlessMachine ownMachine;
    platform::headless::HeadlessMachine& machine;
    platform::headless::HeadlessGui gui;
    platform::headless::HeadlessSystem system;

    // The USB side: a virtual bus the test plugs instruments and other devices into.
    sim::VirtualHidBus bus;
    sim::SimHidSystem hidSystem;

    // Builds an instrument and plugs it in.
    std::shared_ptr<sim::SimInstrument> Plug(const sim::InstrumentBuilder& builder);
    void Unplug(const std::shared_ptr<sim::SimInstrument>& instrument) { bus.Unplug(*instrument); }
    // Lets the loop run: the first device-change pass comes from it, then a poll every second.
    void RunFor(std::int64_t milliseconds) { gui.RunFor(milliseconds); }

    app::Program& Program() { return *program_; }
    app::TMForm& Form() { return *program_->Form(); }
    platform::headless::HeadlessWindow& Window() { return *gui.MainWindow(); }
    std::vector<std::u16string> Log();

private:
    std::unique_ptr<hid::HidSystem> decoratedHid_;
    std::unique_ptr<app::Program> program_;
};

}  // namespace zrflash::test
