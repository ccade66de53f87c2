// Random operations of the protocol layer against a device that answers anything.
#include "tests/protocol/ProtocolExercise.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <memory>
#include <vector>

#include "protocol/ChecksumReadout.h"
#include "protocol/NumberFormat.h"
#include "tests/protocol/ProtocolBench.h"

namespace zrflash::protocol::test {
namespace {

// Transfers one transaction may make: four sends with a resend each; five rounds of three reads
// (the shared counter allows four busy answers or mismatches before the last round).
constexpr int kMaxSends = 8;
// Five rounds of three reads each.
constexpr int kMaxReads = 15;

// Drives random protocol operations through the bench against RandomDevice, checks each one's
// rules, and keeps only the first violation.
class Exercise {
public:
    // The device draws from the same source as the operations, so one byte stream decides both the
    // requests and the answers.
    explicit Exercise(ByteSource& source) : source_(source), device_(std::make_shared<RandomDevice>(source)) {}

    std::string Run(int operations) {
        if (!bench_.Attach(device_)) return "the device could not be checked out";
        // Stops at the first violation; later operations are not run.
        for (int i = 0; i < operations && violation_.empty(); ++i) {
            // One step in twelve redraws presence, and then the instrument is present three times
            // in four.
            if (source_.Below(12) == 0) {
                present_ = source_.Below(4) != 0;
                bench_.SetInstrumentPresent(present_);
            }
            Step();
        }
        // Checked once at the end, against the largest buffer any transfer used.
        Require(device_->LargestTransfer() <= kReportLength, "a transfer longer than the report buffers");
        return violation_;
    }

private:
    // A snapshot taken before an operation: the device's call counts and the number of host
    // events.
    struct Mark {
        int sets;
        int gets;
        std::size_t events;
    };

    Mark Now() const { return {device_->SetCalls(), device_->GetCalls(), bench_.Events().size()}; }

    std::vector<std::string> EventsSince(const Mark& mark) const {
        std::vector<std::string> events;
        for (std::size_t i = mark.events; i < bench_.Events().size(); ++i) events.push_back(bench_.Events()[i].text);
        return events;
    }

    // A failure the user is told about: a line that ends the transaction, or the message box.
    bool Reported(const Mark& mark) const {
        const auto events = EventsSince(mark);
        // Only prefixes are matched, so the text after them can vary.
        return std::any_of(events.begin(), events.end(), [](const std::string& event) {
            return event.starts_with("log Ошибка протокола ") || event.starts_with("log команда ") ||
                   event == "box Ошибка записи|";
        });
    }

    bool NothingHappened(const Mark& mark) const {
        const Mark now = Now();
        // The device counts every call, including failed ones, so any attempted transfer or host
        // event breaks this.
        return now.sets == mark.sets && now.gets == mark.gets && now.events == mark.events;
    }

    void Require(bool condition, const std::string& rule) {
        // The first broken rule wins and is prefixed with the current operation's description.
        if (!condition && violation_.empty()) violation_ = operation_ + ": " + rule;
    }

    // The limits scale with the number of transactions. ReadDeviceFloat with 4 and 1 may make up
    // to 32 sends and 64 reads. Every host event must also be one the protocol layer is known to
    // emit.
    void RequireBounded(const Mark& mark, int transactions, int extraReads = 0) {
        const Mark now = Now();
        Require(now.sets - mark.sets <= kMaxSends * transactions, "too many sends");
        Require(now.gets - mark.gets <= (kMaxReads + extraReads) * transactions, "too many reads");
        for (const auto& event : EventsSince(mark)) {
            const bool known = event.starts_with("log Повтор команды ") || event == "log Сбой чтения" ||
                               event.starts_with("log Ошибка протокола ") || event.starts_with("log команда ") ||
                               event == "log Сбой записи" || event == "log Повтор записи" ||
                               event == "box Ошибка записи|" || event == "sleep 10" || event == "sleep 5";
            Require(known, "unexpected event " + event);
        }
        Require(bench_.channel.OutReport[0] == 0, "report ID not 0");
    }

    bool EchoHolds() const {
        // Compares bytes 3 through 17 only; the address bytes 1 and 2 and the status byte 18 are
        // left out.
        return std::equal(bench_.channel.InReport.begin() + 3, bench_.channel.InReport.begin() + 18,
                          bench_.channel.OutReport.begin() + 3);
    }

    // Now and then an address at an edge: numbers there run past the end of the range.
    std::uint16_t Address() {
        static constexpr std::array<std::uint16_t, 6> edges = {0x0000, 0x07FE, 0x07FF, 0xFFFD, 0xFFFE, 0xFFFF};
        // One address in four comes from the edges, each edge as likely as the others.
        if (source_.Below(4) == 0) return edges[source_.Below(edges.size())];
        // Two source bytes, big-endian.
        return static_cast<std::uint16_t>(source_.Next() << 8 | source_.Next());
    }

    double Number() {
        // One number in three is an arbitrary bit pattern, so NaN, infinities and subnormals
        // occur.
        if (source_.Below(3) == 0) {
            std::uint64_t bits = 0;
            for (int i = 0; i < 8; ++i) bits = bits << 8 | source_.Next();
            return std::bit_cast<double>(bits);
        }
        // Otherwise a quotient: with draws of 15000 and 3 the result is (15000-10000)/4 = 1250.
        return (static_cast<double>(source_.Below(20001)) - 10000.0) / (1.0 + source_.Below(1000));
    }

