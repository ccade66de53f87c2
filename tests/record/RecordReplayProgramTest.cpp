// A whole firmware update recorded at the HID system and replayed against a device that answers
// from the recording: the replay goes through exactly as the original did, and a recording that
// differs in one request stops at that request. A kept recording of a model-12 instrument's first
// poll tick and checksum read-out guards what the program makes of those answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "record/FeatureRecording.h"
#include "record/RecordingHidSystem.h"
#include "sim/ReplayDevice.h"
#include "tests/support/HeadlessProgram.h"

namespace zrflash::test {
namespace {

using record::FeatureDirection;

constexpr std::u16string_view kSuccessLine = u"Процесс завершен успешно !!";
constexpr std::u16string_view kNotCompletedLine = u"Обновление прошивки не завершено";
constexpr std::uint8_t kWriteChunk = 23;
const char* const kRegressionFile = ZRFLASH_RECORDINGS_DIR "/model12-poll-and-checksum.jsonl";

// Records the program's feature reports into `recording`, timed by the fixture's virtual clock.
HidDecorator RecordInto(std::string& recording) {
    return [&recording](hid::HidSystem& inner, const platform::headless::VirtualClock& clock) {
        return std::make_unique<record::RecordingHidSystem>(
            inner,
            [&recording](std::string_view line) {
                recording.append(line);
                recording += '\n';
            },
            [&clock] { return std::chrono::milliseconds(clock.NowMs()); });
    };
}

std::shared_ptr<sim::ReplayDevice> PlugReplay(HeadlessProgram& program, const sim::InstrumentBuilder& recorded,
                                              std::vector<record::FeatureExchange> exchanges) {
    auto device = std::make_shared<sim::ReplayDevice>(recorded.Build()->Identity(), std::move(exchanges));
    program.bus.Plug(device);
    return device;
}

bool LogHas(HeadlessProgram& program, std::u16string_view line) {
    const auto lines = program.Log();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// What the user does for an update: let the first poll identify the instrument, press the button,
// wait for the outcome, then one more poll that reads the new version.
void RunUpdate(HeadlessProgram& program) {
    ASSERT_TRUE(program.Start());
    program.RunFor(1100);
    ASSERT_TRUE(program.Window().Click("B1"));
    program.gui.RunUntil([&] { return LogHas(program, kSuccessLine) || LogHas(program, kNotCompletedLine); }, 60'000);
    program.RunFor(1100);
}

// One recorded update of a model-12 instrument, shared by the tests that replay it.
class RecordedUpdate : public testing::Test {
protected:
    static void SetUpTestSuite() {
        recording = new std::string;
        HeadlessProgram program(nullptr, RecordInto(*recording));
        program.Plug(Instrument());
        RunUpdate(program);
        recordedSuccess = LogHas(program, kSuccessLine);
        recordedLabel = program.Form().Label1->Text();
    }
    static void TearDownTestSuite() {
        delete recording;
        recording = nullptr;
    }
    static sim::InstrumentBuilder Instrument() { return sim::InstrumentBuilder().Model12(); }

    static std::string* recording;
    static bool recordedSuccess;
    static std::u16string recordedLabel;
};

std::string* RecordedUpdate::recording = nullptr;
bool RecordedUpdate::recordedSuccess = false;
std::u16string RecordedUpdate::recordedLabel;

TEST_F(RecordedUpdate, ReplaysToTheSameSuccessfulEnd) {
    ASSERT_TRUE(recordedSuccess);
    const auto parsed = record::ParseRecording(*recording);
    ASSERT_TRUE(parsed.Ok()) << parsed.error;
    // The whole upload is in it: 224 pages of 16 chunks.
    EXPECT_GT(std::count_if(
                  parsed.exchanges.begin(), parsed.exchanges.end(),
                  [](const auto& e) { return e.direction == FeatureDirection::Set && e.report[18] == kWriteChunk; }),
              224 * 16 - 1);

    HeadlessProgram program;
    const auto replay = PlugReplay(program, Instrument(), parsed.exchanges);
    RunUpdate(program);

    EXPECT_EQ(replay->Divergence(), std::nullopt) << *replay->Divergence();
    EXPECT_TRUE(replay->Complete()) << replay->ReplayedCount() << " of " << replay->RecordedCount();
    EXPECT_TRUE(LogHas(program, kSuccessLine));
    EXPECT_EQ(program.Form().Label1->Text(), recordedLabel);
    EXPECT_EQ(program.Form().Label1->Text(), u"Текущая версия прошивки C1.31");
}

TEST_F(RecordedUpdate, OneChangedByteStopsTheReplayAtThatExchange) {
    auto exchanges = record::ParseRecording(*recording).exchanges;
    // A chunk in the middle of the upload.
    std::size_t changed = 0;
    int chunks = 0;
    for (std::size_t i = 0; i < exchanges.size(); ++i) {
        if (exchanges[i].direction == FeatureDirection::Set && exchanges[i].report[18] == kWriteChunk &&
            ++chunks == 1000) {
            changed = i;
            break;
        }
    }
    ASSERT_NE(changed, 0u);
    const std::string actual = record::ToHex(exchanges[changed].report);
    exchanges[changed].report[7] ^= 0x01;
    const std::string recorded = record::ToHex(exchanges[changed].report);

    HeadlessProgram program;
    const auto replay = PlugReplay(program, Instrument(), exchanges);
    RunUpdate(program);

    ASSERT_TRUE(replay->Divergence().has_value());
    EXPECT_EQ(*replay->Divergence(),
              "exchange " + std::to_string(changed + 1) + " of " + std::to_string(exchanges.size()) +
                  " differs from the recording\nrecorded: set " + recorded + "\nactual:   set " + actual);
    EXPECT_EQ(replay->ReplayedCount(), changed);
    EXPECT_FALSE(LogHas(program, kSuccessLine));
}

// The kept recording: a model-12 instrument with version C1.29 whose flash sums to 0x030201, from
// the program's start through its first poll tick and the checksum read-out (Button1).
sim::InstrumentBuilder RegressionInstrument() {
    // Bytes of 0xFF and a last one that make the sum 0x030201.
    std::vector<std::uint8_t> flash(sim::kCheckedFlashSize, 0);
    std::uint32_t sum = 0x030201;
    std::size_t index = 0;
    for (; sum >= 0xFF; sum -= 0xFF) flash.at(index++) = 0xFF;
    flash.at(index) = static_cast<std::uint8_t>(sum);
    return sim::InstrumentBuilder().Model12().Version("C1.29").Flash(flash);
}

bool PressButton1(HeadlessProgram& program) {
    for (int presses = 0; presses < 20; ++presses) {
        if (program.Window().PressTab() == "Button1") {
            program.Window().PressSpace();
            return true;
        }
    }
    return false;
}

void RunPollAndChecksum(HeadlessProgram& program) {
    ASSERT_TRUE(program.Start());
    program.RunFor(1100);
    ASSERT_TRUE(PressButton1(program));
}

TEST(RegressionRecording, TheProgramShowsWhatTheKeptModel12RecordingAnswers) {
    std::ifstream file(kRegressionFile, std::ios::binary);
    ASSERT_TRUE(file) << kRegressionFile;
    std::stringstream contents;
    contents << file.rdbuf();
    const auto parsed = record::ParseRecording(contents.str());
    ASSERT_TRUE(parsed.Ok()) << parsed.error;

    HeadlessProgram program;
    const auto replay = PlugReplay(program, RegressionInstrument(), parsed.exchanges);
    RunPollAndChecksum(program);

    EXPECT_EQ(replay->Divergence(), std::nullopt) << *replay->Divergence();
    EXPECT_TRUE(replay->Complete()) << replay->ReplayedCount() << " of " << replay->RecordedCount();
    auto& form = program.Form();
    EXPECT_EQ(form.Label1->Text(), u"Текущая версия прошивки C1.29");
    EXPECT_EQ(form.Instrument.DeviceIdent, u"C123456789ABC0123456789ABCDEF103254C1.29");
    EXPECT_EQ(form.Instrument.ModelCode, 12);
    EXPECT_TRUE(form.B1->Enabled());
    EXPECT_EQ(form.E1->Text(), u"197121");
}

// Writes the kept recording anew from the simulated instrument (after a deliberate change of
// what the program asks): run with --gtest_also_run_disabled_tests --gtest_filter=*Regenerate*.
TEST(RegressionRecording, DISABLED_Regenerate) {
    std::string recording;
    {
        HeadlessProgram program(nullptr, RecordInto(recording));
        program.Plug(RegressionInstrument());
        RunPollAndChecksum(program);
    }
    std::ofstream file(kRegressionFile, std::ios::binary | std::ios::trunc);
    ASSERT_TRUE(file) << kRegressionFile;
    file << recording;
    file.close();
    ASSERT_TRUE(file) << kRegressionFile;
}

}  // namespace
}  // namespace zrflash::test
