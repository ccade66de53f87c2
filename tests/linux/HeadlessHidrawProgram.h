// The whole program on the headless window over the Linux HID system and a given hidraw driver:
// the simulated driver in the port's tests, the kernel's (udev) in the virtual machine.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Program.h"
#include "platform/headless/HeadlessGui.h"
#include "platform/headless/HeadlessSystem.h"
#include "platform/linux/LinuxHidSystem.h"

namespace zrflash::test {

template <class Driver>
class HeadlessHidrawProgram {
public:
    HeadlessHidrawProgram()
        : gui(clock),
          system(clock, machine),
          hidSystem(
              driver, [this](std::function<void()> work) { gui.Post(std::move(work)); },
              [this](int descriptor, std::function<void()> onReadable) {
                  monitorDescriptor = descriptor;
                  monitorReadable = std::move(onReadable);
                  return std::make_unique<platform::linux_port::DescriptorWatch>();
              }),
          program(gui, system, hidSystem) {}
    ~HeadlessHidrawProgram() { program.Shutdown(); }

    // A hot-plug event reaches the loop as the monitor's descriptor turning readable.
    void MonitorWakes() {
        gui.Post([this] {
            if (monitorReadable) monitorReadable();
        });
    }
    std::vector<std::u16string> Log() {
        std::vector<std::u16string> lines;
        for (int i = 0; i < program.Form()->LB->Count(); ++i) lines.push_back(program.Form()->LB->Line(i));
        return lines;
    }

    platform::headless::VirtualClock clock;
    platform::headless::HeadlessMachine machine;
    platform::headless::HeadlessGui gui;
    platform::headless::HeadlessSystem system;
    Driver driver;
    int monitorDescriptor = -1;
    std::function<void()> monitorReadable;
    platform::linux_port::LinuxHidSystem hidSystem;
    app::Program program;
};

}  // namespace zrflash::test
