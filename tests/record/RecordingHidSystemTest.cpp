// The recording HID system between a program and the simulated one: every call reaches the inner
// system unchanged, and every feature report, whichever handle carried it, lands on its line.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "record/FeatureRecording.h"
#include "record/RecordingHidSystem.h"
#include "sim/InstrumentBuilder.h"
#include "sim/SimHidSystem.h"
#include "sim/VirtualHidBus.h"

namespace zrflash::record {
namespace {

using namespace std::chrono_literals;

struct RecorderBench {
    RecorderBench() {
        bus.Plug(instrument);
        const auto interfaces = recorder.EnumerateInterfaces(hid::kDefaultHidGuid);
        EXPECT_TRUE(interfaces && interfaces->size() == 1u);
        if (interfaces && !interfaces->empty()) path = interfaces->front().path;
    }
    std::string Recording() const {
        std::string file;
        for (const auto& line : lines) file += line + "\n";
        return file;
    }

    std::deque<std::function<void()>> posted;
    sim::VirtualHidBus bus{[this](std::function<void()> work) { posted.push_back(std::move(work)); }, [](int) {}};
    sim::SimHidSystem inner{bus};
    std::shared_ptr<sim::SimInstrument> instrument = sim::InstrumentBuilder().Model12().Build();
    // The clock starts far from 0: the recording counts from its construction, not from the origin.
    std::chrono::microseconds now = 5'000'000us;
    std::vector<std::string> lines;
    std::function<void()> sinkSideEffect = [] {};
    RecordingHidSystem recorder{inner,
                                [this](std::string_view line) {
                                    lines.emplace_back(line);
                                    sinkSideEffect();
                                },
                                [this] { return now; }};
    std::u16string path;
};

std::vector<std::uint8_t> ReadMemoryRequest(std::uint16_t address) {
    std::vector<std::uint8_t> request(19, 0);
    request[1] = static_cast<std::uint8_t>(address >> 8);
    request[2] = static_cast<std::uint8_t>(address);
    request[18] = 21;
    return request;
}

TEST(RecordingHidSystem, EveryFeatureReportOnEveryHandleIsRecordedAsTheInnerSystemMovedIt) {
    RecorderBench bench;
    const auto first = bench.recorder.Open(bench.path, hid::HidAccess::ReadWrite);
    const auto second = bench.recorder.Open(bench.path, hid::HidAccess::ReadWrite);
    ASSERT_NE(first, hid::HidHandle::None);
    ASSERT_NE(second, hid::HidHandle::None);
    hid::HidCaps caps;
    ASSERT_TRUE(bench.recorder.GetCaps(first, caps));
    EXPECT_EQ(caps.FeatureReportByteLength, 19);
    ASSERT_EQ(bench.lines.size(), 1u);  // the header alone: only feature reports are recorded

    bench.now += 1500us;
    ASSERT_TRUE(bench.recorder.SetFeature(first, ReadMemoryRequest(0x3FF)));
    bench.now += 2ms;
    std::vector<std::uint8_t> answer(19, 0);
    ASSERT_TRUE(bench.recorder.GetFeature(second, answer));
    bench.instrument->Faults().FailNextGetFeatures(1);
    bench.now += 1s;
    std::vector<std::uint8_t> refused(19, 0);
    EXPECT_FALSE(bench.recorder.GetFeature(first, refused));

    const auto parsed = ParseRecording(bench.Recording());
    ASSERT_TRUE(parsed.Ok()) << parsed.error;
    EXPECT_EQ(bench.lines.front(), FormatRecordingHeader());
    const auto& trace = bench.instrument->Trace();
    ASSERT_EQ(trace.size(), 3u);
    const std::vector<FeatureExchange> expected = {
        {1.5, FeatureDirection::Set, trace[0].bytes, true},
        {3.5, FeatureDirection::Get, answer, true},
        {1003.5, FeatureDirection::Get, refused, false},
    };
    EXPECT_EQ(parsed.exchanges, expected);
    // The instrument's own answer, not a copy of the request: the recording holds what it sent.
    EXPECT_EQ(trace[1].bytes, answer);
    EXPECT_EQ(answer[1], bench.instrument->MemoryByte(0x3FF));
}

// The sink may write a file, which may change what the platform gives as the last error: the
// program must still learn why its transfer failed.
TEST(RecordingHidSystem, TheLastErrorOfAFailedTransferSurvivesTheSink) {
    RecorderBench bench;
    const auto handle = bench.recorder.Open(bench.path, hid::HidAccess::ReadWrite);
    ASSERT_NE(handle, hid::HidHandle::None);
    bench.sinkSideEffect = [&] { bench.inner.Open(u"\\\\?\\no-such-device", hid::HidAccess::ReadWrite); };
    bench.instrument->Faults().FailNextSetFeatures(1);

    EXPECT_FALSE(bench.recorder.SetFeature(handle, ReadMemoryRequest(0)));
    ASSERT_EQ(bench.inner.LastError(), hid::HidError::NotFound);  // what the sink left behind
    EXPECT_EQ(bench.recorder.LastError(), hid::HidError::IoFailed);
    EXPECT_EQ(bench.recorder.LastError(), hid::HidError::IoFailed);

    // The next call's failure is its own.
    hid::HidAttributes attributes;
    EXPECT_FALSE(bench.recorder.GetAttributes(hid::HidHandle{12345}, attributes));
    EXPECT_EQ(bench.recorder.LastError(), bench.inner.LastError());
    EXPECT_NE(bench.recorder.LastError(), hid::HidError::IoFailed);
}

TEST(RecordingHidSystem, TheWindowsExtrasAreTheInnerSystems) {
    RecorderBench bench;
    EXPECT_EQ(&bench.recorder.Queries(), &bench.inner.Queries());
}

}  // namespace
}  // namespace zrflash::record
