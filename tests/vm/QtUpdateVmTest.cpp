// A whole firmware update on the Qt port offscreen, driven through the widgets in real time, over
// the real hidraw HID system and udev's monitor in the Qt loop, with the instrument made by uhid.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "UhidRig.h"
#include "app/Program.h"
#include "platform/linux/LinuxHidSystem.h"
#include "platform/linux/PosixSystem.h"
#include "platform/linux/QtGui.h"
#include "platform/linux/QtWindow.h"
#include "platform/linux/UdevHidDriver.h"
#include "platform/linux/testing/QtWindowProbe.h"
#include "sim/InstrumentBuilder.h"
#include "update/FirmwareImages.h"
#include "update/ImagePieces.h"

namespace zrflash::test {
namespace {

namespace fs = std::filesystem;
using namespace platform::linux_port;
using platform::linux_port::testing::QtWindowProbe;
using platform::linux_port::testing::RunLoopUntil;

TEST(QtUpdateOnTheKernel, UpdatesTheInstrumentThroughTheWidgets) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    EnsureQtApplication();
    const fs::path home = fs::temp_directory_path() / "zrflash-qt-home";
    fs::create_directories(home);
    UhidRig rig(sim::InstrumentBuilder().Model12().Version("C1.28").Build());
    ASSERT_TRUE(rig.PlugKeyboard());
    ASSERT_TRUE(rig.PlugInstrument());
    QtGui gui;
    PosixSystem system([home](const char* name) {
        const std::string variable = name;
        return variable == "HOME" || variable == "XDG_RUNTIME_DIR" ? home.string() : std::string();
    });
    UdevHidDriver driver;
    LinuxHidSystem hidSystem(
        driver, [&gui](std::function<void()> work) { gui.Post(std::move(work)); },
        [&gui](int descriptor, std::function<void()> onReadable) {
            return gui.WatchDescriptor(descriptor, std::move(onReadable));
        });
    app::Program program(gui, system, hidSystem);
    ASSERT_TRUE(program.Start());
    auto& form = *program.Form();
    QtWindowProbe probe(*gui.MainWindow());
    auto log = [&] {
        std::vector<std::u16string> lines;
        for (int i = 0; i < form.LB->Count(); ++i) lines.push_back(form.LB->Line(i));
        return lines;
    };

    ASSERT_TRUE(RunLoopUntil([&] { return form.B1->Enabled(); }, 20'000));
    EXPECT_EQ(log(), std::vector<std::u16string>{u"Пинцет ЖР-12 подключен"});
    ASSERT_TRUE(probe.Click("B1"));
    ASSERT_TRUE(
        RunLoopUntil([&] { return !log().empty() && log().back() == u"Процесс завершен успешно !!"; }, 180'000));
    update::FirmwareImage sending{};
    update::RestoreAllPieces(*update::FirmwareImageOfModel(12), sending);
    {
        std::lock_guard lock(rig.InstrumentDevice().DeviceMutex());
        EXPECT_TRUE(std::equal(sending.begin(), sending.begin() + update::UploadEnd, rig.Instrument().Flash().begin()));
    }
    std::vector<fs::path> backups;
    for (const auto& entry : fs::directory_iterator(home / "Documents" / "zr12_01")) backups.push_back(entry.path());
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(fs::file_size(backups[0]), 4352u);
    ASSERT_TRUE(RunLoopUntil([&] { return form.Label1->Text() == u"Текущая версия прошивки C1.31"; }, 5000));

    // Unplugged: udev's removal reaches the Qt loop through the monitor.
    rig.InstrumentDevice().Unplug();
    ASSERT_TRUE(RunLoopUntil([&] { return form.Label1->Text() == u"Подключите устройство "; }, 10'000));
    EXPECT_EQ(log().back(), u"Пинцет ЖР-12 отключен");
    program.Shutdown();
}

}  // namespace
}  // namespace zrflash::test
