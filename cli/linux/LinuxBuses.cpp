// The buses of the command-line program on Linux.
#include "cli/linux/LinuxBuses.h"

#include <iostream>
#include <string>

#include "cli/linux/LinuxConsoleWait.h"
#include "platform/Utf.h"
#include "platform/linux/LinuxHidSystem.h"
#include "platform/linux/UdevHidDriver.h"
#include "sim/ReportDescriptors.h"
#include "sim/linux/SimHidrawDriver.h"

namespace zrflash::cli::linux_port {
namespace {

using platform::linux_port::LinuxHidDriver;
using platform::linux_port::LinuxHidSystem;

// One thread's connection: its wait, and the Linux HID system over the driver given.
class HidrawConnection : public BusConnection {
public:
    // Returns the same LinuxConsoleWait whose Watch the HID system built in Attach registers its
    // descriptors with, so the loop that waits on it is the one that runs their read handlers.
    ConsoleWait& Wait() override { return wait_; }
    // Prepare runs first, so a subclass can set up its driver before the Linux HID system is built
    // over Driver(). The system posts work through the gui's Post and watches descriptors through
    // wait_. Both gui and this are captured by reference, so they must outlive the HID system. A
    // second Attach replaces hidSystem_, which ends the reference returned before.
    hid::HidSystem& Attach(ConsoleGui& gui, platform::System& system) override {
        Prepare(system);
        hidSystem_ = std::make_unique<LinuxHidSystem>(
            Driver(), [&gui](std::function<void()> work) { gui.Post(std::move(work)); },
            [this](int descriptor, std::function<void()> onReadable) {
                return wait_.Watch(descriptor, std::move(onReadable));
            });
        // Errors from device-change notifications are printed to standard error, with the
        // program's name in front.
        hidSystem_->SetNotificationErrorHandler(
            [](const std::string& message) { std::cerr << "zrflash-cli: " << message << std::endl; });
        return *hidSystem_;
    }

protected:
    // Each subclass owns its driver as a member, and the reference must stay valid for as long as
    // hidSystem_ exists.
    virtual LinuxHidDriver& Driver() = 0;
    // Runs at the start of every Attach, before the HID system is built. The default does nothing,
    // which is all the udev connection needs.
    virtual void Prepare(platform::System&) {}
    // The system goes before the driver it stands on.
    void Release() { hidSystem_.reset(); }

private:
    // Declared before hidSystem_, so it is destroyed after it: any watch the HID system still
    // holds erases itself from this wait's map while the map still exists.
    LinuxConsoleWait wait_;
    std::unique_ptr<LinuxHidSystem> hidSystem_;
};

class UdevConnection final : public HidrawConnection {
public:
    // Release runs in the derived destructor because driver_ belongs to this class and is
    // destroyed before the base's hidSystem_ would be. The system has to go while its driver still
    // exists.
    ~UdevConnection() override { Release(); }

private:
    LinuxHidDriver& Driver() override { return driver_; }
    platform::linux_port::UdevHidDriver driver_;
};

class HidrawBus final : public InstrumentBus {
public:
    // The path argument is ignored: each call gives a fresh udev connection with its own wait and
    // driver.
    std::unique_ptr<BusConnection> Connect(const std::u16string&) override {
        return std::make_unique<UdevConnection>();
    }
};

// The simulated instruments as hidraw nodes /dev/hidraw0, 1, ... A connection for one instrument
// carries that one alone, so no instrument is ever reached from two threads.
class SimulatedConnection final : public HidrawConnection {
public:
    // The list is copied, so the connection shares the same SimDevice objects through shared_ptr.
    // An empty onlyPath plugs every instrument.
    SimulatedConnection(const std::vector<std::shared_ptr<sim::SimDevice>>& instruments, const std::u16string& onlyPath)
        : instruments_(instruments), onlyPath_(onlyPath) {}
    // Frees the HID system before driver_, which this class owns, is destroyed.
    ~SimulatedConnection() override { Release(); }

private:
    LinuxHidDriver& Driver() override { return driver_; }
    // Runs at every Attach before the system exists. The driver's simulated time passes through
    // system.Sleep, and system is captured by reference, so it must outlive the driver's use of
    // elapse.
    void Prepare(platform::System& system) override {
        driver_.elapse = [&system](int milliseconds) { system.Sleep(milliseconds); };
        for (std::size_t i = 0; i < instruments_.size(); ++i) {
            // The node name comes from the list index, not from a count of plugged nodes. For
            // example, with onlyPath "/dev/hidraw2", only i = 2 passes the comparison, which is
            // made in UTF-16.
            const std::string devnode = "/dev/hidraw" + std::to_string(i);
            if (!onlyPath_.empty() && platform::Utf8ToUtf16(devnode) != onlyPath_) continue;
            const auto identity = instruments_[i]->Identity();
            // The sysfs path carries the same index twice. Each node gets the program's instrument
            // report descriptor and the vendor and product IDs of its instrument.
            auto& node =
                driver_.Plug(devnode,
                             "/sys/devices/virtual/zrflash-cli/0003:FF4D:" + std::to_string(i) + "/hidraw/hidraw" +
                                 std::to_string(i),
                             identity.vendorId, identity.productId, sim::InstrumentReportDescriptor(), instruments_[i]);
            // The identity holds UTF-16 text, and the node keeps UTF-8 strings.
            node.node.manufacturer = platform::Utf16ToUtf8(identity.manufacturer);
            node.node.product = platform::Utf16ToUtf8(identity.product);
            node.node.versionNumber = identity.versionNumber;
        }
    }

    std::vector<std::shared_ptr<sim::SimDevice>> instruments_;
    std::u16string onlyPath_;
    sim::SimHidrawDriver driver_;
};

}  // namespace

// Each call makes a new bus whose connections reach real hidraw devices through udev.
std::unique_ptr<InstrumentBus> MakeHidrawBus() { return std::make_unique<HidrawBus>(); }

// The instruments move into the generic simulated bus, which is instantiated with
// SimulatedConnection as its connection type.
std::unique_ptr<InstrumentBus> MakeSimulatedHidrawBus(std::vector<std::shared_ptr<sim::SimDevice>> instruments) {
    return std::make_unique<SimulatedInstrumentBus<SimulatedConnection>>(std::move(instruments));
}

}  // namespace zrflash::cli::linux_port
