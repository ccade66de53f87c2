// The hidraw HID system against a fake device tree: enumeration, opening, caps, feature reports,
// input reads, hot-plug, errors from the hot-plug callback and the report of an instrument that
// may not be opened.
#include <gtest/gtest.h>

#include <cerrno>
#include <deque>

#include "hid/EControllerError.h"
#include "hid/HidErrorNumber.h"
#include "hid/HidQueries.h"
#include "platform/linux/LinuxHidSystem.h"
#include "sim/InstrumentBuilder.h"
#include "sim/ReportDescriptors.h"
#include "sim/linux/SimHidrawDriver.h"

namespace zrflash::test {
namespace {

using namespace zrflash::hid;
using platform::linux_port::DescriptorWatch;
using platform::linux_port::LinuxHidSystem;

// The instrument is plugged under this node. OpenInstrument opens the same path, given as a u16
// string.
constexpr char kInstrumentNode[] = "/dev/hidraw3";
// The hex part before the hidraw directory numbers this plugging. The replugs below pass a new
// number, and that is what gives the interface a new device instance.
constexpr char kInstrumentSyspath[] = "/sys/devices/usb1/1-2/1-2:1.0/0003:FF4D:F542.0007/hidraw/hidraw3";

// Stands in for the system's descriptor watch. The bound flag is true exactly while the watch
// object lives, so a test can see whether the system still holds it.
class FakeWatch final : public DescriptorWatch {
public:
    explicit FakeWatch(bool& watching) : watching_(watching) { watching_ = true; }
    ~FakeWatch() override { watching_ = false; }

private:
    bool& watching_;
};

class LinuxHidSystemTest : public testing::Test {
protected:
    // The system gets three things: the driver, a poster that only queues work in posted, and a
    // watch factory that records the monitor's descriptor and readable callback. Because the
    // poster only queues, nothing runs until RunPosted. system is declared last, so every member
    // these lambdas touch is built before it and outlives it.
    LinuxHidSystemTest()
        : system(
              driver, [this](std::function<void()> work) { posted.push_back(std::move(work)); },
              [this](int descriptor, std::function<void()> onReadable) {
                  watchedDescriptor = descriptor;
                  monitorReadable = std::move(onReadable);
                  return std::make_unique<FakeWatch>(watching);
              }) {}

    // Runs queued work in order, including work queued by the work that runs. Each item is moved
    // out and popped before it is called, so a push made while it runs cannot disturb it.
    void RunPosted() {
        while (!posted.empty()) {
            auto work = std::move(posted.front());
            posted.pop_front();
            work();
        }
    }
    // Plugs the instrument with its report descriptor but no simulated instrument. It returns the
    // node so a test can set its permission, name or input queue.
    sim::SimHidrawNode& PlugInstrument(const char* syspath = kInstrumentSyspath) {
        return driver.Plug(kInstrumentNode, syspath, 0xFF4D, 0xF542, sim::InstrumentReportDescriptor());
    }
    HidHandle OpenInstrument(HidAccess access = HidAccess::ReadWrite) { return system.Open(u"/dev/hidraw3", access); }

    sim::SimHidrawDriver driver;
    std::deque<std::function<void()>> posted;
    int watchedDescriptor = -1;
    bool watching = false;
    std::function<void()> monitorReadable;
    LinuxHidSystem system;
};

// deviceInstance identifies one plugging. It differs between the two interfaces, stays equal
// across scans, and is new when the same node name returns under a new sysfs path.
TEST_F(LinuxHidSystemTest, ListsEveryHidrawInterfaceWithAnInstanceThatLastsUntilReplugged) {
    auto& instrument = PlugInstrument();
    instrument.node.name = "ZR Пинцет";
    instrument.node.manufacturer = "ZR";
    // Even with an empty report descriptor this interface is listed: listing does not reject an
    // interface over its descriptor.
    driver.Plug("/dev/hidraw0", "/sys/devices/usb1/1-1/0003:046D:C31C.0001/hidraw/hidraw0", 0x046D, 0xC31C, {});

    auto first = system.EnumerateInterfaces(kDefaultHidGuid);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->size(), 2u);
    const HidInterface& listed = (*first)[0];
    EXPECT_EQ(listed.path, u"/dev/hidraw3");
    // Built from the vendor and product ids the node was plugged with, in uppercase hex.
    EXPECT_EQ(listed.properties.HardwareID, std::vector<std::u16string>{u"HID\\VID_FF4D&PID_F542"});
    EXPECT_EQ(listed.properties.DeviceDescr, u"ZR Пинцет");
    EXPECT_EQ(listed.properties.Mfg, u"ZR");
    EXPECT_EQ(listed.properties.ClassDescr, u"HIDClass");
    EXPECT_NE(listed.deviceInstance, (*first)[1].deviceInstance);

