// The controller's device-change passes: which events come, in which order, and what stays listed.
#include <gtest/gtest.h>

#include "sim/SimPeripheral.h"
#include "tests/hid/HidBench.h"

namespace zrflash::hid::test {
namespace {

using Log = std::vector<std::string>;

// Each row describes one start scenario: which peripherals are plugged before the controller
// exists, the exact log the first pass must produce, and the value Enumerate must return
// afterwards. In the ThreeInterfaces row it is 1 while three arrivals are logged, so enumerated is
// not a count of arrivals.
struct StartCase {
    const char* name;
    bool instrument;
    bool keyboard;
    bool mouse;
    Log expected;
    int enumerated;
};

class StartTest : public ::testing::TestWithParam<StartCase> {};

// The first pass comes from the initial notification the system posts at the start, which makes it
// report a change even with nothing attached.
TEST_P(StartTest, FirstPassReportsEveryInterfaceThenOneChange) {
    const StartCase& c = GetParam();
    auto instrument = std::make_shared<FeatureDevice>();
    auto keyboard = sim::SimPeripheral::Keyboard();
    auto mouse = sim::SimPeripheral::Mouse();
    HidBench bench;
    if (c.instrument) bench.bus.Plug(instrument);
    if (c.keyboard) bench.bus.Plug(keyboard, keyboard->BusOptions());
    if (c.mouse) bench.bus.Plug(mouse, mouse->BusOptions());
    bench.queue.RunPending();  // notifications before the start reach nobody

    // A controller is built and destroyed here only to show that construction alone lists nothing;
    // the controller under test is the one Start builds next.
    bench.controller = std::make_unique<THidDeviceController>(bench.system, THidControllerProperties{});
    EXPECT_EQ(bench.controller->Count(), 0u) << "no scan during construction";
    bench.controller.reset();

    // Start fills in logging handlers, builds the controller and drains the queue once, so the log
    // taken next holds exactly the first pass.
    bench.Start();
    EXPECT_EQ(bench.TakeLog(), c.expected);
    EXPECT_EQ(bench.controller->Enumerate(), c.enumerated);
    // Run drains the queue and then takes the whole log, so any event raised by the Enumerate call
    // above would also fail this check.
    EXPECT_EQ(bench.Run(), Log{}) << "nothing further is posted";
}

// The N in "arrival:N" is PnPInfo().DeviceID(); in these rows the bus numbers interfaces from 1 in
// plug order.
INSTANTIATE_TEST_SUITE_P(
    Controller, StartTest,
    ::testing::Values(StartCase{"Nothing", false, false, false, {"change"}, 0},
                      StartCase{"Instrument", true, false, false, {"arrival:1", "change"}, 1},
                      StartCase{
                          "ThreeInterfaces", true, true, true, {"arrival:1", "arrival:2", "arrival:3", "change"}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Plugging a, b and c gives instances 1, 2 and 3, and d later gets 4; the expected log shows the
// removals in reverse list order (3 before 2), each after its own unplug event, then the arrival,
// then a single change.
TEST(DeviceChange, OnePassReportsRemovalsLastFirstThenArrivalsThenOneChange) {
    auto a = std::make_shared<FeatureDevice>();
    auto b = std::make_shared<FeatureDevice>();
    auto c = std::make_shared<FeatureDevice>();
    auto d = std::make_shared<FeatureDevice>();
    HidBench bench;
    bench.bus.Plug(a);
    bench.bus.Plug(b);
    bench.bus.Plug(c);
    bench.Start();
    bench.TakeLog();

    bench.bus.Unplug(*b);
    bench.bus.Unplug(*c);
    bench.bus.Plug(d);
    // Three notifications are queued; the first pass sees all three changes, the others none.
    EXPECT_EQ(bench.Run(), (Log{"unplug:3", "removal:3", "unplug:2", "removal:2", "arrival:4", "change"}));
    // The survivor keeps its place ahead of the new arrival, so the list reads instance 1 and then
    // 4.
    ASSERT_EQ(bench.controller->Count(), 2u);
    EXPECT_EQ(bench.controller->Device(0).PnPInfo().DeviceID(), 1u);
    EXPECT_EQ(bench.controller->Device(1).PnPInfo().DeviceID(), 4u);
}

TEST(DeviceChange, BroadcastWithoutHidChangeRaisesNothingAndKeepsObjects) {
    auto instrument = std::make_shared<FeatureDevice>();
    HidBench bench;
    bench.bus.Plug(instrument);
    bench.Start();
    bench.TakeLog();
    // The address is kept so the comparison after the rescan can show that the listed object was
    // not replaced by the scan's copy.
    THidDevice* before = &bench.controller->Device(0);

    // ChangeOtherDevice posts a notification without touching any HID interface; unlike the first
    // pass at Start, this pass must raise no change event.
    bench.bus.ChangeOtherDevice();
    EXPECT_EQ(bench.Run(), Log{});
    ASSERT_EQ(bench.controller->Count(), 1u);
    EXPECT_EQ(&bench.controller->Device(0), before) << "the scan's duplicate is dropped, the listed object stays";
}

TEST(DeviceChange, NotificationDuringAPassIsDroppedNotQueued) {
    auto instrument = std::make_shared<FeatureDevice>();
    auto other = std::make_shared<FeatureDevice>();
    HidBench bench;
    bench.bus.Plug(instrument);
    // Only the first arrival plugs `other` and runs the nested loop; the guard returns early when
    // the handler runs again for `other` in the later pass.
    bool nested = false;
    THidControllerProperties properties;
    // A handler that runs a nested loop (as a message box does) while a device arrives.
    properties.OnArrival = [&](THidDevice&) {
        if (nested) return;
        nested = true;
        bench.bus.Plug(other);
        // This runs the notification that Plug just posted while the controller is still inside
        // its pass; the checks below expect it to be dropped.
        bench.queue.RunPending();
    };
    bench.Start(std::move(properties));
    // Only "change" is logged because Start keeps the caller's OnArrival and installs the logging
    // handler only for handlers left empty.
    EXPECT_EQ(bench.TakeLog(), Log{"change"});
    EXPECT_EQ(bench.controller->Count(), 1u) << "the nested notification started no pass";

    bench.bus.ChangeOtherDevice();
    bench.Run();
    // The unrelated notification starts a fresh pass, and that pass lists the device plugged
    // during the nested loop.
    EXPECT_EQ(bench.controller->Count(), 2u) << "the next notification finds it";
}

// checkedOut says whether instance 1 is claimed before it is unplugged; the other fields give the
// log of the unplug pass, Count and NumUnpluggedDevices after it, and the log expected from each
// later unrelated pass.
struct UnplugCase {
    const char* name;
    bool checkedOut;
    Log firstPass;
    std::size_t listedAfter;
    int unplugged;
    Log laterBroadcast;
};

class UnplugTest : public ::testing::TestWithParam<UnplugCase> {};

TEST_P(UnplugTest, RemovalDependsOnCheckOut) {
    const UnplugCase& c = GetParam();
    auto instrument = std::make_shared<FeatureDevice>();
    auto other = std::make_shared<FeatureDevice>();
    HidBench bench;
    bench.bus.Plug(instrument);
    bench.bus.Plug(other);
    bench.Start();
    bench.TakeLog();
    // Find skips unplugged objects. A checked-out object stays listed after its unplug, which is
    // why listedAfter is 2 in the CheckedOut row.
    THidDevice* device = bench.Find(1);
    if (c.checkedOut) {
        ASSERT_TRUE(device->CheckOut());
    }

    bench.bus.Unplug(*instrument);
    EXPECT_EQ(bench.Run(), c.firstPass);
    EXPECT_EQ(bench.controller->Count(), c.listedAfter);
    EXPECT_EQ(bench.controller->NumUnpluggedDevices(), c.unplugged);

    // A checked-out, unplugged device is reported again on every pass, whatever changed.
    bench.bus.ChangeOtherDevice();
    // The second broadcast gives the same log as the first, so the removal is repeated on every
    // pass, not just on the next one.
    EXPECT_EQ(bench.Run(), c.laterBroadcast);
    bench.bus.ChangeOtherDevice();
    EXPECT_EQ(bench.Run(), c.laterBroadcast);

    if (c.checkedOut) {
        EXPECT_FALSE(device->IsPluggedIn());
        EXPECT_TRUE(device->IsCheckedOut());
        // CheckIn takes the pointer by reference and nulls it, as the next check shows; it also
        // drops the unplugged object, so Count falls from 2 to 1.
        bench.controller->CheckIn(device);
        EXPECT_EQ(device, nullptr);
        EXPECT_EQ(bench.controller->NumUnpluggedDevices(), 0);
        EXPECT_EQ(bench.controller->Count(), 1u);
        bench.bus.ChangeOtherDevice();
        EXPECT_EQ(bench.Run(), Log{}) << "checked in, it is no longer reported";
    }
}

// CheckedIn: the device leaves the list at once (1 listed, 0 unplugged) and later passes log
// nothing. CheckedOut: it stays (2 listed, 1 unplugged) and each later pass repeats "removal:1",
// "change".
INSTANTIATE_TEST_SUITE_P(
    Controller, UnplugTest,
    ::testing::Values(UnplugCase{"CheckedIn", false, {"unplug:1", "removal:1", "change"}, 1, 0, {}},
                      UnplugCase{
                          "CheckedOut", true, {"unplug:1", "removal:1", "change"}, 2, 1, {"removal:1", "change"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DeviceChange, ReplugAfterCheckedOutUnplugGivesNewIndependentObject) {
    auto instrument = std::make_shared<FeatureDevice>();
    HidBench bench;
    bench.bus.Plug(instrument);
    bench.Start();
    bench.TakeLog();
    THidDevice* old = nullptr;
    // This claims the listed device that matches the two identifiers and stores it in old, so the
    // unplug below leaves a checked-out, unplugged object.
    ASSERT_TRUE(bench.controller->CheckOutByID(old, 0xFF4D, 0xF542));
    bench.bus.Unplug(*instrument);
    bench.Run();

    // Back in the same port: same instance number and path.
    sim::BusInterfaceOptions samePort;
    // Instance 1 makes the bus reuse the old instance number and path, so the fresh arrival logs
    // as "arrival:1", next to the stale object's repeated "removal:1".
    samePort.instance = 1;
    bench.bus.Plug(instrument, samePort);
    EXPECT_EQ(bench.Run(), (Log{"removal:1", "arrival:1", "change"}));
    ASSERT_EQ(bench.controller->Count(), 2u);
    // The fresh object is appended after the stale one, which stays at index 0.
    THidDevice* fresh = &bench.controller->Device(1);
    EXPECT_NE(fresh, old);
    EXPECT_TRUE(fresh->IsPluggedIn());
    EXPECT_FALSE(fresh->IsCheckedOut());
    EXPECT_FALSE(old->IsPluggedIn());

    std::vector<std::uint8_t> report(19);
    // The stale object refuses the transfer, and setSizes stays empty, so nothing reached the
    // replugged device through the old object.
    EXPECT_FALSE(old->SetFeature(report, 19)) << "the old object stays unplugged";
    EXPECT_TRUE(instrument->setSizes.empty());
    // The fresh object counts as checked in. The stale one counts only as unplugged, not as
    // checked out, even though it was claimed.
    EXPECT_EQ(bench.controller->NumCheckedInDevices(), 1);
    EXPECT_EQ(bench.controller->NumCheckedOutDevices(), 0);
    EXPECT_EQ(bench.controller->NumUnpluggedDevices(), 1);
}

TEST(DeviceChange, FailedEnumerationTreatsEveryListedDeviceAsGone) {
    auto a = std::make_shared<FeatureDevice>();
    auto b = std::make_shared<FeatureDevice>();
    HidBench bench;
    bench.bus.Plug(a);
    bench.bus.Plug(b);
    bench.Start();
    bench.TakeLog();
    // With enumeration failing, the pass treats every listed device as gone and reports them last
    // first (2, then 1), each unplug before its removal.
    bench.bus.SetEnumerationFails(true);
    bench.bus.ChangeOtherDevice();
    EXPECT_EQ(bench.Run(), (Log{"unplug:2", "removal:2", "unplug:1", "removal:1", "change"}));
    EXPECT_EQ(bench.controller->Count(), 0u);

    bench.bus.SetEnumerationFails(false);
    bench.bus.ChangeOtherDevice();
    // Once enumeration works again, both come back as arrivals in plug order with their old
    // instance numbers.
    EXPECT_EQ(bench.Run(), (Log{"arrival:1", "arrival:2", "change"}));
}

TEST(DeviceChange, ArrivalHandlerMayOpenTheNewDevice) {
    auto instrument = std::make_shared<FeatureDevice>();
    HidBench bench;
    bench.bus.Plug(instrument);
    std::u16string seenName;
    THidControllerProperties properties;
    properties.OnArrival = [&](THidDevice& HidDev) { seenName = HidDev.ProductName(); };
    bench.Start(std::move(properties));
    EXPECT_EQ(seenName, u"Tweezers");
    EXPECT_EQ(bench.controller->Device(0).ProductName(), u"Tweezers") << "kept once read";
}

TEST(DeviceChange, ControllerDestructionStopsNotificationsAndReleasesLibraries) {
    auto instrument = std::make_shared<FeatureDevice>();
    HidBench bench;
    bench.bus.Plug(instrument);
    bench.Start();
    THidDevice* device = bench.Find(1);
    ASSERT_TRUE(device->CheckOut());
    std::vector<std::uint8_t> report(19);
    ASSERT_TRUE(device->SetFeature(report, 19));
    bench.TakeLog();

    // The controller is destroyed while a checked-out device still holds an open handle. The
    // checks expect no unplug event, no open handle, both libraries unbound and notifications off.
    bench.controller.reset();
    EXPECT_EQ(bench.log, Log{}) << "the controller's own unplug handler is cleared first";
    EXPECT_EQ(bench.system.OpenHandleCount(), 0);
    EXPECT_EQ(bench.system.BindCount(HidLibrary::Hid), 0);
    EXPECT_EQ(bench.system.BindCount(HidLibrary::SetupApi), 0);
    EXPECT_FALSE(bench.system.Notifying());
    bench.bus.Unplug(*instrument);
    // RunPending returns how many items it ran; 1 shows the bus still posted the notification,
    // while the empty log shows that no handler ran.
    EXPECT_EQ(bench.queue.RunPending(), 1);  // the notification is posted but reaches no one
}

}  // namespace
}  // namespace zrflash::hid::test
