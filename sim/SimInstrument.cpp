// The simulated instrument: answers feature reports as the tweezers do, with scripted faults and
// a trace of every transfer.
#include "sim/SimInstrument.h"

#include <algorithm>
#include <utility>

namespace zrflash::sim {

SimInstrument::SimInstrument(InstrumentState state, SimDeviceIdentity identity)
    : state(std::move(state)), identity(std::move(identity)) {}

SimDeviceIdentity SimInstrument::Identity() const { return identity; }

void SimInstrument::AttachHost(SimDeviceHost* newHost) { host = newHost; }

// Each call counts itself before any check, so a failed or refused SetFeature still advances the
// count that scripted SetFeature failures are keyed to.
bool SimInstrument::SetFeature(std::span<const std::uint8_t> report) {
    ++setFeatureCount;
    // The transfer is numbered exchangeCount + 1 because StartTransfer increments exchangeCount
    // only afterwards, so the number matches the exchange this transfer becomes; the command stays
    // 0 unless the report reaches the command byte.
    InstrumentTransfer transfer{
        exchangeCount + 1, TransferDirection::SetFeature, 0, {report.begin(), report.end()}, false};
    // The trace record is started before any check, so every failed attempt is traced too, with
    // its start and end time.
    transfer.startMs = Now();
    if (report.size() > kCommandByte) {
        transfer.command = report[kCommandByte];
    }
    // StartTransfer runs first, so the exchange is counted and the latency elapses even for a
    // transfer that then fails; when it fails, the short-circuit leaves the scripted SetFeature
    // failure untaken.
    if (!StartTransfer() || faults.TakeSetFeatureFailure(setFeatureCount) || report.empty() || report[0] != 0) {
        return Fail(std::move(transfer));
    }
    InstrumentReport request{};
    // A negative report length counts as 0. For example, with a report length of 8, a 19-byte
    // request copies only bytes 0..7, so the command byte reads 0.
    const std::size_t received =
        std::min({report.size(), request.size(), static_cast<std::size_t>(std::max(identity.featureReportLength, 0))});
    std::copy_n(report.begin(), received, request.begin());
    // The command is carried out here, at once; GetFeature only hands back what Answer stored.
    Answer(request);
    transfer.succeeded = true;
    transfer.endMs = Now();
    trace.push_back(std::move(transfer));
    return true;
}

bool SimInstrument::GetFeature(std::span<std::uint8_t> report) {
    ++getFeatureCount;
    // The GetFeature record carries answerCommand, the command of the last request carried out,
    // not anything in the caller's buffer.
    InstrumentTransfer transfer{exchangeCount + 1, TransferDirection::GetFeature, answerCommand, {}, false};
    transfer.startMs = Now();
    if (!StartTransfer() || faults.TakeGetFeatureFailure(getFeatureCount) || report.empty() || report[0] != 0) {
        return Fail(std::move(transfer));
    }
    // A copy is sent, so a busy report never overwrites the stored answer; once the busy answers
    // run out, later fetches return the real answer again.
    InstrumentReport sent = answer;
    // A command's own busy answers count every fetch after it, storms included.
    const bool commandBusy = busyAnswersLeft > 0;
    if (commandBusy) {
        --busyAnswersLeft;
    }
    if (commandBusy || faults.InBusyStorm(exchangeCount)) {
        sent = InstrumentReport{};
        sent[kStatusByte] = kBusyStatus;
    }
    // Bytes past the end of the answer array are written as 0, and nothing beyond the report
    // length is touched, so a report length of 0 makes the fetch succeed while filling nothing.
    const std::size_t filled =
        std::min(report.size(), static_cast<std::size_t>(std::max(identity.featureReportLength, 0)));
    for (std::size_t index = 0; index < filled; ++index) {
        report[index] = index < sent.size() ? sent[index] : 0;
    }
    // The trace keeps only the bytes actually written to the caller.
    transfer.bytes.assign(report.begin(), report.begin() + static_cast<std::ptrdiff_t>(filled));
    transfer.succeeded = true;
    transfer.endMs = Now();
    trace.push_back(std::move(transfer));
    return true;
}

// Counts the exchange, lets its time pass and decides whether the instrument is there to take it.
bool SimInstrument::StartTransfer() {
    // The exchange is counted even with no host, so the exchange numbers used by unplug and
    // busy-storm faults count every attempt.
    ++exchangeCount;
    if (host == nullptr) {
        return false;
    }
    // Latency passes through the host before the unplug check, so an unplugging exchange still
    // takes its time.
    if (faults.LatencyMilliseconds() > 0) {
        host->Elapse(faults.LatencyMilliseconds());
    }
    return !faults.IsUnplugExchange(exchangeCount);
}

bool SimInstrument::Fail(InstrumentTransfer transfer) {
    transfer.endMs = Now();
    trace.push_back(std::move(transfer));
    // A failure on any other exchange, such as a scripted failure or a bad report ID, leaves the
    // instrument attached. The host is cleared before Unplug is called, so the instrument already
    // counts as detached by then.
    if (host != nullptr && faults.IsUnplugExchange(exchangeCount)) {
        SimDeviceHost* unpluggedFrom = std::exchange(host, nullptr);
        // The bus may drop its last reference to this instrument here, so nothing of it is
        // touched afterwards.
        unpluggedFrom->Unplug(*this);
    }
    return false;
}

// Carries out one request and fixes the answer that later fetches return, applying any scripted
// lost commit, corruption and busy count.
void SimInstrument::Answer(const InstrumentReport& request) {
    answerCommand = request[kCommandByte];
    // A lost commit skips CarryOutCommand, so the state is left as it was and the answer is all
    // zeros.
    if (answerCommand == command::CommitPage && faults.TakeLostCommit()) {
        answer = InstrumentReport{};
    } else {
        answer = CarryOutCommand(state, request);
    }
    if (answerCommand == command::WriteChunk) {
        if (const auto corrupted = faults.TakeChecksumCorruption()) {
            // XOR with 0xFF inverts every bit, so the corrupted checksum byte always differs from
            // the true one.
            answer[*corrupted == ChecksumByte::Low ? 1 : 2] ^= 0xFF;
        }
    }
    if (const auto byteIndex = faults.TakeEchoCorruption(answerCommand)) {
        answer[static_cast<std::size_t>(*byteIndex)] ^= 0xFF;
    }
    // Assigned, not added: a new command drops any busy answers still left from the previous one.
    busyAnswersLeft = faults.TakeBusyAnswers(answerCommand);
}

InstrumentFaults& SimInstrument::Faults() { return faults; }

double SimInstrument::Now() const { return clock ? clock() : 0; }

bool SimInstrument::IsAttached() const { return host != nullptr; }

int SimInstrument::ModelCode() const { return state.modelCode; }

// This affects only later transfers; a length of 0 or below lets transfers succeed while moving no
// bytes.
void SimInstrument::SetReportLength(int length) { identity.featureReportLength = length; }

std::span<const std::uint8_t, kSettingsMemorySize> SimInstrument::Memory() const { return state.memory; }

// Addresses past the settings memory read as 0, and writes to them are ignored.
std::uint8_t SimInstrument::MemoryByte(std::uint16_t address) const {
    return address < state.memory.size() ? state.memory[address] : 0;
}

void SimInstrument::SetMemoryByte(std::uint16_t address, std::uint8_t value) {
    if (address < state.memory.size()) {
        state.memory[address] = value;
    }
}

std::uint8_t SimInstrument::SpaceByte(std::uint8_t space, std::uint16_t address) const {
    // Identification bytes are keyed by space and address together; a pair that is absent reads as
    // 0.
    const auto found = state.identification.find({space, address});
    return found != state.identification.end() ? found->second : 0;
}

std::span<const std::uint8_t> SimInstrument::Flash() const { return state.flash; }

std::span<const std::uint8_t, kFlashPageSize> SimInstrument::PageBuffer() const { return state.pageBuffer; }

std::uint32_t SimInstrument::FirmwareChecksum() const { return sim::FirmwareChecksum(state); }

void SimInstrument::SetBatteryRaw(std::uint16_t raw) { state.batteryRaw = raw; }

int SimInstrument::CommittedPages() const { return state.committedPages; }

int SimInstrument::RefusedCommits() const { return state.refusedCommits; }

const std::vector<InstrumentTransfer>& SimInstrument::Trace() const { return trace; }

// The counters are not reset, so transfers traced afterwards keep numbering on from the earlier
// ones.
void SimInstrument::ClearTrace() { trace.clear(); }

int SimInstrument::SetFeatureCount() const { return setFeatureCount; }

int SimInstrument::GetFeatureCount() const { return getFeatureCount; }

int SimInstrument::ExchangeCount() const { return exchangeCount; }

}  // namespace zrflash::sim
