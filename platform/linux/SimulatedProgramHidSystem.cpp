// The HID system of the Linux demonstration: the program's own hidraw HID system over the
// simulated driver, with one simulated model-12 instrument behind it. Everything above the
// driver's calls is what the real program runs.
#include "platform/ProgramHidSystem.h"
#include "platform/linux/LinuxHidSystem.h"
#include "platform/linux/QtGui.h"
#include "platform/Utf.h"
#include "sim/InstrumentBuilder.h"
#include "sim/ReportDescriptors.h"
#include "sim/linux/SimHidrawDriver.h"

namespace zrflash::platform {
namespace {

using linux_port::QtGui;

class SimulatedProgramHidSystem final : public ProgramHidSystem {
public:
    SimulatedProgramHidSystem(QtGui& gui, System& system)
        : instrument_(sim::InstrumentBuilder().Model12().Version("C1.28").Build()),
          hidSystem_(
              driver_, [&gui](std::function<void()> work) { gui.Post(std::move(work)); },
              [&gui](int descriptor, std::function<void()> onReadable) {
                  return gui.WatchDescriptor(descriptor, std::move(onReadable));
              }) {
        // Transfers take the instrument's time, as on the wire.
        driver_.elapse = [&system](int milliseconds) { system.Sleep(milliseconds); };
        const sim::SimDeviceIdentity identity = instrument_->Identity();
        sim::SimHidrawNode& node =
            driver_.Plug("/dev/hidraw0", "/sys/devices/virtual/zrflash-demo/0003:FF4D:F542.0001/hidraw/hidraw0",
                         identity.vendorId, identity.productId, sim::InstrumentReportDescriptor(), instrument_);
        node.node.manufacturer = Utf16ToUtf8(identity.manufacturer);
        node.node.product = Utf16ToUtf8(identity.product);
        node.node.versionNumber = identity.versionNumber;
    }
    hid::HidSystem& Hid() override { return hidSystem_; }

private:
    std::shared_ptr<sim::SimInstrument> instrument_;
    sim::SimHidrawDriver driver_;
    linux_port::LinuxHidSystem hidSystem_;
};

}  // namespace

// The Linux executables run on the Qt GUI alone.
std::unique_ptr<ProgramHidSystem> MakeProgramHidSystem(Gui& gui, System& system) {
    return std::make_unique<SimulatedProgramHidSystem>(dynamic_cast<QtGui&>(gui), system);
}

}  // namespace zrflash::platform
