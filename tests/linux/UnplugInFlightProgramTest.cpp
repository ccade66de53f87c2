// The whole program when the instrument vanishes while a transfer waits for it, on both fast seams
// (the hidraw HID system over the simulated driver, the in-process bus): the transfer fails before
// the removal arrives, as on a real kernel, so the user sees the failure, then the removal, and
// after re-plugging the offer to reload the firmware.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/linux/HeadlessHidrawProgram.h"
#include "sim/InstrumentBuilder.h"
#include "sim/ReportDescriptors.h"
#include "sim/linux/SimHidrawDriver.h"
#include "tests/support/HeadlessProgram.h"
#include "update/FirmwareImages.h"
#include "update/ImagePieces.h"

namespace zrflash::test {
namespace {

constexpr std::u16string_view kSuccess = u"Процесс завершен успешно !!";

// The headless program with the instrument behind one seam.
class Seam {
public:
    virtual ~Seam() = default;
    virtual platform::headless::HeadlessGui& Gui() = 0;
    virtual app::Program& Program() = 0;
    // Plugs the instrument in (again).
    virtual void Plug() = 0;

    std::shared_ptr<sim::SimInstrument> instrument = sim::InstrumentBuilder().Model12().Version("C1.28").Build();
};

class HidrawSeam final : public Seam {
public:
    HidrawSeam() {
        run.driver.elapse = [this](int milliseconds) { run.clock.Advance(milliseconds); };
        run.driver.monitorWakes = [this] { run.MonitorWakes(); };
    }
    platform::headless::HeadlessGui& Gui() override { return run.gui; }
    app::Program& Program() override { return run.program; }
    void Plug() override {
        // The kernel numbers every plugging afresh and reuses the node's name.
        run.driver.Plug("/dev/hidraw5", "/sys/usb/0003:FF4D:F542.000" + std::to_string(++pluggings) + "/hidraw/hidraw5",
                        0xFF4D, 0xF542, sim::InstrumentReportDescriptor(), instrument);
    }

    HeadlessHidrawProgram<sim::SimHidrawDriver> run;
    int pluggings = 0;
};

class BusSeam final : public Seam {
public:
    ~BusSeam() override { headless.Shutdown(); }
    platform::headless::HeadlessGui& Gui() override { return headless.gui; }
    app::Program& Program() override { return headless.Program(); }
    void Plug() override { headless.bus.Plug(instrument); }

    HeadlessProgram headless;
};

struct SeamCase {
    const char* name;
    std::function<std::unique_ptr<Seam>()> make;
};

class UnplugInFlight : public testing::TestWithParam<SeamCase> {};

TEST_P(UnplugInFlight, TheFailureComesFirstThenTheRemovalAndTheReloadAfterReplugging) {
    const auto seam = GetParam().make();
    auto& gui = seam->Gui();
    auto& instrument = *seam->instrument;
    const auto log = [&] {
        std::vector<std::u16string> lines;
        const auto& box = *seam->Program().Form()->LB;
        for (int i = 0; i < box.Count(); ++i) lines.push_back(box.Line(i));
        return lines;
    };
    seam->Plug();
    ASSERT_TRUE(seam->Program().Start());
    gui.RunFor(1100);
    ASSERT_EQ(log(), std::vector<std::u16string>{u"Пинцет ЖР-12 подключен"});
    ASSERT_TRUE(gui.MainWindow()->Click("B1"));
    ASSERT_TRUE(gui.RunUntil([&] { return seam->Program().Form()->Update().UploadPos >= 1600; }, 600'000));
    const std::size_t linesBefore = log().size();
    // The fetch after the next command: the instrument goes while the kernel waits for its answer.
    instrument.Faults().UnplugAt(instrument.ExchangeCount() + 2);
    ASSERT_TRUE(gui.RunUntil([&] { return !gui.MessageBoxes().empty(); }, 60'000));
    gui.RunFor(1100);

    const auto lines = log();
    const std::vector<std::u16string> after(lines.begin() + static_cast<std::ptrdiff_t>(linesBefore), lines.end());
    EXPECT_EQ(after, (std::vector<std::u16string>{u"Сбой чтения", u"Ошибка протокола 23",
                                                  u"Отключите и снова подключите прибор", u"Пинцет ЖР-12 отключен"}));
    ASSERT_EQ(gui.MessageBoxes().size(), 1u);
    EXPECT_EQ(gui.MessageBoxes()[0].text, u"Сбой записи 1 ");
    EXPECT_EQ(instrument.MemoryByte(0x3FF), 0x88);
    EXPECT_EQ(seam->Program().Form()->Label1->Text(), u"Подключите устройство ");

    seam->Plug();
    gui.RunFor(1100);
    EXPECT_EQ(seam->Program().Form()->Label1->Text(), u"Перезагрузите прошивку C1.28");
    ASSERT_TRUE(gui.MainWindow()->Click("B1"));
    ASSERT_TRUE(gui.RunUntil([&] { return !log().empty() && log().back() == kSuccess; }, 600'000));
    update::FirmwareImage sending{};
    update::RestoreAllPieces(*update::FirmwareImageOfModel(12), sending);
    EXPECT_TRUE(std::equal(sending.begin(), sending.begin() + update::UploadEnd, instrument.Flash().begin()));
}

INSTANTIATE_TEST_SUITE_P(Seams, UnplugInFlight,
                         testing::Values(SeamCase{"HidrawOverTheSimulatedDriver",
                                                  [] { return std::unique_ptr<Seam>(new HidrawSeam); }},
                                         SeamCase{"InProcessBus", [] { return std::unique_ptr<Seam>(new BusSeam); }}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zrflash::test
