// Where the time of a whole firmware update went, read from the instrument's trace.
#include "sim/UpdateTimeline.h"

#include <algorithm>

#include "sim/InstrumentCommands.h"

namespace zrflash::sim {
namespace {

// A WriteByte of kUpdating to this address marks the start of the update, and a WriteByte of
// kValid marks its end.
constexpr std::uint16_t kFirmwareState = 0x3FF;
constexpr std::uint8_t kUpdating = 0x88;
constexpr std::uint8_t kValid = 1;

// At least 4 bytes are required, so AddressOf and IsStateWrite can read bytes 1 to 3 without
// running past the end.
bool IsRequest(const InstrumentTransfer& transfer, std::uint8_t command) {
    return transfer.direction == TransferDirection::SetFeature && transfer.command == command &&
           transfer.bytes.size() > 3;
}

std::uint16_t AddressOf(const InstrumentTransfer& transfer) {
    // The address is big-endian, so bytes 0x03, 0xFF give 0x3FF.
    return static_cast<std::uint16_t>(transfer.bytes[1] << 8 | transfer.bytes[2]);
}

bool IsStateWrite(const InstrumentTransfer& transfer, std::uint8_t value) {
    return IsRequest(transfer, command::WriteByte) && AddressOf(transfer) == kFirmwareState &&
           transfer.bytes[3] == value;
}

}  // namespace

std::optional<UpdateTimeline> TimelineOf(std::span<const InstrumentTransfer> trace) {
    const auto at = [&trace](std::size_t index) -> const InstrumentTransfer& { return trace[index]; };
    std::size_t mark = 0;
    while (mark < trace.size() && !IsStateWrite(at(mark), kUpdating)) ++mark;
    if (mark == trace.size()) return std::nullopt;
    std::size_t backup = mark;
    while (backup > 0 && !(IsRequest(at(backup - 1), command::ReadByte) && AddressOf(at(backup - 1)) == 0)) --backup;
    if (backup == 0) return std::nullopt;
    --backup;
    std::size_t firstChunk = mark;
    while (firstChunk < trace.size() && !IsRequest(at(firstChunk), command::WriteChunk)) ++firstChunk;
    if (firstChunk == trace.size()) return std::nullopt;
    std::size_t lastUpload = firstChunk;
    // The last chunk or commit request found from the first chunk to the end of the trace closes
    // the upload.
    for (std::size_t i = firstChunk; i < trace.size(); ++i) {
        if (IsRequest(at(i), command::WriteChunk) || IsRequest(at(i), command::CommitPage)) lastUpload = i;
    }
    // The upload's last request is followed by its answers; the finalisation begins with the
    // next request.
    std::size_t finalisation = lastUpload + 1;
    while (finalisation < trace.size() && at(finalisation).direction != TransferDirection::SetFeature) ++finalisation;
    std::size_t valid = finalisation;
    while (valid < trace.size() && !IsStateWrite(at(valid), kValid)) ++valid;
    if (valid == trace.size()) return std::nullopt;
    std::size_t end = valid + 1;
    while (end < trace.size() && at(end).direction == TransferDirection::GetFeature) ++end;

    UpdateTimeline timeline;
    // A phase counts the transfers from its first index up to, but not including, the next; its
    // end time is passed in separately.
    const auto phase = [&](std::size_t first, std::size_t next, double endMs) {
        return UpdatePhaseTime{at(first).startMs, endMs, static_cast<int>(next - first)};
    };
    timeline.backup = phase(backup, mark, at(mark).startMs);
    timeline.mark = phase(mark, firstChunk, at(firstChunk).startMs);
    timeline.upload = phase(firstChunk, finalisation, at(finalisation).startMs);
    // Only the finalisation ends at a transfer's own end; the other phases end when the next
    // phase's first request starts.
    timeline.finalisation = phase(finalisation, end, at(end - 1).endMs);
    std::optional<std::size_t> previousChunk;
    bool commitBetween = false;
    std::size_t tickTransfers = 0;
    // A commit between two chunks breaks the pair, so the next chunk starts a fresh pair. For
    // example, chunks at indices 10 and 13 with no commit between them give one period and 3
    // transfers.
    for (std::size_t i = firstChunk; i < finalisation; ++i) {
        if (IsRequest(at(i), command::CommitPage)) commitBetween = true;
        if (!IsRequest(at(i), command::WriteChunk)) continue;
        ++timeline.chunks;
        if (previousChunk && !commitBetween) {
            timeline.tickPeriodsMs.push_back(at(i).startMs - at(*previousChunk).startMs);
            tickTransfers += i - *previousChunk;
        }
        previousChunk = i;
        commitBetween = false;
    }
    if (!timeline.tickPeriodsMs.empty()) {
        timeline.transfersPerTick =
            static_cast<double>(tickTransfers) / static_cast<double>(timeline.tickPeriodsMs.size());
    }
    return timeline;
}

// The periods are taken by value, so the sort leaves the caller's vector as it was; an empty list
// gives all zeros.
TickStatistics StatisticsOf(std::vector<double> periodsMs) {
    TickStatistics statistics;
    if (periodsMs.empty()) return statistics;
    for (double period : periodsMs) statistics.meanMs += period;
    statistics.meanMs /= static_cast<double>(periodsMs.size());
    std::sort(periodsMs.begin(), periodsMs.end());
    // The index is floored: 10 or 20 periods pick the maximum (index 9 or 19), and 100 periods
    // pick index 95.
    statistics.p95Ms = periodsMs[periodsMs.size() * 95 / 100];
    statistics.maxMs = periodsMs.back();
    return statistics;
}

}  // namespace zrflash::sim
