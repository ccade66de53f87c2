// An open hidraw descriptor of the HID port: its access and its device.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "hid/HidSystem.h"
#include "platform/linux/LinuxHidDriver.h"

namespace zrflash::platform::linux_port {

// Shared between the handle table and a reader thread waiting on it, so the descriptor is
// closed only when neither uses it any more.
struct LinuxHidOpenHandle {
    LinuxHidOpenHandle(LinuxHidDriver& driver, int descriptor, hid::HidAccess access, std::string devnode)
        : driver(driver), descriptor(descriptor), access(access), devnode(std::move(devnode)) {}
    ~LinuxHidOpenHandle() { driver.Close(descriptor); }
    LinuxHidOpenHandle(const LinuxHidOpenHandle&) = delete;
    LinuxHidOpenHandle& operator=(const LinuxHidOpenHandle&) = delete;

    LinuxHidDriver& driver;
    const int descriptor;
    const hid::HidAccess access;
    const std::string devnode;

    std::mutex mutex;  // guards what follows
    // hidraw hands input reports of a device without report IDs over without the ID byte.
    std::optional<bool> usesReportIds;
    bool gone = false;  // a read said the device is no longer there
};

}  // namespace zrflash::platform::linux_port
