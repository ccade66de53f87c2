// The replaying device on its own: it answers in the recorded order, gives the recorded results,
// and at the first request that differs says which exchange it was and fails from then on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/ReplayDevice.h"

namespace zrflash::sim {
namespace {

using record::FeatureDirection;
using record::FeatureExchange;

// Builds a 19-byte report with report ID 0 in byte 0, the value in byte 1 and the command in byte
// 18. So Report(21, 0x03) prints in hex as the set21 string below: 00, 03, sixteen zero bytes,
// then 15.
std::vector<std::uint8_t> Report(std::uint8_t command, std::uint8_t value = 0) {
    std::vector<std::uint8_t> report(19, 0);
    report[1] = value;
    report[18] = command;
    return report;
}

// Four exchanges at times 0 to 3. The last two are recorded as failed, so a faithful replay must
// match their requests and still return false for them.
const std::vector<FeatureExchange> kRecording = {
    {0, FeatureDirection::Set, Report(21, 0x03), true},
    {1, FeatureDirection::Get, Report(0, 0x7E), true},
    {2, FeatureDirection::Set, Report(25), false},
    {3, FeatureDirection::Get, Report(1), false},
};

// Only the product ID of this identity is checked. The 19-byte report length matches every report
// these tests send.
SimDeviceIdentity Instrument() {
    SimDeviceIdentity identity;
    identity.vendorId = 0xFF4D;
    identity.productId = 0xF542;
    identity.featureReportLength = 19;
    return identity;
}

// The buffer starts as 0xEE with report ID 0. Each get overwrites it with the recorded bytes, even
// the recorded-failed get at the end. Complete turns true only after the fourth exchange.
TEST(ReplayDevice, AnswersTheRecordedBytesAndResultsInOrder) {
    ReplayDevice device(Instrument(), kRecording);
    EXPECT_EQ(device.Identity().productId, 0xF542);
    std::vector<std::uint8_t> buffer(19, 0xEE);
    buffer[0] = 0;

    EXPECT_TRUE(device.SetFeature(Report(21, 0x03)));
    EXPECT_TRUE(device.GetFeature(buffer));
    EXPECT_EQ(buffer, Report(0, 0x7E));
    EXPECT_FALSE(device.SetFeature(Report(25)));
    EXPECT_FALSE(device.Complete());
    EXPECT_FALSE(device.GetFeature(buffer));
    EXPECT_EQ(buffer, Report(1));

    EXPECT_EQ(device.Divergence(), std::nullopt);
    EXPECT_EQ(device.ReplayedCount(), 4u);
    EXPECT_TRUE(device.Complete());
}

// One way of leaving the recording: the program makes `request` in `direction`, and `message` is
// the divergence text the device must give back.
struct DivergenceCase {
    const char* name;
    // What the program asks after the first `matching` recorded exchanges went as recorded.
    std::size_t matching;
    FeatureDirection direction;
    std::vector<std::uint8_t> request;
    std::string message;
};

TEST(ReplayDevice, TheFirstDifferenceIsNamedAndEveryLaterTransferFails) {
    // A set is shown as the full hex of its bytes, while a get is shown only by its length and
    // report ID, as the messages below show.
    const std::string set21 = "set 00030000000000000000000000000000000015";
    const std::vector<DivergenceCase> cases = {
        {"one byte other", 0, FeatureDirection::Set, Report(21, 0x04),
         "exchange 1 of 4 differs from the recording\nrecorded: " + set21 +
             "\nactual:   set 00040000000000000000000000000000000015"},
        {"shorter set",
         0,
         FeatureDirection::Set,
         {0, 0x03},
         "exchange 1 of 4 differs from the recording\nrecorded: " + set21 + "\nactual:   set 0003"},
        {"get for a set", 0, FeatureDirection::Get, Report(0),
         "exchange 1 of 4 differs from the recording\nrecorded: " + set21 +
             "\nactual:   get of 19 bytes, report ID 00"},
        {"set for a get", 1, FeatureDirection::Set, Report(21, 0x03),
         "exchange 2 of 4 differs from the recording\nrecorded: get of 19 bytes, report ID 00\nactual:   " + set21},
        {"get of another length", 1, FeatureDirection::Get, std::vector<std::uint8_t>(9, 0),
         "exchange 2 of 4 differs from the recording\nrecorded: get of 19 bytes, report ID 00\n"
         "actual:   get of 9 bytes, report ID 00"},
        {"get of another report", 1, FeatureDirection::Get, std::vector<std::uint8_t>(19, 2),
         "exchange 2 of 4 differs from the recording\nrecorded: get of 19 bytes, report ID 00\n"
         "actual:   get of 19 bytes, report ID 02"},
        {"past the end", 4, FeatureDirection::Set, Report(21, 0x03),
         "exchange 5 of 4 goes past the end of the recording\nrecorded: nothing\nactual:   " + set21},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReplayDevice device(Instrument(), kRecording);
        std::vector<std::uint8_t> buffer(19, 0);
        // Replays the matching prefix. The 19-byte zero buffer has report ID 0, which matches the
        // recorded get of 19 bytes with report ID 00.
        for (std::size_t i = 0; i < c.matching; ++i) {
            const auto& recorded = kRecording[i];
            if (recorded.direction == FeatureDirection::Set) {
                device.SetFeature(recorded.report);
            } else {
                device.GetFeature(buffer);
            }
        }
        ASSERT_EQ(device.Divergence(), std::nullopt);
        auto request = c.request;
        const std::vector<std::uint8_t> before = request;

        const bool ok = c.direction == FeatureDirection::Set ? device.SetFeature(request) : device.GetFeature(request);

        // The recorded-failed get in the test above still fills the buffer, but a diverging
        // request is refused outright.
        EXPECT_FALSE(ok);
        EXPECT_EQ(request, before);  // a refused get delivers nothing
        ASSERT_TRUE(device.Divergence().has_value());
        EXPECT_EQ(*device.Divergence(), c.message);
        // The diverging exchange is not counted, so the count stays at the number of exchanges
        // that matched.
        EXPECT_EQ(device.ReplayedCount(), c.matching);
        EXPECT_FALSE(device.Complete());
        // Even the request the recording holds next fails now, and the first message stays.
        if (c.matching < kRecording.size() && kRecording[c.matching].direction == FeatureDirection::Set) {
            // In the past-the-end case matching is 4, so the else branch sends a get. Either way
            // the device must keep failing and keep its first message.
            EXPECT_FALSE(device.SetFeature(kRecording[c.matching].report));
        } else {
            EXPECT_FALSE(device.GetFeature(buffer));
        }
        EXPECT_EQ(*device.Divergence(), c.message);
    }
}

}  // namespace
}  // namespace zrflash::sim
