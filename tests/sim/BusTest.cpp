// The virtual bus and its HID system: enumeration, opening, transfers and notifications.
#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "sim/SimHidSystem.h"
#include "sim/SimPeripheral.h"
#include "sim/VirtualHidBus.h"

namespace zrflash::sim {
namespace {

using hid::HidAccess;
using hid::HidHandle;

// Records the exact bytes of every transfer.
class RecordingDevice : public SimDevice {
public:
    // This is the identity the bus enumerates for this device: vendor 0xFF4D, product 0xF538 and
    // 19-byte feature reports.
    SimDeviceIdentity Identity() const override {
        SimDeviceIdentity identity;
        identity.vendorId = 0xFF4D;
        identity.productId = 0xF538;
        identity.featureReportLength = 19;
        return identity;
    }
    // Kept so tests can see that Plug hands in the bus as host, and that Unplug or the bus's
    // destruction sets it back to null.
    void AttachHost(SimDeviceHost* host) override { this->host = host; }
    // Copies exactly the span it is given, so a test can check how many bytes the system passed
    // through.
    bool SetFeature(std::span<const std::uint8_t> report) override {
        sent.emplace_back(report.begin(), report.end());
        return true;
    }
    // Fills every byte of the span with 0xA5, report ID included, so a test can see where the
    // system's write stopped.
    bool GetFeature(std::span<std::uint8_t> report) override {
        for (auto& byte : report) byte = 0xA5;
        return true;
    }
    SimDeviceHost* host = nullptr;
    std::vector<std::vector<std::uint8_t>> sent;
};

// Stands in for the event loop and the sleep. The bus posts work into a queue that runs only in
// Run, and every millisecond the bus is asked to let pass is added to elapsed.
struct BusBench {
    void Run() {
        // Takes each item off the queue before running it, so work that posts more work is also
        // run before Run returns.
        while (!posted.empty()) {
            auto work = std::move(posted.front());
            posted.pop_front();
            work();
        }
    }
    std::deque<std::function<void()>> posted;
    int elapsed = 0;
    VirtualHidBus bus{[this](std::function<void()> work) { posted.push_back(std::move(work)); },
                      [this](int milliseconds) { elapsed += milliseconds; }};
    SimHidSystem system{bus};
};

TEST(Bus, EnumerationFollowsPlugAndUnplugAndCanFailAsAWhole) {
    auto instrument = std::make_shared<RecordingDevice>();
    auto keyboard = SimPeripheral::Keyboard();
    BusBench bench;
    // An empty bus enumerates to an empty list, not to a failure.
    EXPECT_EQ(bench.system.EnumerateInterfaces(hid::kDefaultHidGuid)->size(), 0u);
    bench.bus.Plug(instrument);
    bench.bus.Plug(keyboard, keyboard->BusOptions());
    auto present = bench.system.EnumerateInterfaces(hid::kDefaultHidGuid);
    ASSERT_EQ(present->size(), 2u);
    // The first device plugged gets instance 1. The keyboard, plugged with its own options, is
    // listed second with its class description.
    EXPECT_EQ((*present)[0].deviceInstance, 1u);
    EXPECT_EQ((*present)[1].properties.ClassDescr, u"Keyboard");
    EXPECT_NE((*present)[0].path, (*present)[1].path);
    EXPECT_EQ(instrument->host, &bench.bus);

    bench.bus.Unplug(*instrument);
    EXPECT_EQ(instrument->host, nullptr);
    EXPECT_EQ(bench.system.EnumerateInterfaces(hid::kDefaultHidGuid)->size(), 1u);
    // A failing enumeration yields no list at all rather than a partial one.
    bench.bus.SetEnumerationFails(true);
    EXPECT_FALSE(bench.system.EnumerateInterfaces(hid::kDefaultHidGuid).has_value());
}

TEST(Bus, OpenModesDecideWhichAccessIsGranted) {
    struct Case {
        OpenMode mode;
        bool readWrite, queryOnly;
    };
    // Each row says which access kinds the mode grants: ReadWrite grants both, QueryOnly only
    // query access, and Never neither.
    for (const Case c : {Case{OpenMode::ReadWrite, true, true}, Case{OpenMode::QueryOnly, false, true},
                         Case{OpenMode::Never, false, false}}) {
        auto device = std::make_shared<RecordingDevice>();
        BusBench bench;
        BusInterfaceOptions options;
        options.openMode = c.mode;
        bench.bus.Plug(device, options);
        const auto path = (*bench.system.EnumerateInterfaces(hid::kDefaultHidGuid))[0].path;
        const HidHandle readWrite = bench.system.Open(path, HidAccess::ReadWrite);
        const HidHandle queryOnly = bench.system.Open(path, HidAccess::QueryOnly);
        EXPECT_EQ(readWrite != HidHandle::None, c.readWrite);
        EXPECT_EQ(queryOnly != HidHandle::None, c.queryOnly);
        const std::uint8_t report[19] = {};
        if (queryOnly != HidHandle::None) {
            EXPECT_FALSE(bench.system.SetFeature(queryOnly, report)) << "query access moves no reports";
        }
    }
}

TEST(Bus, TransfersMoveExactlyTheBytesPassedAndFailAfterUnplug) {
    auto instrument = std::make_shared<RecordingDevice>();
    BusBench bench;
    bench.bus.Plug(instrument);
    const auto path = (*bench.system.EnumerateInterfaces(hid::kDefaultHidGuid))[0].path;
    const HidHandle handle = bench.system.Open(path, HidAccess::ReadWrite);
    // The buffer is larger than a report, so each call's span, not the array, decides how many
    // bytes move. Byte 18 carries 21.
    std::uint8_t buffer[24] = {};
    buffer[18] = 21;
    ASSERT_TRUE(bench.system.SetFeature(handle, std::span(buffer, 19)));
    ASSERT_EQ(instrument->sent.size(), 1u);
    EXPECT_EQ(instrument->sent[0].size(), 19u);
    EXPECT_EQ(instrument->sent[0][18], 21);
    // A 10-byte get writes 0xA5 into bytes 0 to 9 only, so byte 10 keeps its zero.
    ASSERT_TRUE(bench.system.GetFeature(handle, std::span(buffer, 10)));
    EXPECT_EQ(buffer[9], 0xA5);
    EXPECT_EQ(buffer[10], 0) << "nothing beyond the size passed";
    EXPECT_FALSE(bench.system.SetFeature(handle, {})) << "a transfer carries at least the report ID";

    bench.bus.Unplug(*instrument);
    // After the unplug the handle stays open and counted. A transfer on it fails with
    // DeviceNotConnected, and the device receives nothing more.
    EXPECT_EQ(bench.system.OpenHandleCount(), 1) << "unplugging closes nothing";
    EXPECT_FALSE(bench.system.SetFeature(handle, std::span(buffer, 19)));
    EXPECT_EQ(bench.system.LastError(), hid::HidError::DeviceNotConnected);
    EXPECT_EQ(instrument->sent.size(), 1u);
    bench.system.Close(handle);
    EXPECT_EQ(bench.system.OpenHandleCount(), 0);
}

TEST(Bus, NotificationsArePostedAndStartWithTheFirstOne) {
    auto instrument = std::make_shared<RecordingDevice>();
    auto mouse = SimPeripheral::Mouse();
    BusBench bench;
    using hid::HidDeviceChange;
    std::vector<HidDeviceChange> seen;
    // Starting queues an Initial notification. It reaches the callback only when Run drains the
    // queue, together with the Changed ones for the two plugs and the other-device change.
    bench.system.StartDeviceChangeNotifications([&](HidDeviceChange change) { seen.push_back(change); });
    EXPECT_TRUE(seen.empty()) << "nothing runs before the loop";
    bench.bus.Plug(instrument);
    bench.bus.Plug(mouse, mouse->BusOptions());
    bench.bus.ChangeOtherDevice();
    bench.Run();
    EXPECT_EQ(seen, (std::vector<HidDeviceChange>{HidDeviceChange::Initial, HidDeviceChange::Changed,
                                                  HidDeviceChange::Changed, HidDeviceChange::Changed}));

    bench.bus.Unplug(*mouse);
    bench.system.StopDeviceChangeNotifications();
    bench.Run();
    EXPECT_EQ(seen.size(), 4u) << "none after the stop, even if already posted";
}

// The bus shares ownership of what is plugged in. While plugged, the device outlives its own
// scope, and after the unplug the open handle keeps it alive until Close drops the last reference.
TEST(Bus, KeepsWhatIsPluggedIntoItAliveUntilUnpluggedAndNoHandleIsLeft) {
    BusBench bench;
    std::weak_ptr<RecordingDevice> watched;
    {
        auto device = std::make_shared<RecordingDevice>();
        watched = device;
        bench.bus.Plug(device);
    }
    ASSERT_FALSE(watched.expired()) << "the bus holds it";
    const auto path = (*bench.system.EnumerateInterfaces(hid::kDefaultHidGuid))[0].path;
    const HidHandle handle = bench.system.Open(path, HidAccess::ReadWrite);
    const std::uint8_t report[19] = {};
    ASSERT_TRUE(bench.system.SetFeature(handle, report));
    EXPECT_EQ(watched.lock()->sent.size(), 1u);

    bench.bus.Unplug(*watched.lock());
    EXPECT_FALSE(watched.expired()) << "an open handle still names its interface";
    bench.system.Close(handle);
    EXPECT_TRUE(watched.expired());
}

// Destroying the bus detaches a device still plugged into it, so the device is left with no
// pointer to a bus that is gone.
TEST(Bus, ADeviceThatOutlivesItsBusIsDetached) {
    auto device = std::make_shared<RecordingDevice>();
    {
        BusBench bench;
        bench.bus.Plug(device);
        EXPECT_EQ(device->host, &bench.bus);
    }
    EXPECT_EQ(device->host, nullptr);
}

TEST(Bus, DevicesLetTimePassAndUnplugThemselvesThroughTheirHost) {
    auto instrument = std::make_shared<RecordingDevice>();
    BusBench bench;
    bench.bus.Plug(instrument);
    // A device asks its host for time to pass. The bus forwards the milliseconds to its second
    // callback, here the bench's elapsed counter.
    instrument->host->Elapse(20);
    EXPECT_EQ(bench.elapsed, 20);
    // A device may unplug itself through its host, with the same effect as unplugging it on the
    // bus: it drops out of IsPlugged and out of enumeration.
    instrument->host->Unplug(*instrument);
    EXPECT_FALSE(bench.bus.IsPlugged(*instrument));
    EXPECT_EQ(bench.system.EnumerateInterfaces(hid::kDefaultHidGuid)->size(), 0u);
}

}  // namespace
}  // namespace zrflash::sim
