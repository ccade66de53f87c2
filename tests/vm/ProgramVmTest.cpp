// The whole program (headless window, real hidraw HID system) against the instrument made by uhid
// on a real kernel: connection, poll, options, whole updates of both models, and unplugging mid-upload in
// the order a real kernel reports it.
#include <gtest/gtest.h>

#include "HidrawVmProgram.h"
#include "sim/InstrumentBuilder.h"

namespace zrflash::test {
namespace {

class WholeUpdate : public testing::TestWithParam<int> {};

TEST_P(WholeUpdate, ConnectsPollsAndBringsTheCarriedImage) {
    const int model = GetParam();
    sim::InstrumentBuilder builder;
    model == 14 ? builder.Model14() : builder.Model12();
    HidrawVmProgram run(builder.Build());
    ASSERT_TRUE(run.rig.PlugKeyboard());
    ASSERT_TRUE(run.rig.PlugInstrument());
    ASSERT_TRUE(run.program.Start());
    const std::u16string connected = model == 14 ? u"Пинцет ЖР-14 подключен" : u"Пинцет ЖР-12 подключен";
    ASSERT_TRUE(run.RunUntilLogged(connected));
    EXPECT_EQ(run.Log(), std::vector<std::u16string>{connected});
    EXPECT_EQ(run.program.Form()->Label1->Text(),
              model == 14 ? u"Текущая версия прошивки D1.13" : u"Текущая версия прошивки C1.28");
    // The poll goes on over hidraw: more exchanges with every second.
    const int exchanges = run.ExchangeCount();
    run.RunFor(3000);
    EXPECT_GT(run.ExchangeCount(), exchanges);
    // The options: ticking the first box writes its cell over hidraw, unticking clears it.
    for (const std::uint8_t expected : {1, 0}) {
        ASSERT_TRUE(run.gui.MainWindow()->Click("C1"));
        std::lock_guard lock(run.rig.InstrumentDevice().DeviceMutex());
        EXPECT_EQ(run.rig.Instrument().MemoryByte(0x3B3), expected);
    }

    ASSERT_TRUE(run.Update());
    EXPECT_TRUE(run.FlashHoldsTheCarriedImage(model));
    // The backup holds the instrument's memory.
    EXPECT_FALSE(run.machine.files.empty());
}

INSTANTIATE_TEST_SUITE_P(Models, WholeUpdate, testing::Values(12, 14),
                         [](const auto& info) { return "Model" + std::to_string(info.param); });

class UnplugMidUpload : public testing::TestWithParam<bool> {};

// In flight: the instrument vanishes while the kernel waits for its answer, so the program's
// transfer fails first and udev's removal comes after. Between transactions: the removal comes
// while nothing is outstanding.
TEST_P(UnplugMidUpload, KeepsTheFlagOffersTheReloadAndUpdatesAgain) {
    const bool inFlight = GetParam();
    HidrawVmProgram run(sim::InstrumentBuilder().Model12().Build());
    ASSERT_TRUE(run.rig.PlugInstrument());
    ASSERT_TRUE(run.program.Start());
    ASSERT_TRUE(run.RunUntilLogged(u"Пинцет ЖР-12 подключен"));
    ASSERT_TRUE(run.gui.MainWindow()->Click("B1"));
    ASSERT_TRUE(run.RunUntil([&] { return run.program.Form()->Update().UploadPos >= 1600; }));
    const std::size_t linesBefore = run.Log().size();
    if (inFlight) {
        {
            std::lock_guard lock(run.rig.InstrumentDevice().DeviceMutex());
            run.rig.Instrument().Faults().UnplugAt(run.rig.Instrument().ExchangeCount() + 2);
        }
        ASSERT_TRUE(run.RunUntil([&] { return !run.gui.MessageBoxes().empty(); }));
    } else {
        run.rig.InstrumentDevice().Unplug();
    }
    ASSERT_TRUE(run.RunUntilLogged(u"Пинцет ЖР-12 отключен"));
    ASSERT_TRUE(run.rig.WaitGone(sim::kInstrumentVendorId));
    {
        std::lock_guard lock(run.rig.InstrumentDevice().DeviceMutex());
        EXPECT_EQ(run.rig.Instrument().MemoryByte(0x3FF), 0x88);
    }
    const auto lines = run.Log();
    const std::vector<std::u16string> after(lines.begin() + static_cast<std::ptrdiff_t>(linesBefore), lines.end());
    std::vector<std::u16string> boxes;
    for (const auto& box : run.gui.MessageBoxes()) boxes.push_back(box.text);
    // A real kernel fails the transfer in flight before udev announces the removal: the user
    // sees the failure, then the removal. Between transactions the next transfer on the dead
    // node may fail first, or udev may come first; either way the update stops cleanly.
    const std::vector<std::u16string> failedFirst = {u"Сбой чтения", u"Ошибка протокола 23",
                                                     u"Отключите и снова подключите прибор", u"Пинцет ЖР-12 отключен"};
    const std::vector<std::u16string> retriedFirst = {u"Повтор команды 23", u"Сбой чтения", u"Ошибка протокола 23",
                                                      u"Отключите и снова подключите прибор", u"Пинцет ЖР-12 отключен"};
    const std::vector<std::u16string> removedFirst = {u"Пинцет ЖР-12 отключен"};
    const std::vector<std::u16string> failureBox = {u"Сбой записи 1 "};
    if (inFlight) {
        EXPECT_EQ(after, failedFirst);
        EXPECT_EQ(boxes, failureBox);
    } else if (after == removedFirst) {
        EXPECT_TRUE(boxes.empty());
    } else {
        EXPECT_EQ(after, retriedFirst);
        EXPECT_EQ(boxes, failureBox);
    }
    EXPECT_EQ(run.program.Form()->Label1->Text(), u"Подключите устройство ");

    ASSERT_TRUE(run.rig.PlugInstrument());
    ASSERT_TRUE(
        run.RunUntilUdev([&] { return run.program.Form()->Label1->Text() == u"Перезагрузите прошивку C1.28"; }));
    ASSERT_TRUE(run.Update());
    EXPECT_TRUE(run.FlashHoldsTheCarriedImage(12));
}

INSTANTIATE_TEST_SUITE_P(Upload, UnplugMidUpload, testing::Bool(),
                         [](const auto& info) { return info.param ? "InFlight" : "BetweenTransactions"; });

TEST(KeyboardMidUpload, UnpluggingTheKeyboardLeavesTheUpdateGoingOn) {
    HidrawVmProgram run(sim::InstrumentBuilder().Model12().Build());
    ASSERT_TRUE(run.rig.PlugKeyboard());
    ASSERT_TRUE(run.rig.PlugInstrument());
    ASSERT_TRUE(run.program.Start());
    ASSERT_TRUE(run.RunUntilLogged(u"Пинцет ЖР-12 подключен"));
    ASSERT_TRUE(run.gui.MainWindow()->Click("B1"));
    ASSERT_TRUE(run.RunUntil([&] { return run.program.Form()->Update().UploadPos >= 1600; }));
    run.rig.KeyboardDevice().Unplug();
    ASSERT_TRUE(run.rig.WaitGone(sim::SimPeripheral::kVendorId));
    ASSERT_TRUE(run.RunUntil([&] { return run.LogIndex(kSuccess) >= 0; }));
    EXPECT_EQ(run.LogIndex(u"Пинцет ЖР-12 отключен"), -1);
    EXPECT_TRUE(run.FlashHoldsTheCarriedImage(12));
}

}  // namespace
}  // namespace zrflash::test
