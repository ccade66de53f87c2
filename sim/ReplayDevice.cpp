// A device that answers from a recording of feature reports and stops at the first difference.
#include "sim/ReplayDevice.h"

#include <algorithm>
#include <utility>

namespace zrflash::sim {
namespace {

using record::FeatureDirection;

// A request as the divergence message shows it: the bytes of a set, the length and report ID
// of a get.
std::string Describe(FeatureDirection direction, std::span<const std::uint8_t> report) {
    if (direction == FeatureDirection::Set) return "set " + record::ToHex(report);
    std::string text = "get of " + std::to_string(report.size()) + " bytes";
    if (!report.empty()) text += ", report ID " + record::ToHex(report.first(1));
    return text;
}

}  // namespace

ReplayDevice::ReplayDevice(SimDeviceIdentity identity, std::vector<record::FeatureExchange> recording)
    : identity(std::move(identity)), recording(std::move(recording)) {}

SimDeviceIdentity ReplayDevice::Identity() const { return identity; }

// The recording holds what the instrument answered while it was plugged in; the bus itself fails
// the transfers of a device it has taken off, so the host is not needed here.
void ReplayDevice::AttachHost(SimDeviceHost*) {}

bool ReplayDevice::SetFeature(std::span<const std::uint8_t> report) {
    const auto* recorded = Take(FeatureDirection::Set, report);
    return recorded != nullptr && recorded->ok;
}

bool ReplayDevice::GetFeature(std::span<std::uint8_t> report) {
    const auto* recorded = Take(FeatureDirection::Get, report);
    if (recorded == nullptr) return false;
    std::copy(recorded->report.begin(), recorded->report.end(), report.begin());
    return recorded->ok;
}

const record::FeatureExchange* ReplayDevice::Take(FeatureDirection direction, std::span<const std::uint8_t> request) {
    if (divergence) return nullptr;
    const std::string actual = Describe(direction, request);
    const std::string number = std::to_string(next + 1) + " of " + std::to_string(recording.size());
    if (next >= recording.size()) {
        divergence =
            "exchange " + number + " goes past the end of the recording\nrecorded: nothing\nactual:   " + actual;
        return nullptr;
    }
    const auto& recorded = recording[next];
    // A get is asked with a buffer: its length and report ID are the request, not the rest.
    const bool matches =
        recorded.direction == direction &&
        (direction == FeatureDirection::Set ? std::ranges::equal(recorded.report, request)
                                            : recorded.report.size() == request.size() &&
                                                  (request.empty() || recorded.report.front() == request.front()));
    if (!matches) {
        divergence = "exchange " + number +
                     " differs from the recording\nrecorded: " + Describe(recorded.direction, recorded.report) +
                     "\nactual:   " + actual;
        return nullptr;
    }
    ++next;
    return &recorded;
}

std::optional<std::string> ReplayDevice::Divergence() const { return divergence; }

std::size_t ReplayDevice::ReplayedCount() const { return next; }

std::size_t ReplayDevice::RecordedCount() const { return recording.size(); }

bool ReplayDevice::Complete() const { return !divergence && next == recording.size(); }

}  // namespace zrflash::sim
