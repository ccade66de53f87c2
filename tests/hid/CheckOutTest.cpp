// Enumeration, the check-out families, check-in, freeing and the three counters.
#include <gtest/gtest.h>

#include "sim/SimPeripheral.h"
#include "tests/hid/HidBench.h"

namespace zrflash::hid::test {
namespace {

// The controller's three counters, compared as one value so a failure shows all three.
struct Counters {
    int checkedIn, checkedOut, unplugged;
    friend bool operator==(const Counters&, const Counters&) = default;
};

Counters Of(const THidDeviceController& controller) {
    return {controller.NumCheckedInDevices(), controller.NumCheckedOutDevices(), controller.NumUnpluggedDevices()};
}

// Lets googletest print Counters in its failure messages.
void PrintTo(const Counters& c, std::ostream* os) {
    *os << "{in " << c.checkedIn << ", out " << c.checkedOut << ", unplugged " << c.unplugged << "}";
}

// The list order is the plug order: the keyboard at index 0, product 0xF541 at 1 and product
// 0xF538 at 2, as the index-based tests below rely on.
class ThreeDevices : public ::testing::Test {
protected:
    void SetUp() override {
        // The keyboard is plugged with its own bus options; the two feature devices use the
        // defaults.
        bench.bus.Plug(keyboard, keyboard->BusOptions());
        bench.bus.Plug(model12);
        bench.bus.Plug(model14);
        bench.Start();
        bench.TakeLog();
    }

