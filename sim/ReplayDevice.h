// A device that answers from a recording of the feature reports a program exchanged with an
// instrument (record/FeatureRecording.h): a program that asks exactly what it asked when the
// recording was made gets exactly the answers it got then, so what a real instrument did can be
// replayed in the simulation.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "record/FeatureRecording.h"
#include "sim/SimDevice.h"

namespace zrflash::sim {

// Exchanges are taken in order. A SetFeature must carry the bytes of the next recorded "set"
// (as many and the same) and gets its recorded result. A GetFeature must be the next recorded
// "get", asked with a buffer of the recorded length and the recorded report ID; it receives the
// recorded bytes and result. The first transfer that differs, or one past the end, makes the
// replay diverge: it and every later transfer fail, and Divergence tells which exchange it was,
// what the recording held there and what was asked. Time does not pass for a replayed transfer.
class ReplayDevice final : public SimDevice {
public:
    // identity: who the recorded instrument was (InstrumentBuilder().Model14().Build()->Identity()
    // for a model 14); the recording itself does not say.
    ReplayDevice(SimDeviceIdentity identity, std::vector<record::FeatureExchange> recording);

    SimDeviceIdentity Identity() const override;
    void AttachHost(SimDeviceHost* host) override;
    bool SetFeature(std::span<const std::uint8_t> report) override;
    bool GetFeature(std::span<std::uint8_t> report) override;

    // Why the replay stopped matching, once it has:
    //   "exchange 57 of 210 differs from the recording
    //    recorded: set 00000000...0019
    //    actual:   set 00000000...001A"
    std::optional<std::string> Divergence() const;
    // The exchanges answered from the recording so far.
    std::size_t ReplayedCount() const;
    std::size_t RecordedCount() const;
    // Every recorded exchange answered and nothing differed.
    bool Complete() const;

private:
    // The next recorded exchange if the request matches it; otherwise records the divergence.
    const record::FeatureExchange* Take(record::FeatureDirection direction, std::span<const std::uint8_t> request);

    SimDeviceIdentity identity;
    std::vector<record::FeatureExchange> recording;
    std::size_t next = 0;
    std::optional<std::string> divergence;
};

}  // namespace zrflash::sim