    auto again = system.EnumerateInterfaces(kDefaultHidGuid);
    EXPECT_EQ((*again)[0].deviceInstance, listed.deviceInstance);

    // Unplugged and plugged again: the kernel gives the same node name to a new HID device.
    driver.Unplug(kInstrumentNode);
    PlugInstrument("/sys/devices/usb1/1-2/1-2:1.0/0003:FF4D:F542.0008/hidraw/hidraw3");
    auto replugged = system.EnumerateInterfaces(kDefaultHidGuid);
    ASSERT_EQ(replugged->size(), 2u);
    EXPECT_EQ(replugged->back().path, u"/dev/hidraw3");
    EXPECT_NE(replugged->back().deviceInstance, listed.deviceInstance);
}

TEST_F(LinuxHidSystemTest, AnswersNothingForOtherClassesAndFailsWhenUdevCannotList) {
    PlugInstrument();
    // Flipping one bit of data1 gives a class GUID that no hidraw interface matches. That yields
    // an empty list, not a failure; only a failing udev listing gives no list at all.
    Guid other = kDefaultHidGuid;
    other.data1 ^= 1;
    EXPECT_TRUE(system.EnumerateInterfaces(other)->empty());
    driver.enumerationFails = true;
    EXPECT_FALSE(system.EnumerateInterfaces(kDefaultHidGuid));
}

TEST_F(LinuxHidSystemTest, OpensAndComputesTheInstrumentsCaps) {
    PlugInstrument();
    system.EnumerateInterfaces(kDefaultHidGuid);
    const HidHandle handle = OpenInstrument();
    ASSERT_NE(handle, HidHandle::None);
    HidAttributes attributes;
    ASSERT_TRUE(system.GetAttributes(handle, attributes));
    EXPECT_EQ(attributes.VendorID, 0xFF4D);
    EXPECT_EQ(attributes.ProductID, 0xF542);
    HidCaps caps;
    ASSERT_TRUE(system.GetCaps(handle, caps));
    // The instrument's descriptor gives 19 feature bytes and declares no input report, hence the
    // 0.
    EXPECT_EQ(caps.FeatureReportByteLength, 19);
    EXPECT_EQ(caps.InputReportByteLength, 0);
    EXPECT_EQ(caps.UsagePage, 0xFF00);
    // After Close the handle is dead, so GetCaps fails with InvalidHandle, and the driver holds no
    // open descriptor.
    system.Close(handle);
    EXPECT_FALSE(system.GetCaps(handle, caps));
    EXPECT_EQ(system.LastError(), HidError::InvalidHandle);
    EXPECT_EQ(driver.OpenDescriptors(), 0);
}

// The parser refuses this descriptor. The open itself is not checked, but GetCaps fails with
// InvalidData.
TEST_F(LinuxHidSystemTest, AMalformedDescriptorGivesNoCaps) {
    driver.Plug(kInstrumentNode, kInstrumentSyspath, 0xFF4D, 0xF542, {0xA1, 0x01});
    const HidHandle handle = OpenInstrument();
    HidCaps caps;
    EXPECT_FALSE(system.GetCaps(handle, caps));
    EXPECT_EQ(system.LastError(), HidError::InvalidData);
}

TEST_F(LinuxHidSystemTest, AccessFollowsTheNodesPermissions) {
    struct Case {
        const char* name;
        sim::NodePermission permission;
        bool readWrite, queryOnly;
    };
    const Case cases[] = {
        {"read and write", sim::NodePermission::ReadWrite, true, true},
        {"read only", sim::NodePermission::ReadOnly, false, true},
        {"none", sim::NodePermission::None, false, false},
    };
    // Each case builds its own tree and system, with a poster that drops all work and no watch
    // factory. The fixture's driver and system stay unused.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SimHidrawDriver tree;
        LinuxHidSystem hid(
            tree, [](std::function<void()>) {}, nullptr);
        hid.SetAccessDeniedHandler([](const auto&) { return std::optional<std::u16string>(); });
        tree.Plug(kInstrumentNode, kInstrumentSyspath, 0xFF4D, 0xF542, sim::InstrumentReportDescriptor()).permission =
            c.permission;
        const HidHandle readWrite = hid.Open(u"/dev/hidraw3", HidAccess::ReadWrite);
        EXPECT_EQ(readWrite != HidHandle::None, c.readWrite);
        if (!c.readWrite) {
            // A refused read-write open leaves error number 5, whether the node is read-only or
            // allows nothing at all.
            EXPECT_EQ(ErrorNumber(hid.LastError()), 5u);
        }
        const HidHandle query = hid.Open(u"/dev/hidraw3", HidAccess::QueryOnly);
        EXPECT_EQ(query != HidHandle::None, c.queryOnly);
        // With no permission even the query-only open fails, so nothing further is tried.
        if (query == HidHandle::None) continue;
        // A query-only handle identifies the device but carries no reports.
        HidAttributes attributes;
        EXPECT_TRUE(hid.GetAttributes(query, attributes));
        std::vector<std::uint8_t> report(19);
        // Feature transfers on a query-only handle fail with the same error number 5 as a refused
        // open.
        EXPECT_FALSE(hid.SetFeature(query, report));
        EXPECT_EQ(ErrorNumber(hid.LastError()), 5u);
        EXPECT_FALSE(hid.GetFeature(query, report));
    }
}

