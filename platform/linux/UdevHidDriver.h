// The hidraw port's operating-system calls: libudev for the device list and hot-plug, the
// hidraw character devices and their ioctls for everything else.
#pragma once

#include "platform/linux/LinuxHidDriver.h"

// Forward declarations keep libudev.h out of this header; only pointers to these types are stored.
struct udev;
struct udev_monitor;

namespace zrflash::platform::linux_port {

// Owns one udev context and at most one monitor, so copying is deleted. Methods return a
// non-negative result or a negative errno.
class UdevHidDriver final : public LinuxHidDriver {
public:
    UdevHidDriver();
    ~UdevHidDriver() override;
    UdevHidDriver(const UdevHidDriver&) = delete;
    UdevHidDriver& operator=(const UdevHidDriver&) = delete;

    bool Available() override { return udev_ != nullptr; }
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

private:
    // Null when udev_new failed; Enumerate and OpenMonitor then fail.
    struct udev* udev_ = nullptr;
    // Non-null only between a successful OpenMonitor and CloseMonitor.
    struct udev_monitor* monitor_ = nullptr;
};

}  // namespace zrflash::platform::linux_port
