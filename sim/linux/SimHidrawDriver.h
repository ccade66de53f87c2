// The simulated hidraw driver: udev and the hidraw device nodes stood in for, so the Linux HID
// system runs unchanged above it. Interfaces are plugged in with report descriptors, permissions,
// input reports and feature reports answered by a simulated device; the hot-plug monitor is a
// real descriptor (an eventfd) the GUI loop can watch. Used by the Linux demonstration and tests.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/LinuxHidDriver.h"
#include "sim/SimDevice.h"

namespace zrflash::sim {

using platform::linux_port::HidrawInfo;
using platform::linux_port::HidrawNode;
using platform::linux_port::HidrawOpenMode;

enum class NodePermission { ReadWrite, ReadOnly, None };

struct SimHidrawNode {
    HidrawNode node;
    std::vector<std::uint8_t> descriptor;
    NodePermission permission = NodePermission::ReadWrite;
    std::shared_ptr<SimDevice> device;            // answers feature reports when set
    std::deque<std::vector<std::uint8_t>> input;  // as the kernel hands them over
    int featureError = 0;                         // an errno every feature transfer fails with
    bool plugged = true;
};

class SimHidrawDriver final : public platform::linux_port::LinuxHidDriver, public SimDeviceHost {
public:
    SimHidrawDriver() = default;
    ~SimHidrawDriver() override;
    SimHidrawDriver(const SimHidrawDriver&) = delete;
    SimHidrawDriver& operator=(const SimHidrawDriver&) = delete;

    // Plugs an interface in (a monitor event follows); the node's sysfs path names its plugging.
    // The driver keeps the device alive while it holds the node.
    SimHidrawNode& Plug(const std::string& devnode, const std::string& syspath, std::uint16_t vendorId,
                        std::uint16_t productId, std::vector<std::uint8_t> descriptor,
                        std::shared_ptr<SimDevice> device = nullptr);
    // Takes it off: gone from the list, its open descriptors fail from now on.
    void Unplug(const std::string& devnode);
    SimHidrawNode* Node(const std::string& devnode);

    bool available = true;
    bool enumerationFails = false;
    bool monitorFails = false;
    int pendingMonitorEvents = 0;
    bool monitorOpen = false;
    int MonitorDescriptor() const { return monitor_; }
    std::function<void(int)> elapse;  // time passing for a simulated device's transfers
    // The monitor's descriptor turning readable: called when a plug or unplug is pending. A device
    // that vanishes while a transfer waits for it fails that transfer with EIO first and wakes the
    // monitor only after, the order a real kernel and udev give.
    std::function<void()> monitorWakes;
    // Every feature transfer as the kernel received it: the buffer length and, for sends, the bytes.
    std::vector<std::vector<std::uint8_t>> sentFeatures;
    std::vector<std::size_t> featureRequestLengths;
    int OpenDescriptors() const { return static_cast<int>(open_.size()); }

    bool Available() override { return available; }
    std::optional<std::vector<HidrawNode>> Enumerate() override;
    int Open(const std::string& devnode, HidrawOpenMode mode) override;
    void Close(int descriptor) override;
    int GetInfo(int descriptor, HidrawInfo& info) override;
    int GetReportDescriptor(int descriptor, std::vector<std::uint8_t>& bytes) override;
    int SetFeature(int descriptor, std::span<const std::uint8_t> report) override;
    int GetFeature(int descriptor, std::span<std::uint8_t> report) override;
    int Read(int descriptor, std::span<std::uint8_t> buffer, int timeoutMs) override;
    int OpenMonitor() override;
    bool DrainMonitor() override;
    void CloseMonitor() override;

    // SimDeviceHost: a simulated device may unplug itself and lets time pass.
    void Unplug(SimDevice& device) override;
    void Elapse(int milliseconds) override;

private:
    SimHidrawNode* Reachable(int descriptor, int& error);
    void EventPending();
    // Runs a simulated device's side of a transfer; -EIO when the device left in the middle.
    int Transfer(SimHidrawNode& node, const std::function<bool()>& answer, int size);

    std::vector<SimHidrawNode> nodes_;  // in plugging order, unplugged ones kept for their descriptors
    std::map<int, std::string> open_;
    int nextDescriptor_ = 3;
    bool inTransfer_ = false;
    bool wakeAfterTransfer_ = false;
    int monitor_ = -1;  // readable while events are pending
};

}  // namespace zrflash::sim
