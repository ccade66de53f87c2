// How the simulated instrument carries out one command report and what it answers.
#include "sim/InstrumentCommands.h"

#include <algorithm>

namespace zrflash::sim {
namespace {

// Chunk data occupies request bytes 2 through 17, which is 16 bytes. The echoed part of a chunk
// answer starts at byte 3, because bytes 1 and 2 of that answer carry the checksum.
constexpr std::size_t kChunkDataSize = 16;
constexpr std::size_t kChunkDataByte = 2;
constexpr std::size_t kEchoFirstByte = 3;
constexpr std::size_t kLastDataByte = 17;

// The address is big-endian, with byte 1 as the high byte and byte 2 as the low byte. For example,
// bytes 0x01 and 0x2C give address 0x012C, which is 300.
std::uint16_t Address(const InstrumentReport& request) {
    return static_cast<std::uint16_t>(request[1] << 8 | request[2]);
}

// An address past the end of memory is ignored without any error, but the request is still
// answered. The answer echoes request bytes 1..17 in their same positions and leaves byte 0 as
// zero.
InstrumentReport WriteMemory(InstrumentState& state, const InstrumentReport& request) {
    const std::uint16_t address = Address(request);
    if (address < state.memory.size()) {
        state.memory[address] = request[3];
    }
    InstrumentReport answer{};
    std::copy(request.begin() + 1, request.begin() + kLastDataByte + 1, answer.begin() + 1);
    return answer;
}

// An out-of-range address reads as 0, so the caller cannot tell it apart from a stored zero.
InstrumentReport ReadMemory(const InstrumentState& state, const InstrumentReport& request) {
    const std::uint16_t address = Address(request);
    InstrumentReport answer{};
    answer[1] = address < state.memory.size() ? state.memory[address] : 0;
    return answer;
}

// The command code itself names the space. The lookup key is the pair (code, address), and a
// missing key answers 0.
InstrumentReport ReadSpace(const InstrumentState& state, std::uint8_t space, const InstrumentReport& request) {
    InstrumentReport answer{};
    const auto found = state.identification.find({space, Address(request)});
    answer[1] = found != state.identification.end() ? found->second : 0;
    return answer;
}

// Byte 1 is the offset within the page buffer. Near the end of the page only the bytes that fit
// are copied; with an offset of kFlashPageSize - 4, only 4 of the 16 bytes land.
InstrumentReport WriteChunk(InstrumentState& state, const InstrumentReport& request) {
    const std::size_t offset = request[1];
    const std::size_t fitting = std::min(kChunkDataSize, kFlashPageSize - offset);
    std::copy_n(request.begin() + kChunkDataByte, fitting, state.pageBuffer.begin() + offset);
    // The checksum covers the whole request from byte 1 to byte 17, offset included, and not just
    // the bytes that fitted. It is answered low byte first.
    const std::uint16_t sum = ChunkChecksum(request);
    InstrumentReport answer{};
    answer[1] = static_cast<std::uint8_t>(sum & 0xFF);
    answer[2] = static_cast<std::uint8_t>(sum >> 8);
    std::copy(request.begin() + kEchoFirstByte, request.begin() + kLastDataByte + 1, answer.begin() + kEchoFirstByte);
    return answer;
}

// A commit is refused unless byte 2 matches the model's byte and the whole page lies inside flash.
// For example, page 3 needs 4 * kFlashPageSize bytes of flash. A refusal is only counted; both
// refusal and success answer all zeros.
InstrumentReport CommitPage(InstrumentState& state, const InstrumentReport& request) {
    const std::size_t page = request[1];
    if (request[2] != state.commitModelByte || (page + 1) * kFlashPageSize > state.flash.size()) {
        ++state.refusedCommits;
        return {};
    }
    std::copy(state.pageBuffer.begin(), state.pageBuffer.end(),
              state.flash.begin() + static_cast<std::ptrdiff_t>(page * kFlashPageSize));
    // A fresh buffer per page: a chunk that never arrived shows as erased bytes in the flash.
    state.pageBuffer = InstrumentState::ErasedPage();
    ++state.committedPages;
    return {};
}

// The 24-bit sum is answered low byte first in bytes 1..3.
InstrumentReport CheckFirmware(const InstrumentState& state) {
    const std::uint32_t sum = FirmwareChecksum(state);
    InstrumentReport answer{};
    answer[1] = static_cast<std::uint8_t>(sum & 0xFF);
    answer[2] = static_cast<std::uint8_t>(sum >> 8 & 0xFF);
    answer[3] = static_cast<std::uint8_t>(sum >> 16 & 0xFF);
    return answer;
}

// The battery reading is answered only for this exact byte pattern, and otherwise the answer is
// all zeros. Unlike the checksums, the reading goes high byte first.
InstrumentReport MeasureBattery(const InstrumentState& state, const InstrumentReport& request) {
    InstrumentReport answer{};
    if (request[1] == 0x20 && request[2] == 0x01 && request[3] == 0x02) {
        answer[1] = static_cast<std::uint8_t>(state.batteryRaw >> 8);
        answer[2] = static_cast<std::uint8_t>(state.batteryRaw & 0xFF);
    }
    return answer;
}

}  // namespace

// An unknown command code gets an all-zero answer and changes no state.
InstrumentReport CarryOutCommand(InstrumentState& state, const InstrumentReport& request) {
    const std::uint8_t code = request[kCommandByte];
    switch (code) {
        case command::WriteByte:
            return WriteMemory(state, request);
        case command::ReadByte:
            return ReadMemory(state, request);
        case command::CommitPage:
            return CommitPage(state, request);
        case command::WriteChunk:
            return WriteChunk(state, request);
        case command::ReadSpace24:
        case command::ReadSpace28:
        case command::ReadSpace29:
        case command::ReadSpace30:
            return ReadSpace(state, code, request);
        case command::CheckFirmware:
            return CheckFirmware(state);
        case command::MeasureBattery:
            return MeasureBattery(state, request);
        default:
            return {};
    }
}

std::uint32_t FirmwareChecksum(const InstrumentState& state) {
    std::uint32_t sum = 0;
    // The sum stops at whichever is shorter, kCheckedFlashSize or the flash. It is masked to 24
    // bits because the answer has three bytes for it.
    const std::size_t checked = std::min(kCheckedFlashSize, state.flash.size());
    for (std::size_t index = 0; index < checked; ++index) {
        sum += state.flash[index];
    }
    return sum & 0xFFFFFF;
}

// The sum covers bytes 1..17, which is 17 bytes. Its maximum is 17 * 255 = 4335, so the 16-bit
// mask never drops a carry.
std::uint16_t ChunkChecksum(const InstrumentReport& request) {
    unsigned sum = 0;
    for (std::size_t index = 1; index <= kLastDataByte; ++index) {
        sum += request[index];
    }
    return static_cast<std::uint16_t>(sum & 0xFFFF);
}

}  // namespace zrflash::sim