TEST_F(LinuxHidSystemTest, PassesFeatureReportsWithExactlyTheLengthAsked) {
    auto instrument = sim::InstrumentBuilder().Model12().Build();
    // Attaching a simulated instrument makes the driver answer feature reports from it. The driver
    // also records each buffer length and the bytes of each send.
    driver.Plug(kInstrumentNode, kInstrumentSyspath, 0xFF4D, 0xF542, sim::InstrumentReportDescriptor(), instrument);
    const HidHandle handle = OpenInstrument();
    // Command 21 reads the byte at 0x3FF (firmware state 1).
    std::vector<std::uint8_t> request(19, 0);
    // Bytes 1 and 2 carry the address high byte first (0x03, 0xFF), and byte 18, the last of 19,
    // carries the command. Byte 0 stays the report ID 0.
    request[1] = 0x03;
    request[2] = 0xFF;
    request[18] = 21;
    ASSERT_TRUE(system.SetFeature(handle, request));
    EXPECT_EQ(driver.sentFeatures.back(), request);
    // Prefilled with 0xEE so that any byte the answer did not overwrite would show.
    std::vector<std::uint8_t> answer(19, 0xEE);
    answer[0] = 0;  // the report ID goes first
    ASSERT_TRUE(system.GetFeature(handle, answer));
    // One set and one get, each passed to the kernel with exactly the 19 bytes asked.
    EXPECT_EQ(driver.featureRequestLengths, (std::vector<std::size_t>{19, 19}));
    EXPECT_EQ(answer[1], 1);   // the byte read: firmware state 1
    EXPECT_EQ(answer[5], 0);   // nothing of the old buffer is left
    EXPECT_EQ(answer[18], 0);  // status: done
    EXPECT_EQ(instrument->SetFeatureCount(), 1);
    EXPECT_EQ(instrument->GetFeatureCount(), 1);
}

