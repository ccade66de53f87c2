// A whole firmware update on the Qt port offscreen, driven through the widgets in real time, over
// the real hidraw HID system and udev's monitor in the Qt loop, with the instrument made by uhid.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "QtHidrawProgram.h"
#include "UhidRig.h"
#include "platform/linux/testing/QtWindowProbe.h"
#include "sim/InstrumentBuilder.h"

namespace zrflash::test {
namespace {

namespace fs = std::filesystem;
using platform::linux_port::testing::QtWindowProbe;
using platform::linux_port::testing::RunLoopUntil;

TEST(QtUpdateOnTheKernel, UpdatesTheInstrumentThroughTheWidgets) {
    const fs::path home = fs::temp_directory_path() / "zrflash-qt-home";
    fs::create_directories(home);
    UhidRig rig(sim::InstrumentBuilder().Model12().Version("C1.28").Build());
    ASSERT_TRUE(rig.PlugKeyboard());
    ASSERT_TRUE(rig.PlugInstrument());
    QtHidrawProgram run(home);
    auto& gui = run.gui;
    auto& program = run.program;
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
    EXPECT_TRUE(rig.FlashHoldsTheCarriedImage(12));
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
