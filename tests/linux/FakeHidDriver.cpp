// A stand-in for udev and the hidraw device nodes (see FakeHidDriver.h).
#include "FakeHidDriver.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace zrflash::test {

// Builds the descriptor once, on the first call, and returns a reference to that one static vector
// on every call, so callers may keep the reference.
const std::vector<std::uint8_t>& InstrumentDescriptor() {
    static const std::vector<std::uint8_t> descriptor = {
        0x06, 0x00, 0xFF,  // Usage Page (vendor 0xFF00)
        0x09, 0x01,        // Usage (1)
        0xA1, 0x01,        // Collection (Application)
        0x15, 0x00,        //   Logical Minimum (0)
        0x26, 0xFF, 0x00,  //   Logical Maximum (255)
        0x75, 0x08,        //   Report Size (8)
        0x95, 0x12,        //   Report Count (18)
        0x09, 0x01,        //   Usage (1)
        0xB1, 0x02,        //   Feature (Data, Variable, Absolute)
        0xC0,              // End Collection
    };
    return descriptor;
}

// Appends a new entry even when one with the same devnode exists; Node() then picks the newest.
// The returned reference should not be kept across a later Plug, which can move the list.
FakeNode& FakeHidDriver::Plug(const std::string& devnode, const std::string& syspath, std::uint16_t vendorId,
                              std::uint16_t productId, std::vector<std::uint8_t> descriptor, sim::SimDevice* device) {
    FakeNode node;
    node.node.devnode = devnode;
    node.node.syspath = syspath;
    node.node.bus = 3;
    node.node.vendorId = vendorId;
    node.node.productId = productId;
    node.descriptor = std::move(descriptor);
    node.device = device;
    // A null device still gives a listed node, but its feature transfers answer -EPIPE.
    if (device != nullptr) device->AttachHost(this);
    nodes_.push_back(std::move(node));
    // Raised after the node is in the list, so a monitor woken now finds it through Enumerate.
    EventPending();
    return nodes_.back();
}

// Unplugged entries stay in the list, so descriptors opened on them get -ENODEV from Reachable
// rather than -EBADF. Skipping nodes already unplugged keeps a repeated Unplug from raising a
// second event.
void FakeHidDriver::Unplug(const std::string& devnode) {
    for (auto& node : nodes_) {
        if (node.node.devnode != devnode || !node.plugged) continue;
        node.plugged = false;
        if (node.device != nullptr) node.device->AttachHost(nullptr);
        EventPending();
    }
}

// During a transfer the wake is held until Transfer returns, so the monitor callback never runs
// inside a device's answer.
void FakeHidDriver::EventPending() {
    ++pendingMonitorEvents;
    if (inTransfer_) {
        wakeAfterTransfer_ = true;
    } else if (monitorWakes) {
        monitorWakes();
    }
}

// Returns size when the device answered, -EPIPE when it refused, and -EIO when the node was
// unplugged during the answer, even if it answered. The syspath is copied because `node` may
// dangle once the answer returns.
int FakeHidDriver::Transfer(FakeNode& node, const std::function<bool()>& answer, int size) {
    const std::string syspath = node.node.syspath;
    inTransfer_ = true;
    const bool answered = answer();
    inTransfer_ = false;
    // Looked up again: a plug in the middle of the transfer may have moved the list.
    FakeNode* after = nullptr;
    // The last match is kept, so the newest plugging of that syspath decides.
    for (auto& candidate : nodes_) {
        if (candidate.node.syspath == syspath) after = &candidate;
    }
    const bool vanished = after == nullptr || !after->plugged;
    // A held wake is delivered before returning, on every outcome.
    if (std::exchange(wakeAfterTransfer_, false) && monitorWakes) monitorWakes();
    if (vanished) return -EIO;
    return answered ? size : -EPIPE;
}

// Goes through Unplug(devnode), so each plugging of this device raises its own event.
void FakeHidDriver::Unplug(sim::SimDevice& device) {
    for (auto& node : nodes_) {
        if (node.device == &device && node.plugged) Unplug(node.node.devnode);
    }
}

// Does nothing when no elapse hook is set.
void FakeHidDriver::Elapse(int milliseconds) {
    if (elapse) elapse(milliseconds);
}

FakeNode* FakeHidDriver::Node(const std::string& devnode) {
    // The newest plugging of that node counts: the kernel reuses hidraw numbers.
    for (auto it = nodes_.rbegin(); it != nodes_.rend(); ++it) {
        if (it->node.devnode == devnode) return &*it;
    }
    return nullptr;
}

// Lists only plugged nodes, in plugging order; nullopt stands for a failed enumeration.
std::optional<std::vector<HidrawNode>> FakeHidDriver::Enumerate() {
    if (enumerationFails) return std::nullopt;
    std::vector<HidrawNode> present;
    for (const auto& node : nodes_) {
        if (node.plugged) present.push_back(node.node);
    }
    return present;
}

