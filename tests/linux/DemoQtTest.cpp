// The Linux demonstration's HID system: the program meets the simulated instrument through the
// hidraw HID system over the simulated driver, the way it meets a real one, on the Qt loop.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "app/Program.h"
#include "platform/ProgramHidSystem.h"
#include "platform/linux/PosixSystem.h"
#include "platform/linux/QtGui.h"
#include "platform/linux/testing/QtWindowProbe.h"

namespace zrflash::test {
namespace {

namespace fs = std::filesystem;
using namespace platform::linux_port;
using platform::linux_port::testing::RunLoopUntil;

TEST(Demo, TheProgramFindsTheSimulatedInstrumentThroughTheHidrawSystem) {
    EnsureQtApplication();
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const fs::path home = fs::temp_directory_path() / ("zrflash-demo-" + std::to_string(stamp));
    fs::create_directories(home);
    // A private runtime folder keeps the single-instance lock here, away from a program another
    // test runs at the same time.
    fs::permissions(home, fs::perms::owner_all, fs::perm_options::replace);
    {
        QtGui gui;
        PosixSystem system([home](const char* name) {
            const std::string variable = name;
            return variable == "HOME" || variable == "XDG_RUNTIME_DIR" ? home.string() : std::string();
        });
        auto hidSystem = platform::MakeProgramHidSystem(gui, system);
        app::Program program(gui, system, hidSystem->Hid());
        ASSERT_TRUE(program.Start());
        auto& form = *program.Form();
        ASSERT_TRUE(RunLoopUntil([&] { return form.B1->Enabled(); }, 5000));
        ASSERT_EQ(form.LB->Count(), 1);
        EXPECT_EQ(form.LB->Line(0), u"Пинцет ЖР-12 подключен");
        EXPECT_EQ(form.Label1->Text(), u"Текущая версия прошивки C1.28");
        program.Shutdown();
    }
    std::error_code error;
    fs::remove_all(home, error);
}

}  // namespace
}  // namespace zrflash::test
