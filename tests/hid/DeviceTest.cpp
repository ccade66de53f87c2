// A device's open condition, its kept report description, feature transfers and strings.
#include <gtest/gtest.h>

#include "tests/hid/HidBench.h"

namespace zrflash::hid::test {
namespace {

// The fixture plugs one FeatureDevice and starts the controller; device points at the first listed
// object, which is not checked out. The 19-byte report matches the feature report length that Caps
// reports for this device.
class OneInstrument : public ::testing::Test {
protected:
    void SetUp() override {
        bench.bus.Plug(instrument);
        bench.Start();
        device = &bench.controller->Device(0);
    }

    std::shared_ptr<FeatureDevice> instrument = std::make_shared<FeatureDevice>();
    HidBench bench;
    THidDevice* device = nullptr;
    std::vector<std::uint8_t> report = std::vector<std::uint8_t>(19);
};

TEST_F(OneInstrument, UnclaimedDeviceIsNeverOpened) {
    // The open count is sampled after Start, so only opens made by this test's calls would change
    // it.
    const int opens = bench.system.Statistics().opens;
    EXPECT_FALSE(device->SetFeature(report, 19));
    EXPECT_FALSE(device->GetFeature(report, 19));
    EXPECT_FALSE(device->OpenFile());
    EXPECT_EQ(device->VendorName(), u"");
    EXPECT_EQ(device->Caps().FeatureReportByteLength, 0);
    // Dereferencing a fresh make_unique gives a zero uint32_t lvalue for the out-parameter; it
    // lives until the end of the full expression.
    EXPECT_EQ(device->GetUsages({}, *std::make_unique<std::uint32_t>(0), {}), kHidpStatusNull);
    EXPECT_EQ(bench.system.Statistics().opens, opens);
    EXPECT_TRUE(instrument->setSizes.empty());
    EXPECT_TRUE(instrument->getSizes.empty());
}

TEST_F(OneInstrument, CapsAreFetchedOnceAndKeptAfterUnplug) {
    ASSERT_TRUE(device->CheckOut());
    // Caps is read twice below, but the counter may rise by only one: the first read keeps the
    // description.
    const int fetches = bench.system.Statistics().capsReads;
    EXPECT_EQ(device->Caps().FeatureReportByteLength, 19);
    // Reading the description opens the device only for that read, so no handle is left open after
    // it.
    EXPECT_EQ(device->HidFileHandle(), HidHandle::None) << "reading the description closes the handle again";
    EXPECT_EQ(device->Caps().FeatureReportByteLength, 19);
    EXPECT_EQ(bench.system.Statistics().capsReads, fetches + 1);

    ASSERT_TRUE(device->SetFeature(report, 19));
    bench.bus.Unplug(*instrument);
    bench.Run();
    const int opens = bench.system.Statistics().opens;
    // After the unplug, Caps still answers from the kept description, while both transfers are
    // refused without a new open.
    EXPECT_EQ(device->Caps().FeatureReportByteLength, 19);
    EXPECT_FALSE(device->SetFeature(report, 19));
    EXPECT_FALSE(device->GetFeature(report, 19));
    EXPECT_EQ(bench.system.Statistics().opens, opens) << "an unplugged device is never opened again";
    // Only the one SetFeature made before the unplug reached the device.
    EXPECT_EQ(instrument->setSizes.size(), 1u);
}

// buffer is the caller's buffer length and size the requested transfer length; sent says whether
// both transfers must reach the device.
struct TransferCase {
    const char* name;
    std::size_t buffer;
    int size;
    bool sent;
};

class FeatureSizeTest : public OneInstrument, public ::testing::WithParamInterface<TransferCase> {};

// Whatever length the device claims, no transfer reaches past the caller's buffer.
TEST_P(FeatureSizeTest, SizeBeyondTheBufferIsRefusedWithoutDeviceAccess) {
    const TransferCase& c = GetParam();
    ASSERT_TRUE(device->CheckOut());
    // The buffer is filled with 0xEE so a refused GetFeature can be shown to leave it untouched.
    std::vector<std::uint8_t> buffer(c.buffer, 0xEE);
    EXPECT_EQ(device->SetFeature(buffer, c.size), c.sent);
    EXPECT_EQ(device->GetFeature(buffer, c.size), c.sent);
    if (c.sent) {
        // A transfer moves exactly size bytes and not the whole buffer: in the Shorter row, 9 of
        // the 19 bytes.
        EXPECT_EQ(instrument->setSizes, std::vector<std::size_t>{static_cast<std::size_t>(c.size)});
        EXPECT_EQ(instrument->getSizes, std::vector<std::size_t>{static_cast<std::size_t>(c.size)});
    } else {
        EXPECT_TRUE(instrument->setSizes.empty());
        EXPECT_TRUE(instrument->getSizes.empty());
        EXPECT_EQ(buffer, std::vector<std::uint8_t>(c.buffer, 0xEE));
    }
}

// Refused rows: 19 bytes asked of an 8-byte buffer, a negative size, and zero. Accepted rows: the
// full 19 bytes, or 9.
INSTANTIATE_TEST_SUITE_P(Device, FeatureSizeTest,
                         ::testing::Values(TransferCase{"Exact", 19, 19, true}, TransferCase{"Shorter", 19, 9, true},
                                           TransferCase{"DeviceLongerThanBuffer", 8, 19, false},
                                           TransferCase{"Negative", 19, -1, false},
                                           TransferCase{"ZeroLength", 19, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OneInstrument, HandleStaysOpenBetweenTransfersAndClosesAtCheckIn) {
    THidDevice* claimed = nullptr;
    ASSERT_TRUE(bench.controller->CheckOut(claimed));
    ASSERT_TRUE(claimed->SetFeature(report, 19));
    const int opens = bench.system.Statistics().opens;
    ASSERT_TRUE(claimed->GetFeature(report, 19));
    // FeatureDevice::GetFeature writes i into byte i, so byte 5 holds 5.
    EXPECT_EQ(report[5], 5);
    // No open between SetFeature and GetFeature: the claimed device keeps its one handle until
    // CheckIn closes it.
    EXPECT_EQ(bench.system.Statistics().opens, opens);
    EXPECT_EQ(bench.system.OpenHandleCount(), 1);
    bench.controller->CheckIn(claimed);
    EXPECT_EQ(bench.system.OpenHandleCount(), 0);
}

TEST_F(OneInstrument, StringsAreReadWhileClaimedAndKept) {
    ASSERT_TRUE(device->CheckOut());
    EXPECT_EQ(device->VendorName(), u"Maker");
    EXPECT_EQ(device->ProductName(), u"Tweezers");
    EXPECT_EQ(device->SerialNumber(), u"SN0001");
    EXPECT_EQ(device->LanguageStrings(), std::vector<std::u16string>{u"English (United States)"});
    EXPECT_EQ(bench.system.OpenHandleCount(), 0) << "the name readers close the handle";
    // Index 0 yields an empty string, there is no physical descriptor, and extended attributes
    // report not implemented.
    EXPECT_EQ(device->GetDeviceString(0), u"");
    EXPECT_TRUE(device->PhysicalDescriptor().empty());
    EXPECT_EQ(device->GetExtendedAttributes(0, {}, *std::make_unique<std::uint32_t>(0)), kHidpStatusNotImplemented);
    bench.bus.Unplug(*instrument);
    bench.Run();
    EXPECT_EQ(device->ProductName(), u"Tweezers");
}

TEST_F(OneInstrument, TimingAcceptsOnlyItsRange) {
    struct Case {
        int value;
        int polling;
        int sleep;
    };
    // The rows run in order on one device: polling takes -1 as 0 and takes 5, 10 and 10000; sleep
    // stays 100 for -1 and 5 and takes 10 and 10000; 10001 leaves both at 10000.
    const Case cases[] = {{-1, 0, 100}, {5, 5, 100}, {10, 10, 10}, {10000, 10000, 10000}, {10001, 10000, 10000}};
    for (const Case& c : cases) {
        device->SetPollingDelayTime(c.value);
        device->SetThreadSleepTime(c.value);
        EXPECT_EQ(device->PollingDelayTime(), c.polling) << c.value;
        EXPECT_EQ(device->ThreadSleepTime(), c.sleep) << c.value;
    }
}

}  // namespace
}  // namespace zrflash::hid::test
