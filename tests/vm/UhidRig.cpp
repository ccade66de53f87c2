// The devices of a test inside the virtual machine, and waits for udev.
#include "UhidRig.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/linux/UdevHidDriver.h"
#include "sim/ReportDescriptors.h"
#include "update/FirmwareImages.h"
#include "update/ImagePieces.h"

namespace zrflash::test {

using platform::linux_port::HidrawNode;

namespace {

// How long Plug waits for udev to list the new node and for its device file to exist.
constexpr int kPlugTimeoutMs = 10'000;

// Checks the condition before the deadline, polling every 5 ms, so the wait can overshoot by one
// sleep plus one evaluation.
template <typename Condition>
bool WaitFor(Condition condition, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace

// Rebuilds the image the program sends from the model's pieces. It compares only the first
// UploadEnd bytes with the flash, under the device mutex.
bool UhidRig::FlashHoldsTheCarriedImage(int model) {
    update::FirmwareImage sending{};
    update::RestoreAllPieces(*update::FirmwareImageOfModel(model), sending);
    std::lock_guard lock(instrumentDevice_.DeviceMutex());
    return std::equal(sending.begin(), sending.begin() + update::UploadEnd, instrument_->Flash().begin());
}

// keyboard_ is declared before both devices, so it is built before keyboardDevice_ is set up from
// it; the two devices get different physical paths.
UhidRig::UhidRig(std::shared_ptr<sim::SimInstrument> instrument)
    : instrument_(std::move(instrument)),
      instrumentDevice_(*instrument_, sim::uhid::SetupFor(*instrument_, sim::InstrumentReportDescriptor(),
                                                          "usb-0000:00:14.0-2/input0")),
      keyboardDevice_(*keyboard_,
                      sim::uhid::SetupFor(*keyboard_, sim::KeyboardReportDescriptor(), "usb-0000:00:14.0-1/input0")) {}

std::optional<HidrawNode> UhidRig::PlugInstrument() {
    return Plug(instrumentDevice_, instrument_->Identity().vendorId);
}

std::optional<HidrawNode> UhidRig::PlugKeyboard() { return Plug(keyboardDevice_, sim::SimPeripheral::kVendorId); }

// When uhid refuses the plug, prints the reason to stderr and returns nullopt.
std::optional<HidrawNode> UhidRig::Plug(sim::uhid::UhidDevice& device, std::uint16_t vendorId) {
    std::string error;
    if (!device.Plug(error)) {
        std::fprintf(stderr, "uhid: %s\n", error.c_str());
        return std::nullopt;
    }
    std::optional<HidrawNode> node;
    // Listed by udev and its node made: only then can a program open it.
    WaitFor([&] { return (node = FindNode(vendorId)) && ::access(node->devnode.c_str(), F_OK) == 0; }, kPlugTimeoutMs);
    return node;
}

bool UhidRig::WaitGone(std::uint16_t vendorId, int timeoutMs) {
    return WaitFor([&] { return !FindNode(vendorId); }, timeoutMs);
}

// Enumerates through a fresh driver on each call and returns the first match. It also returns
// nullopt when the enumeration itself fails.
std::optional<HidrawNode> FindNode(std::uint16_t vendorId) {
    platform::linux_port::UdevHidDriver driver;
    const auto nodes = driver.Enumerate();
    if (!nodes) return std::nullopt;
    for (const HidrawNode& node : *nodes) {
        if (node.vendorId == vendorId) return node;
    }
    return std::nullopt;
}

// True only when poll reports exactly one ready descriptor with POLLIN set. A timeout, an error,
// or a hangup without data gives false.
bool WaitReadable(int descriptor, int timeoutMs) {
    pollfd watched{descriptor, POLLIN, 0};
    return ::poll(&watched, 1, timeoutMs) == 1 && (watched.revents & POLLIN) != 0;
}

}  // namespace zrflash::test
