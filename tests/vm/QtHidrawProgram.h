// The whole program in the Qt window (offscreen, real time) over the kernel's hidraw and udev's
// monitor in the Qt loop, with a documents folder of its own under home.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "app/Program.h"
#include "platform/linux/LinuxHidSystem.h"
#include "platform/linux/PosixSystem.h"
#include "platform/linux/QtGui.h"
#include "platform/linux/UdevHidDriver.h"

namespace zrflash::test {

// Qt's offscreen platform, set before the application object exists.
inline bool OffscreenQt() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    platform::linux_port::EnsureQtApplication();
    return true;
}

class QtHidrawProgram {
public:
    explicit QtHidrawProgram(const std::filesystem::path& home)
        : system([home](const char* name) {
              const std::string variable = name;
              return variable == "HOME" || variable == "XDG_RUNTIME_DIR" ? home.string() : std::string();
          }),
          hidSystem(
              driver, [this](std::function<void()> work) { gui.Post(std::move(work)); },
              [this](int descriptor, std::function<void()> onReadable) {
                  return gui.WatchDescriptor(descriptor, std::move(onReadable));
              }),
          program(gui, system, hidSystem) {}

    bool offscreen = OffscreenQt();
    platform::linux_port::QtGui gui;
    platform::linux_port::PosixSystem system;
    platform::linux_port::UdevHidDriver driver;
    platform::linux_port::LinuxHidSystem hidSystem;
    app::Program program;
};

}  // namespace zrflash::test
