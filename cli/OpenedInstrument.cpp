// An instrument opened by the command-line program on the calling thread.
#include "cli/OpenedInstrument.h"

#include "hid/THidDeviceController.h"
#include "instrument/AccessDeniedNotice.h"
#include "instrument/ModelTable.h"
#include "platform/Utf.h"

namespace zrflash::cli {
namespace {

// How long FindInstrumentPaths runs the loop waiting for the controller's first pass over the bus.
constexpr auto kFirstPassLimit = std::chrono::seconds(5);

}  // namespace

OpenedInstrument::OpenedInstrument(CliContext& context, const std::u16string& path, bool recorded)
    : context_(context), path_(path), device_(platform::Utf16ToUtf8(path)), recorded_(recorded) {}

// The session goes first: its destructor closes the window and drops the form, which still uses
// the HID wrapper and the GUI. The connection member is destroyed after this body, so it outlives
// all three.
OpenedInstrument::~OpenedInstrument() {
    session_.reset();
    wrapped_.reset();
    gui_.reset();
}

bool OpenedInstrument::Open() {
    // The connection is narrowed to this path, and the session's own HID system narrows it again.
    connection_ = context_.bus.Connect(path_);
    ConsoleObservers observers;
    // The observers capture this and forward output only once EchoLog has turned echoLog_ on.
    observers.logLine = [this](std::u16string_view line) {
        if (echoLog_) context_.reporter.Log(device_, platform::Utf16ToUtf8(line));
    };
    observers.progress = [this](int position, int maximum) {
        // Progress reported while session_ is still being built is dropped, because the phase
        // cannot yet be read from the form.
        if (!echoLog_ || session_ == nullptr) return;
        std::string phase = progressPhase_;
        if (phase.empty()) {
            // When progressPhase_ is empty, the Preparing phase counts as the backup and any other
            // phase as the upload.
            phase = session_->Form().Update().Phase() == update::UpdatePhase::Preparing ? "backup" : "upload";
        }
        context_.reporter.Progress(device_, phase, position, maximum);
    };
    // Boxes are never dropped: with echo off they still appear as notes, prefixed with the device.
    observers.messageBox = [this](std::u16string_view text) {
        if (echoLog_) {
            context_.reporter.MessageBox(device_, platform::Utf16ToUtf8(text));
        } else {
            context_.reporter.Note(device_ + ": " + platform::Utf16ToUtf8(text));
        }
    };
    gui_ = std::make_unique<ConsoleGui>(connection_->Wait(), std::move(observers));
    hid::HidSystem* hid = &connection_->Attach(*gui_, context_.system);
    // Only a recorded opening is wrapped; wrapped_ owns the wrapper between the session and the
    // connection's HID system.
    if (recorded_ && context_.wrapHid) {
        wrapped_ = context_.wrapHid(*hid, path_);
        hid = wrapped_.get();
    }
    session_ = std::make_unique<InstrumentSession>(*gui_, context_.system, *hid, path_);
    // Connect waits for the form's first pass to take the instrument, and Poll must also read the
    // identification and version; either failure is reported here.
    if (!session_->Connect()) {
        context_.reporter.Error(device_ + ": the instrument could not be opened");
        return false;
    }
    if (!session_->Poll()) {
        context_.reporter.Error(device_ + ": the instrument did not give its identification and firmware version");
        return false;
    }
    return true;
}

// Uses a connection over every instrument and a GUI of its own with no observers, both dropped on
// return.
std::vector<std::u16string> FindInstrumentPaths(CliContext& context) {
    auto connection = context.bus.Connect(u"");
    ConsoleGui gui(connection->Wait(), {});
    hid::HidSystem& hid = connection->Attach(gui, context.system);
    // An instrument the user may not open is there all the same: say why it cannot be used.
    hid.SetAccessDeniedHandler([&context](const hid::HidAccessDenied& denied) {
        auto notice = instrument::AccessDeniedNotice(denied);
        if (notice) context.reporter.Note(platform::Utf16ToUtf8(*notice));
        return notice;
    });
    std::vector<std::u16string> paths;
    bool passed = false;
    hid::THidControllerProperties properties;
    // Only devices whose vendor and product IDs are in the model table count as instruments.
    properties.OnEnumerate = [&paths](hid::THidDevice& device, int) {
        if (instrument::ModelOf(device.Attributes().VendorID, device.Attributes().ProductID)) {
            paths.push_back(device.PnPInfo().DevicePath());
        }
        return true;
    };
    // Each device change clears the list and enumerates again, so the paths come from the latest
    // pass; the first pass sets passed, which ends RunUntil below.
    properties.OnDeviceChange = [&paths, &passed](hid::THidDeviceController& controller) {
        paths.clear();
        controller.Enumerate();
        passed = true;
    };
    // A device that cannot be opened is not one this program can work with.
    properties.OnDeviceCreateError = [](hid::THidDeviceController&, const hid::THidPnPInfo&, bool& handled, bool&) {
        // Marked as handled, so a device that cannot be opened is simply left out of the list.
        handled = true;
    };
    hid::THidDeviceController controller(hid, std::move(properties));
    // When no pass comes within the limit, the list stays empty, and callers report that no
    // instrument is attached.
    gui.RunUntil([&passed] { return passed; }, kFirstPassLimit);
    hid.SetAccessDeniedHandler(nullptr);
    return paths;
}

}  // namespace zrflash::cli
