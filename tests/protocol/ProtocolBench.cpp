// The protocol layer on the headless port with a device on the virtual bus, and a recording host.
#include "tests/protocol/ProtocolBench.h"

#include "sim/SimInstrument.h"
#include "platform/Utf.h"

namespace zrflash::protocol::test {

// The bus gets two callbacks. Work it posts goes onto the headless GUI queue, so that work runs
// only when the GUI is pumped. Its waits advance the virtual clock instead of blocking. Both
// lambdas capture this, which works because clock and gui are declared before bus and so are built
// first.
ProtocolBench::ProtocolBench()
    : bus([this](std::function<void()> work) { gui.Post(std::move(work)); },
          [this](int milliseconds) { clock.Advance(milliseconds); }) {}

// The controller goes first: it still holds handles on the bus.
ProtocolBench::~ProtocolBench() { controller.reset(); }

bool ProtocolBench::Attach(std::shared_ptr<sim::SimDevice> simDevice) {
    const auto identity = simDevice->Identity();
    bus.Plug(simDevice);
    // The controller is made on the first attach only and reused by every later one.
    if (!controller) controller = std::make_unique<hid::THidDeviceController>(hidSystem);
    // Pumps the GUI queue without advancing the clock, so work the bus posted through the
    // constructor's callback runs before the checkout.
    gui.RunFor(0);
    // Cleared first so that a failed checkout leaves no device from an earlier attach. The result
    // needs both a true return and a non-null device.
    device = nullptr;
    return controller->CheckOutByID(device, identity.vendorId, identity.productId) && device != nullptr;
}

std::shared_ptr<sim::SimInstrument> ProtocolBench::AttachInstrument(const sim::InstrumentBuilder& builder) {
    // The instrument is kept even when attaching fails, so TransfersSoFar and Timeline still read
    // its trace.
    instrument = builder.Build();
    if (!Attach(instrument)) return nullptr;
    return instrument;
}

// Zero without an instrument, so with a device attached through Attach alone every host event is
// stamped 0.
std::size_t ProtocolBench::TransfersSoFar() const { return instrument ? instrument->Trace().size() : 0; }

void ProtocolBench::Log(std::u16string_view line) {
    // Each event is stamped with the trace length at that moment, so Timeline can place it after
    // exactly that many transfers.
    events_.push_back({"log " + zrflash::platform::Utf16ToUtf8(line), TransfersSoFar()});
}

void ProtocolBench::ShowMessageBox(std::u16string_view text, std::u16string_view caption) {
    events_.push_back({"box " + zrflash::platform::Utf16ToUtf8(text) + "|" + zrflash::platform::Utf16ToUtf8(caption),
                       TransfersSoFar()});
    // Also passed to the headless GUI, which is what MessageBoxCount counts.
    gui.ShowMessageBox(text, caption, platform::MessageBoxIcon::None);
}

void ProtocolBench::Sleep(int milliseconds) {
    events_.push_back({"sleep " + std::to_string(milliseconds), TransfersSoFar()});
    // Passed on to the headless system, which is built on the same virtual clock as the GUI.
    system.Sleep(milliseconds);
}

std::vector<std::string> ProtocolBench::Log() const {
    std::vector<std::string> lines;
    for (const auto& event : events_) {
        // Only "log " events are kept, with those four characters stripped.
        if (event.text.starts_with("log ")) lines.push_back(event.text.substr(4));
    }
    return lines;
}

std::vector<int> ProtocolBench::Sleeps() const {
    std::vector<int> sleeps;
    for (const auto& event : events_) {
        // Skips the six characters of "sleep " and parses back the number Sleep wrote.
        if (event.text.starts_with("sleep ")) sleeps.push_back(std::stoi(event.text.substr(6)));
    }
    return sleeps;
}

// Merges by stamp. With three transfers and events stamped 0 and 2, the result is event, set, get,
// event, get (as the directions fall). This relies on stamps never decreasing along events_, which
// holds because the trace only grows until Forget clears both.
std::vector<std::string> ProtocolBench::Timeline() const {
    std::vector<std::string> timeline;
    auto event = events_.begin();
    const std::size_t transfers = TransfersSoFar();
    // Runs transfers+1 rounds, so events stamped after the last transfer still come out.
    for (std::size_t index = 0; index <= transfers; ++index) {
        for (; event != events_.end() && event->transfersBefore == index; ++event) timeline.push_back(event->text);
        // The last round only flushes events: there is no transfer at this index.
        if (index == transfers) break;
        const auto& transfer = instrument->Trace()[index];
        std::string text = transfer.direction == sim::TransferDirection::SetFeature ? "set" : "get";
        if (!transfer.succeeded) text += "✗";
        timeline.push_back(text);
    }
    return timeline;
}

void ProtocolBench::Forget() {
    // Both are cleared together so new stamps start from 0 against an empty trace.
    events_.clear();
    if (instrument) instrument->ClearTrace();
}

std::vector<std::uint8_t> SentReport(const sim::SimInstrument& instrument, std::size_t index) {
    for (const auto& transfer : instrument.Trace()) {
        if (transfer.direction != sim::TransferDirection::SetFeature || !transfer.succeeded) continue;
        // Only successful SetFeatures count, and index is decremented after the test, so index 1
        // returns the second one. With too few of them the result is an empty vector.
        if (index-- == 0) return transfer.bytes;
    }
    return {};
}

std::vector<SentCommand> SentCommands(const sim::SimInstrument& instrument) {
    std::vector<SentCommand> commands;
    for (const auto& transfer : instrument.Trace()) {
        // Failed sends are listed too, and reports shorter than 19 bytes are skipped.
        if (transfer.direction != sim::TransferDirection::SetFeature || transfer.bytes.size() < 19) continue;
        commands.push_back(
            {static_cast<std::uint16_t>(transfer.bytes[1] << 8 | transfer.bytes[2]), transfer.bytes[18]});
    }
    return commands;
}

}  // namespace zrflash::protocol::test
