// The hidraw HID system with its real driver on a real kernel: the instrument and a keyboard made
// by uhid, found through libudev, sized from the kernel's descriptor, spoken to with feature
// reports, unplugged and plugged again through the udev monitor.
#include <gtest/gtest.h>

#include <cerrno>
#include <deque>

#include "UhidRig.h"
#include "platform/linux/LinuxHidSystem.h"
#include "platform/linux/UdevHidDriver.h"
#include "sim/InstrumentBuilder.h"

namespace zrflash::test {
namespace {

using namespace zrflash::hid;
using platform::linux_port::DescriptorWatch;
using platform::linux_port::LinuxHidSystem;
using platform::linux_port::UdevHidDriver;

// Also the vendor that rig.WaitGone waits on after an unplug.
constexpr std::uint16_t kVendor = sim::kInstrumentVendorId;

// Byte 0 stays zero as the report number, and the address goes big-endian into bytes 1 and 2, so
// 0x123 gives 0x01 then 0x23.
sim::InstrumentReport ReadByteRequest(std::uint16_t address) {
    sim::InstrumentReport request{};
    request[1] = static_cast<std::uint8_t>(address >> 8);
    request[2] = static_cast<std::uint8_t>(address & 0xFF);
    request[sim::kCommandByte] = sim::command::ReadByte;
    return request;
}

// The system gets no real loop. Posted work is queued for RunPosted to run, and the descriptor
// watch only records the udev monitor's descriptor and callback, so DeliverMonitorEvents can play
// the GUI loop.
class HidSystemVmTest : public testing::Test {
protected:
    HidSystemVmTest()
        : rig(sim::InstrumentBuilder().Model12().MemoryByte(0x123, 0xA5).Build()),
          system(
              driver, [this](std::function<void()> work) { posted.push_back(std::move(work)); },
              [this](int descriptor, std::function<void()> onReadable) {
                  // Set only once StartDeviceChangeNotifications has asked for a watch. Until then
                  // the descriptor stays at -1 and the callback empty.
                  monitorDescriptor = descriptor;
                  monitorReadable = std::move(onReadable);
                  return std::make_unique<DescriptorWatch>();
              }) {}

    // Runs the work in order, oldest first, until the queue is empty, so work posted by running
    // work also runs before this returns.
    void RunPosted() {
        while (!posted.empty()) {
            auto work = std::move(posted.front());
            posted.pop_front();
            work();
        }
    }
    // Waits for the udev monitor as the GUI loop would and hands its events to the system.
    bool DeliverMonitorEvents(int timeoutMs = 5000) {
        // Returns false without calling the callback if udev sent nothing within the timeout.
        // Callers must have started device change notifications first.
        if (!WaitReadable(monitorDescriptor, timeoutMs)) return false;
        monitorReadable();
        RunPosted();
        return true;
    }
    // Enumerates afresh on each call and compares only the first hardware ID, returning the first
    // match. It returns nothing both when enumeration fails and when no entry matches.
    std::optional<HidInterface> Listed(std::u16string_view hardwareId) {
        auto listed = system.EnumerateInterfaces(kDefaultHidGuid);
        if (!listed) return std::nullopt;
        for (const HidInterface& entry : *listed) {
            if (!entry.properties.HardwareID.empty() && entry.properties.HardwareID[0] == hardwareId) return entry;
        }
        return std::nullopt;
    }
    // Gives HidHandle::None when the instrument is not listed, so tests need only check the
    // handle.
    HidHandle OpenInstrument() {
        auto listed = Listed(u"HID\\VID_FF4D&PID_F542");
        return listed ? system.Open(listed->path, HidAccess::ReadWrite) : HidHandle::None;
    }

