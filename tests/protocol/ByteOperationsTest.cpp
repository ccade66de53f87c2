// Byte reads and writes against the simulated instrument: the reports sent, where the value comes
// from, what failures deliver, and the pause after a write.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "protocol/Commands.h"
#include "sim/SimInstrument.h"
#include "tests/protocol/ProtocolBench.h"

namespace zrflash::protocol::test {
namespace {

using Timeline = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

// Put in the out-parameter before each read, so a case can tell a delivered byte from none; the
// no-instrument case expects it to be still there afterwards.
constexpr std::uint8_t kUnset = 0xEE;

// Builds an expected report of kReportLength zero bytes with only the listed indices set, so every
// byte not named must have been sent as zero.
Bytes Report19(std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes) {
    Bytes report(kReportLength, 0);
    for (auto [index, value] : bytes) report[index] = value;
    return report;
}

// ReadByte sends one report with the address and command 21, then makes a second fetch after the
// transaction's status read; that fetch is where the value comes from.
TEST(ByteOperations, ReadsSendTheAddressAndTakeTheValueFromTheExtraFetch) {
    ProtocolBench bench;
    auto instrument = bench.AttachInstrument(sim::InstrumentBuilder().MemoryByte(0x3FF, 0x5A).Ident(29, 0x0093, 0x07));
    std::uint8_t value = kUnset;
    EXPECT_TRUE(bench.memory.ReadByte(0x3FF, value));
    EXPECT_EQ(value, 0x5A);
    // Address 0x3FF goes high byte first into bytes 1 and 2, and the read command 21 into byte 18;
    // the timeline is the transaction's send and status read, then the extra fetch.
    EXPECT_EQ(SentReport(*instrument, 0), Report19({{1, 0x03}, {2, 0xFF}, {18, 21}}));
    EXPECT_EQ(bench.Timeline(), (Timeline{"set", "get", "get"}));

    // After Forget the timeline and the sent reports start over, so report 0 below is the space
    // read's own.
    bench.Forget();
    // The space number 29 takes byte 18 in place of command 21, and address 0x0093 is split as
    // 0x00 and 0x93.
    EXPECT_TRUE(bench.memory.ReadSpaceByte(29, 0x0093, value));
    EXPECT_EQ(value, 0x07);
    EXPECT_EQ(SentReport(*instrument, 0), Report19({{1, 0x00}, {2, 0x93}, {18, 29}}));
}

struct ReadCase {
    const char* name;
    // Receives the instrument's exchange count before the read, so a fault can be aimed at one
    // exchange by number, such as the extra fetch.
    std::function<void(sim::InstrumentFaults&, int exchangesBefore)> faults;
    bool result;
    std::uint8_t value;
    Timeline timeline;
    bool instrumentPresent = true;
};

TEST(ByteOperations, ReadDeliversWhatTheExtraFetchLeftInOutReport) {
    // Three failed status reads with 10 ms pauses between them, then two log lines; withFetch
    // appends the extra fetch, which is made even after the transaction fails, and which may
    // succeed or fail.
    const Timeline failedTransaction = {"set",      "get✗", "sleep 10",        "get✗",
                                        "sleep 10", "get✗", "log Сбой чтения", "log Ошибка протокола 21"};
    auto withFetch = [&](const char* fetch) {
        Timeline timeline = failedTransaction;
        timeline.push_back(fetch);
        return timeline;
    };
    // In the first case the send and status read are exchanges before+1 and before+2, so before+3
    // is the extra fetch. When that fetch fails too, value holds 0x03, the high byte of address
    // 0x3FF still in byte 1.
    const std::vector<ReadCase> cases = {
        // The extra fetch meets a busy answer (bytes 1..17 zero): its byte wins over InReport's.
        {"extra fetch differs from InReport",
         [](auto& f, int before) { f.BusyStorm(before + 3, before + 3); },
         true,
         0x00,
         {"set", "get", "get"}},
        {"transaction fails, extra fetch made", [](auto& f, int) { f.FailNextGetFeatures(3); }, false, 0x5A,
         withFetch("get")},
        {"extra fetch fails too: the address high byte", [](auto& f, int) { f.FailNextGetFeatures(4); }, false, 0x03,
         withFetch("get✗")},
        {"no instrument: nothing delivered", [](auto&, int) {}, false, kUnset, {}, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ProtocolBench bench;
        auto instrument = bench.AttachInstrument(sim::InstrumentBuilder().MemoryByte(0x3FF, 0x5A));
        bench.SetInstrumentPresent(row.instrumentPresent);
        row.faults(instrument->Faults(), instrument->ExchangeCount());
        std::uint8_t value = kUnset;
        EXPECT_EQ(bench.memory.ReadByte(0x3FF, value), row.result);
        EXPECT_EQ(value, row.value);
        EXPECT_EQ(bench.Timeline(), row.timeline);
        // On success InReport[1] still holds the stored 0x5A, even in the case that delivers 0x00,
        // so the delivered value came from the extra fetch and not from InReport.
        if (row.result) {
            EXPECT_EQ(bench.channel.InReport[1], 0x5A);
        }
    }
}

// A write carries bytes 4..17 as the read before it left them in OutReport.
TEST(ByteOperations, WriteAfterReadSendsTheReadsAnswerBytes) {
    ProtocolBench bench;
    auto instrument = bench.AttachInstrument(sim::InstrumentBuilder());
    // Markers 0x44..0x51 go in bytes 4..17. The expected report below has none of them, so the
    // read replaced them with its answer.
    for (std::size_t i = 4; i <= 17; ++i) bench.channel.OutReport[i] = static_cast<std::uint8_t>(0x40 + i);
    instrument->Faults().CorruptEcho(9, 1, 21);  // the read's answer carries 0xFF in byte 9
    std::uint8_t value = kUnset;
    ASSERT_TRUE(bench.memory.ReadByte(0x010, value));
    bench.Forget();

    EXPECT_TRUE(bench.memory.WriteByte(0x020, 0x77));
    // Byte 1 is 0x00 as the high byte of 0x020, byte 3 carries the value, byte 9 the 0xFF from the
    // read's answer, and byte 18 the write command 20.
    EXPECT_EQ(SentReport(*instrument, 0), Report19({{2, 0x20}, {3, 0x77}, {9, 0xFF}, {18, 20}}));
    EXPECT_EQ(instrument->MemoryByte(0x020), 0x77);
}

struct WriteCase {
    const char* name;
    std::function<void(sim::InstrumentFaults&)> faults;
    bool result;
    std::uint8_t memoryAfter;
    Timeline timeline;
    bool instrumentPresent = true;
};

TEST(ByteOperations, WriteIsTrueOnlyWhenVerifiedAndAlwaysPausesAfterwards) {
    // One failed attempt is a send, a status read, then the failure and retry log lines with no
    // pause. Four of them end in a message box, and the write still ends with its 5 ms pause.
    const Timeline mismatch = {"set", "get", "log Сбой записи", "log Повтор записи"};
    Timeline fourMismatches;
    for (int i = 0; i < 4; ++i) fourMismatches.insert(fourMismatches.end(), mismatch.begin(), mismatch.end());
    fourMismatches.insert(fourMismatches.end(), {"box Ошибка записи|", "sleep 5"});
    const std::vector<WriteCase> cases = {
        {"verified", [](auto&) {}, true, 0x88, {"set", "get", "sleep 5"}},
        // The instrument took the byte; only the echo was wrong.
        {"echo wrong four times", [](auto& f) { f.CorruptEcho(3, 4, 20); }, false, 0x88, fourMismatches},
        {"status never read",
         [](auto& f) { f.FailNextGetFeatures(3); },
         false,
         0x88,
         {"set", "get✗", "sleep 10", "get✗", "sleep 10", "get✗", "log Сбой чтения", "log Ошибка протокола 20",
          "sleep 5"}},
        {"no instrument", [](auto&) {}, false, 0x01, {}, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ProtocolBench bench;
        auto instrument = bench.AttachInstrument(sim::InstrumentBuilder().FirmwareState(1));
        bench.SetInstrumentPresent(row.instrumentPresent);
        row.faults(instrument->Faults());
        EXPECT_EQ(bench.memory.WriteByte(0x3FF, 0x88), row.result);
        // Even when the write returns false, after wrong echoes or an unread status, the byte has
        // landed. With no instrument, memory keeps the 0x01 it held before.
        EXPECT_EQ(instrument->MemoryByte(0x3FF), row.memoryAfter);
        EXPECT_EQ(bench.Timeline(), row.timeline);
        // With no instrument nothing is sent and the timeline is empty, without even the pause, so
        // only a present instrument has a first report to check.
        if (row.instrumentPresent) {
            EXPECT_EQ(SentReport(*instrument, 0), Report19({{1, 0x03}, {2, 0xFF}, {3, 0x88}, {18, 20}}));
        }
    }
}

}  // namespace
}  // namespace zrflash::protocol::test
