// The simulated hidraw driver (see SimHidrawDriver.h).
#include "sim/linux/SimHidrawDriver.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>

namespace zrflash::sim {

// The monitor descriptor is closed and every plugged device is detached, so none keeps a pointer
// to this driver.
SimHidrawDriver::~SimHidrawDriver() {
    CloseMonitor();
    for (auto& node : nodes_) {
        if (node.plugged && node.device != nullptr) node.device->AttachHost(nullptr);
    }
}

// Each plug appends a new node, even for a devnode already used. The returned reference stays
// valid only until the vector next grows, such as on another Plug.
SimHidrawNode& SimHidrawDriver::Plug(const std::string& devnode, const std::string& syspath, std::uint16_t vendorId,
                                     std::uint16_t productId, std::vector<std::uint8_t> descriptor,
                                     std::shared_ptr<SimDevice> device) {
    SimHidrawNode node;
    node.node.devnode = devnode;
    node.node.syspath = syspath;
    node.node.bus = 3;
    node.node.vendorId = vendorId;
    node.node.productId = productId;
    node.descriptor = std::move(descriptor);
    // The device gets this driver as its host before its node is appended.
    if (device != nullptr) device->AttachHost(this);
    node.device = std::move(device);
    nodes_.push_back(std::move(node));
    EventPending();
    return nodes_.back();
}

// Unplugged nodes stay in the list, so descriptors open on them find them unplugged and fail with
// -ENODEV.
void SimHidrawDriver::Unplug(const std::string& devnode) {
    for (auto& node : nodes_) {
        if (node.node.devnode != devnode || !node.plugged) continue;
        node.plugged = false;
        if (node.device != nullptr) node.device->AttachHost(nullptr);
        EventPending();
    }
}

void SimHidrawDriver::EventPending() {
    // The count is what DrainMonitor reports, apart from the eventfd, so it works even without an
    // open monitor descriptor.
    ++pendingMonitorEvents;
    if (monitor_ >= 0) {
        const std::uint64_t one = 1;
        // The counter only grows; a full one is readable already, which is all a write is for.
        [[maybe_unused]] const ssize_t written = ::write(monitor_, &one, sizeof one);
    }
    // While a device transfer is running, the wake callback is held back until Transfer has looked
    // the node up again.
    if (inTransfer_) {
        wakeAfterTransfer_ = true;
    } else if (monitorWakes) {
        monitorWakes();
    }
}

int SimHidrawDriver::Transfer(SimHidrawNode& node, const std::function<bool()>& answer, int size) {
    // The syspath is copied first, because the node reference may dangle if the device's answer
    // plugs another node in.
    const std::string syspath = node.node.syspath;
    inTransfer_ = true;
    const bool answered = answer();
    inTransfer_ = false;
    // Looked up again: a plug in the middle of the transfer may have moved the list.
    SimHidrawNode* after = nullptr;
    // There is no break, so the last node with that syspath wins.
    for (auto& candidate : nodes_) {
        if (candidate.node.syspath == syspath) after = &candidate;
    }
    const bool vanished = after == nullptr || !after->plugged;
    if (std::exchange(wakeAfterTransfer_, false) && monitorWakes) monitorWakes();
    // A device that unplugged itself during the transfer gives -EIO; a device that refused gives
    // -EPIPE; success returns the report size.
    if (vanished) return -EIO;
    return answered ? size : -EPIPE;
}

// Called by a device through its host: it unplugs every plugged node that carries that device.
void SimHidrawDriver::Unplug(SimDevice& device) {
    for (auto& node : nodes_) {
        if (node.device.get() == &device && node.plugged) Unplug(node.node.devnode);
    }
}

void SimHidrawDriver::Elapse(int milliseconds) {
    if (elapse) elapse(milliseconds);
}

SimHidrawNode* SimHidrawDriver::Node(const std::string& devnode) {
    // The newest plugging of that node counts: the kernel reuses hidraw numbers.
    for (auto it = nodes_.rbegin(); it != nodes_.rend(); ++it) {
        if (it->node.devnode == devnode) return &*it;
    }
    return nullptr;
}

std::optional<std::vector<HidrawNode>> SimHidrawDriver::Enumerate() {
    if (enumerationFails) return std::nullopt;
    std::vector<HidrawNode> present;
    for (const auto& node : nodes_) {
        if (node.plugged) present.push_back(node.node);
    }
    return present;
}

// Returns a descriptor or a negative errno. A ReadOnly node refuses only read-write opens, and a
// node with no permission refuses every open.
int SimHidrawDriver::Open(const std::string& devnode, HidrawOpenMode mode) {
    SimHidrawNode* node = Node(devnode);
    if (node == nullptr || !node->plugged) return -ENOENT;
    if (node->permission == NodePermission::None ||
        (node->permission == NodePermission::ReadOnly && mode == HidrawOpenMode::ReadWrite)) {
        return -EACCES;
    }
    // The descriptor records the devnode together with the syspath, so it stays bound to the
    // plugging it was opened on even after the hidraw number is reused. Descriptors only increase
    // and are never handed out twice.
    open_[nextDescriptor_] = devnode + "#" + node->node.syspath;
    return nextDescriptor_++;
}

void SimHidrawDriver::Close(int descriptor) { open_.erase(descriptor); }

SimHidrawNode* SimHidrawDriver::Reachable(int descriptor, int& error) {
    auto found = open_.find(descriptor);
    if (found == open_.end()) {
        error = -EBADF;
        return nullptr;
    }
    // The syspath is the text after the first '#'. The first node with that syspath decides: if it
    // is unplugged, or if none matches, the result is -ENODEV.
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

int SimHidrawDriver::GetInfo(int descriptor, HidrawInfo& info) {
    int error = 0;
    SimHidrawNode* node = Reachable(descriptor, error);
    if (node == nullptr) return error;
    info = {node->node.bus, node->node.vendorId, node->node.productId};
    return 0;
}

int SimHidrawDriver::GetReportDescriptor(int descriptor, std::vector<std::uint8_t>& bytes) {
    int error = 0;
    SimHidrawNode* node = Reachable(descriptor, error);
    if (node == nullptr) return error;
    bytes = node->descriptor;
    return 0;
}

int SimHidrawDriver::SetFeature(int descriptor, std::span<const std::uint8_t> report) {
    int error = 0;
    SimHidrawNode* node = Reachable(descriptor, error);
    if (node == nullptr) return error;
    // The request is logged before the scripted error check, so failing requests appear in both
    // logs.
    featureRequestLengths.push_back(report.size());
    sentFeatures.emplace_back(report.begin(), report.end());
    // featureError holds a positive errno and is returned negated, as the other errors are.
    if (node->featureError != 0) return -node->featureError;
    if (node->device == nullptr) return -EPIPE;
    SimDevice& device = *node->device;
    return Transfer(
        *node, [&] { return device.SetFeature(report); }, static_cast<int>(report.size()));
}

int SimHidrawDriver::GetFeature(int descriptor, std::span<std::uint8_t> report) {
    int error = 0;
    SimHidrawNode* node = Reachable(descriptor, error);
    if (node == nullptr) return error;
    featureRequestLengths.push_back(report.size());
    if (node->featureError != 0) return -node->featureError;
    if (node->device == nullptr) return -EPIPE;
    SimDevice& device = *node->device;
    return Transfer(
        *node, [&] { return device.GetFeature(report); }, static_cast<int>(report.size()));
}

// The timeout is ignored: an empty queue returns -ETIMEDOUT at once, and a report longer than the
// buffer is cut short.
int SimHidrawDriver::Read(int descriptor, std::span<std::uint8_t> buffer, int) {
    int error = 0;
    SimHidrawNode* node = Reachable(descriptor, error);
    if (node == nullptr) return error;
    if (node->input.empty()) return -ETIMEDOUT;
    const auto report = node->input.front();
    node->input.pop_front();
    const std::size_t count = std::min(report.size(), buffer.size());
    std::copy_n(report.begin(), count, buffer.begin());
    return static_cast<int>(count);
}

int SimHidrawDriver::OpenMonitor() {
    if (monitorFails) return -ENODEV;
    // Opening again closes the previous monitor descriptor first.
    CloseMonitor();
    monitor_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (monitor_ < 0) return -errno;
    monitorOpen = true;
    pendingMonitorEvents = 0;  // only what happens from now on is reported
    return monitor_;
}

bool SimHidrawDriver::DrainMonitor() {
    // The result says whether any event came since the monitor opened. Reading the eventfd resets
    // its counter to zero; on an empty counter the non-blocking read fails, and that failure is
    // ignored.
    const bool any = monitorOpen && pendingMonitorEvents > 0;
    pendingMonitorEvents = 0;
    std::uint64_t count = 0;
    if (monitor_ >= 0) {
        [[maybe_unused]] const ssize_t taken = ::read(monitor_, &count, sizeof count);
    }
    return any;
}

void SimHidrawDriver::CloseMonitor() {
    // It can be called more than once: the descriptor is closed only while it is 0 or above.
    monitorOpen = false;
    if (monitor_ >= 0) ::close(monitor_);
    monitor_ = -1;
}

}  // namespace zrflash::sim