    // Declared before system, so the devices and driver are built first and the system, declared
    // last, is destroyed before them.
    UhidRig rig;
    UdevHidDriver driver;
    std::deque<std::function<void()>> posted;
    int monitorDescriptor = -1;
    std::function<void()> monitorReadable;
    LinuxHidSystem system;
};

TEST_F(HidSystemVmTest, ListsTheInstrumentAndTheKeyboardWithTheirHidParentsIdentity) {
    const auto instrumentNode = rig.PlugInstrument();
    const auto keyboardNode = rig.PlugKeyboard();
    ASSERT_TRUE(instrumentNode && keyboardNode);

    for (const auto& [node, vendor, product] :
         {std::tuple{*instrumentNode, kVendor, sim::kModel12ProductId},
          std::tuple{*keyboardNode, sim::SimPeripheral::kVendorId, sim::SimPeripheral::kKeyboardProductId}}) {
        SCOPED_TRACE(node.syspath);
        EXPECT_EQ(node.bus, 3u);
        EXPECT_EQ(node.vendorId, vendor);
        EXPECT_EQ(node.productId, product);
        EXPECT_EQ(node.devnode.rfind("/dev/hidraw", 0), 0u);
        EXPECT_EQ(node.driver, "hid-generic");
    }
    EXPECT_NE(instrumentNode->syspath.find("0003:FF4D:F542."), std::string::npos);
    EXPECT_EQ(instrumentNode->physical, "usb-0000:00:14.0-2/input0");

    const auto instrument = Listed(u"HID\\VID_FF4D&PID_F542");
    const auto keyboard = Listed(u"HID\\VID_1C4F&PID_0002");
    ASSERT_TRUE(instrument && keyboard);
    // The path is the devnode widened byte by byte, which keeps the ASCII device path unchanged.
    EXPECT_EQ(instrument->path, std::u16string(instrumentNode->devnode.begin(), instrumentNode->devnode.end()));
    EXPECT_NE(instrument->deviceInstance, keyboard->deviceInstance);

    HidHandle handle = system.Open(instrument->path, HidAccess::ReadWrite);
    ASSERT_NE(handle, HidHandle::None);
    HidAttributes attributes{};
    ASSERT_TRUE(system.GetAttributes(handle, attributes));
    EXPECT_EQ(attributes.VendorID, kVendor);
    EXPECT_EQ(attributes.ProductID, sim::kModel12ProductId);
    system.Close(handle);
}

// Caps are read with a query-only open, so no read or write access to the node is needed.
TEST_F(HidSystemVmTest, CapsComeFromTheKernelsDescriptor) {
    ASSERT_TRUE(rig.PlugInstrument() && rig.PlugKeyboard());
    struct Case {
        std::u16string hardwareId;
        std::uint16_t usagePage, usage, feature, input, output;
    };
    // The keyboard's lengths count the report ID byte: its 8-byte boot input gives 9 and its
    // 1-byte LED output gives 2.
    for (const Case& expected :
         {Case{u"HID\\VID_FF4D&PID_F542", 0xFF00, 1, 19, 0, 0}, Case{u"HID\\VID_1C4F&PID_0002", 0x01, 6, 0, 9, 2}}) {
        auto listed = Listed(expected.hardwareId);
        ASSERT_TRUE(listed);
        HidHandle handle = system.Open(listed->path, HidAccess::QueryOnly);
        ASSERT_NE(handle, HidHandle::None);
        HidCaps caps{};
        ASSERT_TRUE(system.GetCaps(handle, caps));
        EXPECT_EQ(caps.UsagePage, expected.usagePage);
        EXPECT_EQ(caps.Usage, expected.usage);
        EXPECT_EQ(caps.FeatureReportByteLength, expected.feature);
        EXPECT_EQ(caps.InputReportByteLength, expected.input);
        EXPECT_EQ(caps.OutputReportByteLength, expected.output);
        system.Close(handle);
    }
}

TEST_F(HidSystemVmTest, FeatureReportsCrossTheKernelExactlyBothWays) {
    ASSERT_TRUE(rig.PlugInstrument());
    HidHandle handle = OpenInstrument();
    ASSERT_NE(handle, HidHandle::None);
    // The trace is cleared so that it holds only the two exchanges this test makes.
    rig.Instrument().ClearTrace();

    const sim::InstrumentReport request = ReadByteRequest(0x123);
    ASSERT_TRUE(system.SetFeature(handle, request));
    // Nineteen bytes, the instrument's feature report length from the caps test.
    std::array<std::uint8_t, 19> answer{};
    // The report number goes first; stale bytes behind it must all be overwritten.
    answer.fill(0xEE);
    answer[0] = 0;
    ASSERT_TRUE(system.GetFeature(handle, answer));

    // The trace is read under the instrument device's mutex.
    std::lock_guard lock(rig.InstrumentDevice().DeviceMutex());
    const auto& trace = rig.Instrument().Trace();
    ASSERT_EQ(trace.size(), 2u);
    // The instrument got all 19 bytes, report number 0 first, and the program all 19 it answered.
    EXPECT_EQ(trace[0].bytes, std::vector<std::uint8_t>(request.begin(), request.end()));
    EXPECT_EQ(trace[1].bytes, std::vector<std::uint8_t>(answer.begin(), answer.end()));
    // 0xA5 is the byte the fixture's builder stored at address 0x123.
    EXPECT_EQ(answer[1], 0xA5);
    EXPECT_EQ(answer[sim::kStatusByte], 0);
    system.Close(handle);
}

TEST_F(HidSystemVmTest, UnplugAndReplugReachTheProgramThroughTheUdevMonitor) {
    ASSERT_TRUE(rig.PlugInstrument());
    std::vector<HidDeviceChange> notifications;
    system.StartDeviceChangeNotifications([&](HidDeviceChange change) { notifications.push_back(change); });
    // The Initial notification arrives as posted work, so the queue must run before it can be
    // checked.
    RunPosted();
    ASSERT_EQ(notifications, std::vector<HidDeviceChange>{HidDeviceChange::Initial});
    ASSERT_GE(monitorDescriptor, 0);
    const auto before = Listed(u"HID\\VID_FF4D&PID_F542");
    ASSERT_TRUE(before);

    rig.InstrumentDevice().Unplug();
    ASSERT_TRUE(DeliverMonitorEvents());
    // Waits until the kernel has removed the instrument, so the listing below cannot still find
    // it.
    ASSERT_TRUE(rig.WaitGone(kVendor));
    // At least Initial plus one change for the removal.
    EXPECT_GE(notifications.size(), 2u);
    EXPECT_FALSE(Listed(u"HID\\VID_FF4D&PID_F542"));

    const std::size_t afterUnplug = notifications.size();
    ASSERT_TRUE(rig.PlugInstrument());
    // The replug is only seen once the monitor's add events have been handed to the system.
    ASSERT_TRUE(DeliverMonitorEvents());
    EXPECT_GT(notifications.size(), afterUnplug);
    const auto after = Listed(u"HID\\VID_FF4D&PID_F542");
    ASSERT_TRUE(after);
    // The kernel numbers the replugged device afresh: a new instance.
    EXPECT_NE(after->deviceInstance, before->deviceInstance);
    system.StopDeviceChangeNotifications();
}

// The fault below also relies on a running udev monitor, which starting notifications creates.
TEST_F(HidSystemVmTest, ATransferInFlightFailsBeforeTheRemovalIsAnnounced) {
    ASSERT_TRUE(rig.PlugInstrument());
    system.StartDeviceChangeNotifications([](HidDeviceChange) {});
    RunPosted();
    HidHandle handle = OpenInstrument();
    ASSERT_NE(handle, HidHandle::None);
    {
        // The instrument's exchange count and fault plan are read and set under the device mutex.
        std::lock_guard lock(rig.InstrumentDevice().DeviceMutex());
        // The fetch after this command: the instrument vanishes while the kernel waits for it.
        rig.Instrument().Faults().UnplugAt(rig.Instrument().ExchangeCount() + 2);
    }
    const sim::InstrumentReport request = ReadByteRequest(0x123);
    ASSERT_TRUE(system.SetFeature(handle, request));
    std::array<std::uint8_t, 19> answer{};
    EXPECT_FALSE(system.GetFeature(handle, answer));
    // The failure is back while udev has not yet told anyone: the monitor is still quiet.
    EXPECT_FALSE(WaitReadable(monitorDescriptor, 0));
    // Then the removal does arrive, within five seconds.
    EXPECT_TRUE(WaitReadable(monitorDescriptor, 5000));
    // From now on the open descriptor only fails.
    EXPECT_FALSE(system.SetFeature(handle, request));
    system.Close(handle);
    // Notifications are stopped only after the handle is closed.
    system.StopDeviceChangeNotifications();
}

}  // namespace
}  // namespace zrflash::test
