// One instrument in the command-line program: the window's form on the console GUI.
#include "cli/InstrumentSession.h"

#include "platform/Utf.h"
#include "protocol/AddressMap.h"
#include "update/UpdateTexts.h"

namespace zrflash::cli {
namespace {

// The program's first pass over the bus is posted when its controller starts.
constexpr auto kConnectLimit = std::chrono::seconds(5);
// A whole update at the protocol's pace takes under half a minute; an instrument that answers
// each transfer only after its time-outs takes far longer, but must end some day.
constexpr auto kUpdateLimit = std::chrono::hours(2);
constexpr std::size_t kIdentificationLength = 35;

}  // namespace

bool InstrumentFacts::FirmwareValid() const { return firmwareState == protocol::address::kFirmwareValid; }

InstrumentSession::InstrumentSession(ConsoleGui& gui, platform::System& system, hid::HidSystem& hid,
                                     std::u16string path)
    : gui_(gui), system_(system), path_(path), hid_(hid, std::move(path)) {
    form_ = std::make_unique<app::TMForm>(gui_, system_, hid_);
}

InstrumentSession::~InstrumentSession() {
    // As when the window closes: nothing of an update may go on once the session ends.
    if (auto* window = gui_.MainWindow()) window->Close();
    form_.reset();
}

bool InstrumentSession::Connect() {
    return gui_.RunUntil([this] { return form_->Instrument.ActiveDevice != nullptr; }, kConnectLimit);
}

bool InstrumentSession::Poll() {
    if (form_->Instrument.ActiveDevice == nullptr) return false;
    form_->Timer1Timer();
    return form_->Instrument.FirmwareVersionKnown;
}

InstrumentFacts InstrumentSession::Facts() const {
    const auto& state = form_->Instrument;
    InstrumentFacts facts;
    facts.path = path_;
    facts.model = state.ModelCode;
    facts.identification = state.DeviceIdent.substr(0, kIdentificationLength);
    if (state.DeviceIdent.size() > kIdentificationLength)
        facts.firmwareVersion = state.DeviceIdent.substr(kIdentificationLength);
    facts.firmwareState = state.FirmwareState;
    facts.batteryVolts = state.BatteryVolts;
    facts.batteryLow = state.BatteryLow;
    facts.autoSave = form_->C1->Checked();
    facts.rcldSwap = form_->C2->Checked();
    facts.menuSwap = form_->C3->Checked();
    return facts;
}

UpdateResult InstrumentSession::Update() {
    auto* window = gui_.MainWindow();
    if (window == nullptr || !window->Click("B1")) return UpdateResult::NotStarted;
    auto& update = form_->Update();
    // The click has made the backup and marked the firmware as being updated, or stopped short.
    if (!update.InProgress()) return UpdateResult::NotStarted;
    gui_.RunUntil([&update] { return !update.InProgress(); }, kUpdateLimit);
    const auto* log = form_->LB;
    const bool succeeded = update.Phase() == update::UpdatePhase::Idle && log->Count() > 0 &&
                           log->Line(log->Count() - 1) == update::texts::kSucceeded;
    return succeeded ? UpdateResult::Succeeded : UpdateResult::FailedMarked;
}

bool InstrumentSession::SetOption(const std::string& box, bool checked) {
    auto* window = gui_.MainWindow();
    if (window == nullptr) return false;
    auto& control = window->Get<platform::CheckBox>(box);
    if (control.Checked() == checked) return true;
    return window->Click(box);
}

std::optional<std::uint32_t> InstrumentSession::ReadChecksum() {
    form_->E1->SetText(u"");
    form_->Button1Click();
    const std::string text = platform::Utf16ToUtf8(form_->E1->Text());
    if (text.empty()) return std::nullopt;
    return static_cast<std::uint32_t>(std::stoul(text));
}

}  // namespace zrflash::cli