TEST_F(LinuxHidSystemTest, FeatureFailuresBecomeThePlatformsErrorCodes) {
    struct Case {
        const char* name;
        int error;
        std::uint32_t code;
    };
    // Each case pairs the errno the driver fails every feature transfer with and the error number
    // the port turns it into. Sends and gets map alike.
    const Case cases[] = {{"stalled", EPIPE, 31}, {"gone", ENODEV, 1167}, {"timed out", ETIMEDOUT, 1460}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SimHidrawDriver tree;
        LinuxHidSystem hid(
            tree, [](std::function<void()>) {}, nullptr);
        tree.Plug(kInstrumentNode, kInstrumentSyspath, 0xFF4D, 0xF542, sim::InstrumentReportDescriptor()).featureError =
            c.error;
        const HidHandle handle = hid.Open(u"/dev/hidraw3", HidAccess::ReadWrite);
        std::vector<std::uint8_t> report(19);
        EXPECT_FALSE(hid.SetFeature(handle, report));
        EXPECT_EQ(ErrorNumber(hid.LastError()), c.code);
        EXPECT_FALSE(hid.GetFeature(handle, report));
        EXPECT_EQ(ErrorNumber(hid.LastError()), c.code);
    }
}

TEST_F(LinuxHidSystemTest, TransfersOnAnUnpluggedDeviceFailAsNotConnected) {
    auto instrument = sim::InstrumentBuilder().Model12().Build();
    driver.Plug(kInstrumentNode, kInstrumentSyspath, 0xFF4D, 0xF542, sim::InstrumentReportDescriptor(), instrument);
    const HidHandle handle = OpenInstrument();
    driver.Unplug(kInstrumentNode);
    std::vector<std::uint8_t> report(19);
    EXPECT_FALSE(system.SetFeature(handle, report));
    EXPECT_EQ(system.LastError(), HidError::DeviceNotConnected);
    // The failure comes before any transfer: the unplugged node's descriptor is refused, so no
    // bytes reach sentFeatures.
    EXPECT_TRUE(driver.sentFeatures.empty());
}

TEST_F(LinuxHidSystemTest, InputReportsArriveWithTheirIdByteFirst) {
    auto& node = PlugInstrument();
    node.input.push_back({0x11, 0x22, 0x33});
    // Only an OverlappedRead handle reads input. The queued report has 3 bytes and no ID byte.
    const HidHandle reader = OpenInstrument(HidAccess::OverlappedRead);
    std::vector<std::uint8_t> buffer(19, 0xEE);
    using Outcome = HidInputRead::Outcome;
    HidInputRead read = system.ReadInput(reader, buffer, 10);
    ASSERT_EQ(read.outcome, Outcome::Read);
    // Without report IDs the kernel leaves the ID byte out: the port puts the 0 back.
    EXPECT_EQ(read.length, 4u);
    EXPECT_EQ((std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + 4)),
              (std::vector<std::uint8_t>{0x00, 0x11, 0x22, 0x33}));

    // An empty queue within the 10 ms timeout gives Waiting, not Failed, and the handle stays
    // usable.
    EXPECT_EQ(system.ReadInput(reader, buffer, 10).outcome, Outcome::Waiting);  // nothing came

    // Unplugged: the read fails, and every later one fails at once as not connected.
    driver.Unplug(kInstrumentNode);
    EXPECT_EQ(system.ReadInput(reader, buffer, 10).outcome, Outcome::Failed);
    EXPECT_EQ(system.ReadInput(reader, buffer, 10).outcome, Outcome::Failed);
    EXPECT_EQ(system.LastError(), HidError::DeviceNotConnected);

    // Only a reader's handle waits for input.
    const HidHandle synchronous = OpenInstrument();
    // A ReadWrite handle has no reader, so ReadInput refuses it as InvalidHandle instead of
    // waiting.
    EXPECT_EQ(system.ReadInput(synchronous, buffer, 10).outcome, Outcome::Failed);
    EXPECT_EQ(system.LastError(), HidError::InvalidHandle);
}