// A missing or unplugged node gives -ENOENT before permissions are checked; a read-only node
// refuses only read-write opens.
int FakeHidDriver::Open(const std::string& devnode, HidrawOpenMode mode) {
    FakeNode* node = Node(devnode);
    if (node == nullptr || !node->plugged) return -ENOENT;
    if (node->permission == NodePermission::None ||
        (node->permission == NodePermission::ReadOnly && mode == HidrawOpenMode::ReadWrite)) {
        return -EACCES;
    }
    // Storing the syspath ties the descriptor to this plugging, not to the devnode, which may be
    // reused. Descriptor numbers only grow and are never handed out twice.
    open_[nextDescriptor_] = devnode + "#" + node->node.syspath;
    return nextDescriptor_++;
}

// Closing an unknown descriptor does nothing.
void FakeHidDriver::Close(int descriptor) { open_.erase(descriptor); }

// -EBADF for a descriptor never opened or already closed; -ENODEV when no node has the syspath or
// the first node with it is unplugged.
FakeNode* FakeHidDriver::Reachable(int descriptor, int& error) {
    auto found = open_.find(descriptor);
    if (found == open_.end()) {
        error = -EBADF;
        return nullptr;
    }
    const auto separator = found->second.find('#');
    const std::string syspath = found->second.substr(separator + 1);
    for (auto& node : nodes_) {
        if (node.node.syspath != syspath) continue;
        if (!node.plugged) break;
        return &node;
    }
    error = -ENODEV;
    return nullptr;
}

int FakeHidDriver::GetInfo(int descriptor, HidrawInfo& info) {
    int error = 0;
    FakeNode* node = Reachable(descriptor, error);
    if (node == nullptr) return error;
    info = {node->node.bus, node->node.vendorId, node->node.productId};
    return 0;
}

int FakeHidDriver::GetReportDescriptor(int descriptor, std::vector<std::uint8_t>& bytes) {
    int error = 0;
    FakeNode* node = Reachable(descriptor, error);
    if (node == nullptr) return error;
    bytes = node->descriptor;
    return 0;
}

int FakeHidDriver::SetFeature(int descriptor, std::span<const std::uint8_t> report) {
    int error = 0;
    FakeNode* node = Reachable(descriptor, error);
    if (node == nullptr) return error;
    // Length and bytes are recorded before any failure check, so tests see refused requests too.
    featureRequestLengths.push_back(report.size());
    sentFeatures.emplace_back(report.begin(), report.end());
    // featureError holds a positive errno, returned negated.
    if (node->featureError != 0) return -node->featureError;
    if (node->device == nullptr) return -EPIPE;
    sim::SimDevice& device = *node->device;
    return Transfer(*node, [&] { return device.SetFeature(report); }, static_cast<int>(report.size()));
}

int FakeHidDriver::GetFeature(int descriptor, std::span<std::uint8_t> report) {
    int error = 0;
    FakeNode* node = Reachable(descriptor, error);
    if (node == nullptr) return error;
    // Only the length is recorded; the bytes come back from the device.
    featureRequestLengths.push_back(report.size());
    if (node->featureError != 0) return -node->featureError;
    if (node->device == nullptr) return -EPIPE;
    sim::SimDevice& device = *node->device;
    return Transfer(*node, [&] { return device.GetFeature(report); }, static_cast<int>(report.size()));
}

// A reachable node never has input reports by this path: always -EPIPE.
int FakeHidDriver::GetInput(int descriptor, std::span<std::uint8_t>) {
    int error = 0;
    return Reachable(descriptor, error) == nullptr ? error : -EPIPE;
}

int FakeHidDriver::SetOutput(int descriptor, std::span<const std::uint8_t>) {
    int error = 0;
    return Reachable(descriptor, error) == nullptr ? error : -EPIPE;
}

// Pops one queued report and cuts it to the buffer: a 20-byte report into an 18-byte buffer
// returns 18 and the last 2 bytes are lost. An empty queue gives -ETIMEDOUT; the timeout argument
// is ignored.
int FakeHidDriver::Read(int descriptor, std::span<std::uint8_t> buffer, int) {
    int error = 0;
    FakeNode* node = Reachable(descriptor, error);
    if (node == nullptr) return error;
    if (node->input.empty()) return -ETIMEDOUT;
    const auto report = node->input.front();
    node->input.pop_front();
    const std::size_t count = std::min(report.size(), buffer.size());
    std::copy_n(report.begin(), count, buffer.begin());
    return static_cast<int>(count);
}

// Every byte counts as written; nothing is stored.
int FakeHidDriver::Write(int descriptor, std::span<const std::uint8_t> buffer) {
    int error = 0;
    return Reachable(descriptor, error) == nullptr ? error : static_cast<int>(buffer.size());
}

int FakeHidDriver::OpenMonitor() {
    if (monitorFails) return -ENODEV;
    monitorOpen = true;
    pendingMonitorEvents = 0;  // only what happens from now on is reported
    return kMonitorDescriptor;
}

// True when events came since the monitor opened or the last drain; the count is cleared even when
// the monitor is closed.
bool FakeHidDriver::DrainMonitor() {
    const bool any = monitorOpen && pendingMonitorEvents > 0;
    pendingMonitorEvents = 0;
    return any;
}

}  // namespace zrflash::test