    void Step() {
        CommandChannel& channel = bench_.channel;
        MemoryAccess& memory = bench_.memory;
        const Mark mark = Now();
        // Six choices; 5 falls to the default case, the checksum read.
        switch (source_.Below(6)) {
            case 0: {
                const std::uint8_t command = source_.Next();
                const bool verify = source_.Below(2) == 0;
                operation_ = "Transact " + std::to_string(command) + (verify ? " verified" : "");
                // Bytes 1 to 17 are filled randomly and then copied, so the check below can tell
                // whether Transact changed them.
                for (std::size_t i = 1; i <= 17; ++i) channel.OutReport[i] = source_.Next();
                const Report operands = channel.OutReport;
                const CommandOutcome outcome = channel.Transact(command, verify);
                RequireBounded(mark, 1);
                Require(std::equal(operands.begin() + 1, operands.begin() + 18, channel.OutReport.begin() + 1),
                        "operands changed");
                // NoInstrument is allowed only when the instrument is absent and the device saw
                // nothing. Done needs presence, no reported failure, status 0 and, if verified,
                // the echo. Any other outcome must have been reported.
                if (outcome == CommandOutcome::NoInstrument) {
                    Require(!present_ && NothingHappened(mark), "no instrument, yet something happened");
                } else if (outcome == CommandOutcome::Done) {
                    Require(present_ && !Reported(mark), "done, yet a failure was reported");
                    Require(channel.InReport[kStatusByte] == 0, "done without status 0");
                    Require(!verify || EchoHolds(), "done without the echo");
                } else {
                    Require(Reported(mark), "failed silently");
                }
                break;
            }
            case 1: {
                const std::uint16_t address = Address();
                const bool space = source_.Below(4) == 0;
                operation_ = (space ? "ReadSpaceByte " : "ReadByte ") + std::to_string(address);
                // A sentinel that shows whether an absent instrument still caused a write to
                // value.
                std::uint8_t value = 0xEE;
                const bool ok = space ? memory.ReadSpaceByte(29, address, value) : memory.ReadByte(address, value);
                // One extra read allowed per transaction.
                RequireBounded(mark, 1, 1);
                if (!present_) {
                    Require(!ok && value == 0xEE && NothingHappened(mark), "no instrument, yet something happened");
                } else {
                    Require(ok != Reported(mark), "result and log disagree");
                    // Checked whether or not the read succeeded.
                    Require(value == channel.OutReport[1], "value not from OutReport byte 1");
                }
                break;
            }
            case 2: {
                const std::uint16_t address = Address();
                operation_ = "WriteByte " + std::to_string(address);
                const bool ok = memory.WriteByte(address, source_.Next());
                RequireBounded(mark, 1);
                if (!present_) {
                    Require(!ok && NothingHappened(mark), "no instrument, yet something happened");
                } else {
                    Require(ok != Reported(mark), "result and log disagree");
                    Require(!ok || EchoHolds(), "true without the echo");
                    // The write's pause must come last, even after a failure.
                    Require(EventsSince(mark).back() == "sleep 5", "no pause after the write");
                }
                break;
            }
            case 3: {
                const std::uint16_t address = Address();
                operation_ = "ReadDeviceFloat " + std::to_string(address);
                const double value = memory.ReadDeviceFloat(address);
                // Four transactions, each allowed one extra read.
                RequireBounded(mark, 4, 1);
                // Must hold whatever bytes the device returned.
                Require(std::isfinite(value), "a number that is not finite");
                break;
            }
            case 4: {
                const std::uint16_t address = Address();
                const double value = Number();
                operation_ = "WriteDeviceFloat " + std::to_string(address) + " " + std::to_string(value);
                const bool ok = memory.WriteDeviceFloat(address, value);
                RequireBounded(mark, 4);
                // A value EncodeDeviceFloat refuses must not reach the device, just as an absent
                // instrument must not.
                if (!EncodeDeviceFloat(value) || !present_) {
                    Require(!ok && NothingHappened(mark), "nothing to write, yet something happened");
                } else {
                    Require(ok != Reported(mark), "result and log disagree");
                }
                break;
            }
            default: {
                operation_ = "ReadFirmwareChecksum";
                const auto checksum = ReadFirmwareChecksum(channel);
                RequireBounded(mark, 1);
                // A checksum comes back exactly when the instrument is present.
                Require(checksum.has_value() == present_, "a checksum without an instrument, or none with one");
                if (checksum) {
                    // It must fit in 24 bits and match what ChecksumInReport reads from InReport.
                    Require(*checksum == ChecksumInReport(channel.InReport) && *checksum < (1u << 24),
                            "checksum not from InReport bytes 1..3");
                }
                break;
            }
        }
    }

    ByteSource& source_;
    std::shared_ptr<RandomDevice> device_;
    // Built with its own clock, GUI and bus, so each Exercise starts from a fresh bench.
    ProtocolBench bench_;
    bool present_ = true;
    std::string operation_;
    std::string violation_;
};

}  // namespace

// Empty when every rule held; otherwise "<operation>: <rule>", or the checkout message.
std::string ExerciseProtocol(ByteSource& source, int operations) { return Exercise(source).Run(operations); }

}  // namespace zrflash::protocol::test