TEST_F(LinuxHidSystemTest, ADeviceWithReportIdsDeliversItsOwnIdByte) {
    const std::vector<std::uint8_t> withIds = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x02,
                                               0x75, 0x08, 0x95, 0x02, 0x09, 0x01, 0x81, 0x02, 0xC0};
    // This descriptor declares report ID 2, so the kernel's bytes already start with the ID and
    // the port adds nothing. Three bytes come in and three go out, into a buffer of exactly 3.
    driver.Plug(kInstrumentNode, kInstrumentSyspath, 0xFF4D, 0xF542, withIds).input.push_back({0x02, 0xAA, 0xBB});
    const HidHandle reader = OpenInstrument(HidAccess::OverlappedRead);
    std::vector<std::uint8_t> buffer(3);
    const HidInputRead read = system.ReadInput(reader, buffer, 10);
    ASSERT_EQ(read.outcome, HidInputRead::Outcome::Read);
    EXPECT_EQ(read.length, 3u);
    EXPECT_EQ(buffer, (std::vector<std::uint8_t>{0x02, 0xAA, 0xBB}));
}

TEST_F(LinuxHidSystemTest, NotifiesOnceAtStartThenForEachBurstOfMonitorEvents) {
    std::vector<HidDeviceChange> notifications;
    system.StartDeviceChangeNotifications([&](HidDeviceChange change) { notifications.push_back(change); });
    EXPECT_TRUE(notifications.empty());  // posted, not called from inside the start
    // The descriptor handed to the watch factory is the driver's monitor, opened during the start.
    EXPECT_EQ(watchedDescriptor, driver.MonitorDescriptor());
    RunPosted();
    EXPECT_EQ(notifications, std::vector<HidDeviceChange>{HidDeviceChange::Initial});

    PlugInstrument();
    driver.Plug("/dev/hidraw4", "/sys/x/hidraw4", 1, 2, {});
    // Two plugs before one wake give a single Changed. A wake drains every pending event and
    // notifies once for the burst.
    monitorReadable();
    EXPECT_EQ(notifications, (std::vector<HidDeviceChange>{HidDeviceChange::Initial, HidDeviceChange::Changed}));
    monitorReadable();  // woken with nothing new: no notification
    EXPECT_EQ(notifications.size(), 2u);

    // Stopping destroys the watch and closes the monitor.
    system.StopDeviceChangeNotifications();
    EXPECT_FALSE(watching);
    EXPECT_FALSE(driver.monitorOpen);
}

TEST_F(LinuxHidSystemTest, WithoutAMonitorTheFirstNotificationStillComes) {
    // When the monitor fails to open, no watch is made, yet the Initial notification is still
    // posted.
    driver.monitorFails = true;
    int notifications = 0;
    system.StartDeviceChangeNotifications([&](HidDeviceChange) { ++notifications; });
    RunPosted();
    EXPECT_EQ(notifications, 1);
    EXPECT_FALSE(watching);
}

TEST_F(LinuxHidSystemTest, AnErrorFromTheCallbackIsShownAndTheNotificationsGoOn) {
    std::vector<std::string> errors;
    // The error handler receives the exception's message. Throws from both the posted Initial call
    // and the monitor-driven Changed call are caught inside the system.
    system.SetNotificationErrorHandler([&](const std::string& message) { errors.push_back(message); });
    int calls = 0;
    system.StartDeviceChangeNotifications([&](HidDeviceChange) {
        ++calls;
        throw EControllerError(kDeviceCannotBeOpened);
    });
    EXPECT_NO_THROW(RunPosted());
    // The plug gives the wake a pending event; a wake with nothing new would not call back at all.
    PlugInstrument();
    EXPECT_NO_THROW(monitorReadable());
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(errors, (std::vector<std::string>{kDeviceCannotBeOpened, kDeviceCannotBeOpened}));

    // Nobody to show it to: it still stops in the port.
    system.SetNotificationErrorHandler(nullptr);
    // Another plug, so that this wake reaches the callback again. With no handler the throw is
    // still swallowed, and errors stays at 2.
    driver.Plug("/dev/hidraw4", "/sys/x/hidraw4", 1, 2, {});
    EXPECT_NO_THROW(monitorReadable());
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(errors.size(), 2u);
}

