// The HID system of the real bus: hidraw nodes listed and watched through udev.
#include "platform/ProgramHidSystem.h"
#include "platform/linux/LinuxHidSystem.h"
#include "platform/linux/QtGui.h"
#include "platform/linux/UdevHidDriver.h"
#include "platform/Utf.h"

namespace zrflash::platform {
namespace {

using linux_port::QtGui;

class HidrawProgramHidSystem final : public ProgramHidSystem {
public:
    explicit HidrawProgramHidSystem(QtGui& gui)
        : hidSystem_(
              driver_, [&gui](std::function<void()> work) { gui.Post(std::move(work)); },
              [&gui](int descriptor, std::function<void()> onReadable) {
                  return gui.WatchDescriptor(descriptor, std::move(onReadable));
              }) {
        // As the Windows program's loop shows an error that reached it: the message in a box.
        hidSystem_.SetNotificationErrorHandler([&gui](const std::string& message) {
            gui.ShowMessageBox(Utf8ToUtf16(message), u"", MessageBoxIcon::Error);
        });
    }
    hid::HidSystem& Hid() override { return hidSystem_; }

private:
    linux_port::UdevHidDriver driver_;
    linux_port::LinuxHidSystem hidSystem_;
};

}  // namespace

// The Linux executables run on the Qt GUI alone.
std::unique_ptr<ProgramHidSystem> MakeProgramHidSystem(Gui& gui, System&) {
    return std::make_unique<HidrawProgramHidSystem>(dynamic_cast<QtGui&>(gui));
}

}  // namespace zrflash::platform