    std::shared_ptr<sim::SimPeripheral> keyboard = sim::SimPeripheral::Keyboard();
    std::shared_ptr<FeatureDevice> model12 = std::make_shared<FeatureDevice>(0xF541);
    std::shared_ptr<FeatureDevice> model14 = std::make_shared<FeatureDevice>(0xF538);
    HidBench bench;
};

struct EnumerateCase {
    const char* name;
    int stopAt;  // offer number (1-based) whose handler answers false; 0: never, -1: no handler
    int expected;
};

class EnumerateTest : public ThreeDevices, public ::testing::WithParamInterface<EnumerateCase> {};

// The handler answers false on the stopAt-th offer, and Enumerate's count still includes that
// offer. With stopAt 2, offers 1 and 2 are made, the second answers false, and the count is 2.
TEST_P(EnumerateTest, CountIncludesTheDeviceThatStopped) {
    const EnumerateCase& c = GetParam();
    std::vector<int> offered;
    // With no handler (stopAt -1), Enumerate is still expected to return 1.
    if (c.stopAt >= 0) {
        bench.controller->SetOnEnumerate([&](THidDevice&, int Idx) {
            offered.push_back(Idx);
            // Answers false only on the stopAt-th offer. stopAt 0 never matches, because the size
            // is at least 1 when compared, so all three are offered.
            return static_cast<int>(offered.size()) != c.stopAt;
        });
    }
    EXPECT_EQ(bench.controller->Enumerate(), c.expected);
    if (c.stopAt >= 0) {
        EXPECT_EQ(static_cast<int>(offered.size()), c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Controller, EnumerateTest,
                         ::testing::Values(EnumerateCase{"NoHandler", -1, 1}, EnumerateCase{"StopAtSecond", 2, 2},
                                           EnumerateCase{"StopAtFirst", 1, 1}, EnumerateCase{"AllOffered", 0, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ThreeDevices, EnumerateOffersCheckedOutDevicesAndClosesOnlyUnclaimedOnes) {
    THidDevice* claimed = nullptr;
    // Takes product 0xF538 before enumerating, to show that a checked-out device is still offered.
    ASSERT_TRUE(bench.controller->CheckOutByID(claimed, 0xFF4D, 0xF538));
    std::vector<int> offered;
    bench.controller->SetOnEnumerate([&](THidDevice& HidDev, int Idx) {
        offered.push_back(Idx);
        // The handler opens each device it is offered. Afterwards only the checked-out device
        // keeps its handle open.
        EXPECT_TRUE(HidDev.OpenFile()) << "a device being offered may be opened";
        return true;
    });
    EXPECT_EQ(bench.controller->Enumerate(), 3);
    // The indices passed to the handler count every listed device, the checked-out one included.
    EXPECT_EQ(offered, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(bench.system.OpenHandleCount(), 1) << "only the checked-out device keeps its handle";
    EXPECT_NE(claimed->HidFileHandle(), HidHandle::None);

    // An unplugged, checked-out device is not offered.
    bench.bus.Unplug(*model14);
    // Run lets the controller react to the unplug. The unplugged checked-out device is then no
    // longer offered, and the indices close up to 0 and 1.
    bench.Run();
    offered.clear();
    EXPECT_EQ(bench.controller->Enumerate(), 2);
    EXPECT_EQ(offered, (std::vector<int>{0, 1}));
}

TEST_F(ThreeDevices, CheckOutByIdWithProductWildcardTakesEachVendorDeviceOnce) {
    THidDevice* first = nullptr;
    THidDevice* second = nullptr;
    // Starts as a non-null pointer so the test can show that a refused check-out writes nullptr.
    THidDevice* third = reinterpret_cast<THidDevice*>(&bench);  // must be reset to none
    // A product of -1 matches any product of the vendor. Each call takes the next device in list
    // order that is not yet checked out.
    ASSERT_TRUE(bench.controller->CheckOutByID(first, 0xFF4D, -1));
    EXPECT_EQ(first->Attributes().ProductID, 0xF541);
    ASSERT_TRUE(bench.controller->CheckOutByID(second, 0xFF4D, -1));
    EXPECT_EQ(second->Attributes().ProductID, 0xF538);
    // Refused, because both of the vendor's devices are already out.
    EXPECT_FALSE(bench.controller->CheckOutByID(third, 0xFF4D, -1));
    EXPECT_EQ(third, nullptr);
    // A vendor of -1 matches nothing, even with a product that is listed.
    EXPECT_FALSE(bench.controller->CheckOutByID(third, -1, 0xF541)) << "-1 is no vendor wildcard";
    EXPECT_EQ(bench.controller->CountByID(0xFF4D, -1), 2) << "checked-out devices still count";
    // Only the keyboard is left checked in.
    EXPECT_EQ(Of(*bench.controller), (Counters{1, 2, 0}));
}

struct CheckOutCase {
    const char* name;
    std::function<bool(THidDeviceController&, THidDevice*&)> checkOut;
    // An expected product of 0 means the check-out must be refused.
    int expectedProduct;  // 0: refused
};

class CheckOutFamilyTest : public ThreeDevices, public ::testing::WithParamInterface<CheckOutCase> {};

TEST_P(CheckOutFamilyTest, TakesTheFirstMatchingDevice) {
    const CheckOutCase& c = GetParam();
    THidDevice* device = nullptr;
    const bool taken = c.checkOut(*bench.controller, device);
    EXPECT_EQ(taken, c.expectedProduct != 0);
    // A refused check-out leaves the pointer null and all three devices checked in.
    if (c.expectedProduct == 0) {
        EXPECT_EQ(device, nullptr);
        EXPECT_EQ(Of(*bench.controller), (Counters{3, 0, 0}));
    } else {
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->Attributes().ProductID, c.expectedProduct);
        EXPECT_TRUE(device->IsCheckedOut());
        EXPECT_EQ(Of(*bench.controller), (Counters{2, 1, 0}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Controller, CheckOutFamilyTest,
    ::testing::Values(
        CheckOutCase{"First", [](auto& c, auto& d) { return c.CheckOut(d); }, sim::SimPeripheral::kKeyboardProductId},
        CheckOutCase{"ByIndex", [](auto& c, auto& d) { return c.CheckOutByIndex(d, 2); }, 0xF538},
        CheckOutCase{"ByIndexOutside", [](auto& c, auto& d) { return c.CheckOutByIndex(d, 3); }, 0},
        CheckOutCase{"ByIndexNegative", [](auto& c, auto& d) { return c.CheckOutByIndex(d, -1); }, 0},
        CheckOutCase{"ByClass", [](auto& c, auto& d) { return c.CheckOutByClass(d, u"HIDClass"); }, 0xF541},
        CheckOutCase{"ByEmptyClass", [](auto& c, auto& d) { return c.CheckOutByClass(d, u""); }, 0},
        // Names are read only from devices that may be opened, so an unclaimed device whose
        // name was never read does not match.
        CheckOutCase{"ByUnreadProductName", [](auto& c, auto& d) { return c.CheckOutByProductName(d, u"Tweezers"); },
                     0},
        CheckOutCase{"ByEmptyVendorName", [](auto& c, auto& d) { return c.CheckOutByVendorName(d, u""); }, 0},
        CheckOutCase{"ByCallback",
                     [](auto& c, auto& d) {
                         // Unlike the ByUnreadProductName case, a name asked for inside the
                         // callback matches, and the first device with it is 0xF541.
                         return c.CheckOutByCallback(
                             d, [](THidDevice& HidDev) { return HidDev.ProductName() == u"Tweezers"; });
                     },
                     0xF541}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ThreeDevices, CallbackFormsCloseTheHandlesOfDevicesNotTaken) {
    // The callback opens each device itself. Once the count is done, none of those handles stay
    // open.
    const int counted = bench.controller->CountByCallback(
        [](THidDevice& HidDev) { return HidDev.OpenFile() && HidDev.Attributes().VendorID == 0xFF4D; });
    EXPECT_EQ(counted, 2);
    EXPECT_EQ(bench.system.OpenHandleCount(), 0);
    THidDevice* device = nullptr;
    ASSERT_TRUE(bench.controller->CheckOutByCallback(
        device, [](THidDevice& HidDev) { return HidDev.OpenFile() && HidDev.Attributes().ProductID == 0xF538; }));
    EXPECT_EQ(bench.system.OpenHandleCount(), 1) << "the taken device keeps its handle";
    // Only the checked-out device can have its name read now, so the count is 1.
    EXPECT_EQ(bench.controller->CountByProductName(u"Tweezers"), 1)
        << "only the checked-out device may be asked for its name";
}

TEST_F(ThreeDevices, CheckOutOfCheckedOutOrUnlinkedDeviceChangesNothing) {
    THidDevice& device = bench.controller->Device(1);
    ASSERT_TRUE(device.CheckOut());
    // A second CheckOut on the same object fails and leaves the counters as they are.
    EXPECT_FALSE(device.CheckOut());
    EXPECT_EQ(Of(*bench.controller), (Counters{2, 1, 0}));
    THidDevice* same = nullptr;
    // CheckOutByIndex refuses an entry that is already checked out.
    EXPECT_FALSE(bench.controller->CheckOutByIndex(same, 1));
    EXPECT_EQ(Of(*bench.controller), (Counters{2, 1, 0}));
}

TEST_F(ThreeDevices, CheckInTwiceAndCheckInOfNoneLeaveCountersRight) {
    THidDevice* device = nullptr;
    ASSERT_TRUE(bench.controller->CheckOutByID(device, 0xFF4D, 0xF541));
    THidDevice* copy = device;
    // CheckIn sets the caller's pointer to null.
    bench.controller->CheckIn(device);
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(Of(*bench.controller), (Counters{3, 0, 0}));
    // Checking in an object that is already checked in, or a null pointer, changes no counter.
    bench.controller->CheckIn(copy);    // already checked in
    bench.controller->CheckIn(device);  // none
    EXPECT_EQ(Of(*bench.controller), (Counters{3, 0, 0}));
}

TEST_F(ThreeDevices, CountersFollowCheckOutUnplugCheckInAndPasses) {
    THidDevice* a = nullptr;
    THidDevice* b = nullptr;
    ASSERT_TRUE(bench.controller->CheckOutByID(a, 0xFF4D, 0xF541));
    ASSERT_TRUE(bench.controller->CheckOutByID(b, 0xFF4D, 0xF538));
    EXPECT_EQ(Of(*bench.controller), (Counters{1, 2, 0}));
    // After the unplug, a stays checked out but moves from out to unplugged: {1,1,1}. Checking it
    // in drops it: {1,1,0}. Plugging again lists a new checked-in entry: {2,1,0}. Checking in b
    // gives {3,0,0}.
    bench.bus.Unplug(*model12);
    bench.Run();
    EXPECT_EQ(Of(*bench.controller), (Counters{1, 1, 1}));
    bench.controller->CheckIn(a);
    EXPECT_EQ(Of(*bench.controller), (Counters{1, 1, 0}));
    bench.bus.Plug(model12);
    bench.Run();
    EXPECT_EQ(Of(*bench.controller), (Counters{2, 1, 0}));
    bench.controller->CheckIn(b);
    EXPECT_EQ(Of(*bench.controller), (Counters{3, 0, 0}));
}

TEST_F(ThreeDevices, FreeingACheckedOutDeviceLeavesAFreshObjectAtTheSamePlace) {
    THidDevice* device = nullptr;
    ASSERT_TRUE(bench.controller->CheckOutByIndex(device, 1));
    std::vector<std::uint8_t> report(19);
    // A 19-byte feature report succeeds, so the device has been in use, with an open handle,
    // before it is freed.
    ASSERT_TRUE(device->SetFeature(report, 19));
    const std::u16string path = device->PnPInfo().DevicePath();

    // Free nulls the pointer, closes the handle and puts a new, unclaimed object for the same path
    // at index 1.
    THidDevice::Free(device);
    EXPECT_EQ(device, nullptr);
    ASSERT_EQ(bench.controller->Count(), 3u);
    THidDevice& fresh = bench.controller->Device(1);
    EXPECT_EQ(fresh.PnPInfo().DevicePath(), path);
    EXPECT_FALSE(fresh.IsCheckedOut());
    EXPECT_EQ(fresh.HidFileHandle(), HidHandle::None);
    EXPECT_EQ(bench.system.OpenHandleCount(), 0);
    EXPECT_EQ(Of(*bench.controller), (Counters{3, 0, 0}));
    bench.bus.ChangeOtherDevice();
    // A change to an unrelated device runs a pass, and an empty log shows that the pass finds the
    // fresh object already listed.
    EXPECT_EQ(bench.Run(), std::vector<std::string>{}) << "the fresh object is the listed one";
}

TEST_F(ThreeDevices, FreeingWhenTheReplacementCannotBeCreatedDropsTheEntry) {
    THidDevice* device = nullptr;
    ASSERT_TRUE(bench.controller->CheckOutByIndex(device, 1));
    // Index 1 is the 0xF541 device. With it unable to open, no replacement can be made, so the
    // entry goes and two remain.
    bench.bus.SetOpenMode(*model12, sim::OpenMode::Never);
    THidDevice::Free(device);
    EXPECT_EQ(bench.controller->Count(), 2u);
    EXPECT_EQ(Of(*bench.controller), (Counters{2, 0, 0}));
}

}  // namespace
}  // namespace zrflash::hid::test