TEST_F(LinuxHidSystemTest, ReportsAnInterfaceThatMayNotBeOpenedOncePerPlugging) {
    std::vector<std::u16string> denied;
    system.SetAccessDeniedHandler([&](const HidAccessDenied& refused) {
        denied.push_back(refused.path);
        EXPECT_EQ(refused.vendorId, 0xFF4D);
        EXPECT_EQ(refused.productId, 0xF542);
        return std::optional<std::u16string>();
    });
    // With no permission, both the read-write open (AccessDenied) and the query-only open fail.
    PlugInstrument().permission = sim::NodePermission::None;
    system.EnumerateInterfaces(kDefaultHidGuid);
    EXPECT_EQ(OpenInstrument(), HidHandle::None);
    EXPECT_EQ(system.LastError(), HidError::AccessDenied);
    EXPECT_EQ(OpenInstrument(HidAccess::QueryOnly), HidHandle::None);
    // A second scan and another open of the same plugging must not report it a second time.
    system.EnumerateInterfaces(kDefaultHidGuid);
    EXPECT_EQ(OpenInstrument(), HidHandle::None);
    EXPECT_TRUE(denied.empty()) << "reported from the loop, not from inside the open";
    RunPosted();
    // Three refused opens across two scans give one report, and only once the posted work runs.
    EXPECT_EQ(denied, std::vector<std::u16string>{u"/dev/hidraw3"});

    // Unplugged, scanned without it, plugged in again (the kernel numbers it afresh) and tried.
    const auto replugWithoutPermission = [&](const char* syspath) {
        driver.Unplug(kInstrumentNode);
        system.EnumerateInterfaces(kDefaultHidGuid);
        PlugInstrument(syspath).permission = sim::NodePermission::None;
        system.EnumerateInterfaces(kDefaultHidGuid);
        EXPECT_EQ(OpenInstrument(), HidHandle::None);
    };
    replugWithoutPermission("/sys/devices/usb1/1-2/1-2:1.0/0003:FF4D:F542.0009/hidraw/hidraw3");
    RunPosted();
    // The new plugging is reported too: two reports in all.
    EXPECT_EQ(denied.size(), 2u);

    // A handler replaced before the loop got to the report does not hear of it.
    system.SetAccessDeniedHandler([&](const HidAccessDenied&) {
        ADD_FAILURE() << "an old report reached it";
        return std::optional<std::u16string>();
    });
    replugWithoutPermission("/sys/devices/usb1/1-2/1-2:1.0/0003:FF4D:F542.000A/hidraw/hidraw3");
    // The failing handler was current when the report was posted, but it is cleared before the
    // loop runs that report. The report then reaches no handler and nothing is called.
    system.SetAccessDeniedHandler(nullptr);
    RunPosted();
}

TEST_F(LinuxHidSystemTest, AnswersNotSupportedToTheOptionalQueries) {
    PlugInstrument();
    const HidHandle handle = OpenInstrument();
    HidQueries& queries = system.Queries();
    int count = 0;
    // The optional queries answer not supported: false, a None preparsed handle,
    // kHidpStatusNotImplemented, and no read started. None of them sends a feature report.
    EXPECT_FALSE(queries.GetNumInputBuffers(handle, count));
    EXPECT_EQ(queries.GetPreparsedData(handle), PreparsedDataHandle::None);
    std::uint32_t length = 0;
    EXPECT_EQ(queries.GetData(PreparsedDataHandle::None, kHidpInput, {}, length, {}), kHidpStatusNotImplemented);
    std::vector<std::uint8_t> buffer(19);
    EXPECT_FALSE(queries.StartRead(handle, buffer));
    EXPECT_TRUE(driver.sentFeatures.empty());
}

TEST_F(LinuxHidSystemTest, BindsOnlyWhileUdevAnswers) {
    // BindLibrary succeeds only while the driver reports udev available, for either library.
    // ReleaseLibrary unbinds again.
    driver.available = false;
    EXPECT_FALSE(system.BindLibrary(HidLibrary::SetupApi));
    EXPECT_FALSE(system.IsLibraryBound(HidLibrary::SetupApi));
    driver.available = true;
    EXPECT_TRUE(system.BindLibrary(HidLibrary::Hid));
    EXPECT_TRUE(system.IsLibraryBound(HidLibrary::Hid));
    system.ReleaseLibrary(HidLibrary::Hid);
    EXPECT_FALSE(system.IsLibraryBound(HidLibrary::Hid));
}

}  // namespace
}  // namespace zrflash::test
