// The hidraw port's operating-system calls: libudev for the device list and hot-plug, the
// hidraw character devices and their ioctls for everything else.
#include "platform/linux/UdevHidDriver.h"

#include <fcntl.h>
#include <libudev.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <memory>

#include "platform/linux/HidIdProperty.h"

namespace zrflash::platform::linux_port {
namespace {

// Deleters for std::unique_ptr, so each udev reference taken in the loop or before an early return
// is dropped on every path.
struct DeviceRelease {
    void operator()(udev_device* device) const { udev_device_unref(device); }
};
struct EnumerateRelease {
    void operator()(udev_enumerate* enumerate) const { udev_enumerate_unref(enumerate); }
};

// udev getters return null for a missing property or attribute. This maps that to an empty string
// so the node fields can be assigned directly.
std::string Text(const char* value) { return value == nullptr ? std::string() : std::string(value); }

// Turns the libc convention of a negative return with errno set into the driver's convention of
// returning the negative errno. Non-negative results pass through unchanged: a failed open with
// ENOENT gives -ENOENT, and a read of 64 bytes gives 64. errno must not be changed between the
// call and this, so Result wraps the call directly.
int Result(int value) { return value < 0 ? -errno : value; }

// A report the caller passes for sending: the ioctl wants a writable buffer.
int SendReport(int descriptor, unsigned long request, std::span<const std::uint8_t> report) {
    std::vector<std::uint8_t> copy(report.begin(), report.end());
    return Result(::ioctl(descriptor, request, copy.data()));
}

// Returns nullopt for a node with no device file, no "hid" parent, or an HID_ID that ParseHidId
// rejects, and Enumerate leaves such nodes out. The manufacturer, product, serial and version
// fields are filled only when a USB device parent exists, and stay empty otherwise.
std::optional<HidrawNode> Describe(udev_device* device) {
    HidrawNode node;
    node.syspath = Text(udev_device_get_syspath(device));
    node.devnode = Text(udev_device_get_devnode(device));
    if (node.devnode.empty()) return std::nullopt;
    // The hidraw node's parent in the "hid" subsystem carries the identity; udev owns the parents.
    udev_device* hid = udev_device_get_parent_with_subsystem_devtype(device, "hid", nullptr);
    if (hid == nullptr) return std::nullopt;
    HidrawInfo info;
    if (!ParseHidId(Text(udev_device_get_property_value(hid, "HID_ID")), info)) return std::nullopt;
    node.bus = info.bus;
    node.vendorId = info.vendorId;
    node.productId = info.productId;
    node.name = Text(udev_device_get_property_value(hid, "HID_NAME"));
    node.physical = Text(udev_device_get_property_value(hid, "HID_PHYS"));
    node.unique = Text(udev_device_get_property_value(hid, "HID_UNIQ"));
    node.driver = Text(udev_device_get_driver(hid));
    // Like the "hid" parent, this parent belongs to the child device and is not unreferenced here.
    if (udev_device* usb = udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device")) {
        node.manufacturer = Text(udev_device_get_sysattr_value(usb, "manufacturer"));
        node.product = Text(udev_device_get_sysattr_value(usb, "product"));
        node.serial = Text(udev_device_get_sysattr_value(usb, "serial"));
        // bcdDevice is hexadecimal text: "0128" parses to 0x0128. versionNumber is set only when
        // the whole string parses, so an empty or partly numeric value leaves it at its default.
        const std::string version = Text(udev_device_get_sysattr_value(usb, "bcdDevice"));
        std::uint16_t value = 0;
        const auto [end, error] = std::from_chars(version.data(), version.data() + version.size(), value, 16);
        if (error == std::errc() && end == version.data() + version.size()) node.versionNumber = value;
    }
    return node;
}

}  // namespace

// udev_new may return null. Every method that needs the context checks udev_, and Available
// reports it.
UdevHidDriver::UdevHidDriver() : udev_(udev_new()) {}

UdevHidDriver::~UdevHidDriver() {
    // The monitor is released before the context it was created from.
    CloseMonitor();
    if (udev_ != nullptr) udev_unref(udev_);
}

// nullopt means the listing itself failed. A system with no hidraw nodes gives an empty vector
// instead.
std::optional<std::vector<HidrawNode>> UdevHidDriver::Enumerate() {
    if (udev_ == nullptr) return std::nullopt;
    std::unique_ptr<udev_enumerate, EnumerateRelease> enumerate(udev_enumerate_new(udev_));
    if (!enumerate || udev_enumerate_add_match_subsystem(enumerate.get(), "hidraw") < 0 ||
        udev_enumerate_scan_devices(enumerate.get()) < 0) {
        return std::nullopt;
    }
    std::vector<HidrawNode> nodes;
    udev_list_entry* entry = nullptr;
    // Each entry's name is a syspath, from which the device is looked up afresh.
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get())) {
        std::unique_ptr<udev_device, DeviceRelease> device(
            udev_device_new_from_syspath(udev_, udev_list_entry_get_name(entry)));
        // A node that vanished between the listing and this look is simply not present.
        if (!device) continue;
        if (auto node = Describe(device.get())) nodes.push_back(std::move(*node));
    }
    return nodes;
}

int UdevHidDriver::Open(const std::string& devnode, HidrawOpenMode mode) {
    // O_CLOEXEC keeps the descriptor from passing to programs started with exec.
    const int flags = (mode == HidrawOpenMode::ReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC;
    return Result(::open(devnode.c_str(), flags));
}

void UdevHidDriver::Close(int descriptor) {
    // Negative values, such as a failed Open's -errno, are ignored, so whatever Open returned may
    // be passed here.
    if (descriptor >= 0) ::close(descriptor);
}

int UdevHidDriver::GetInfo(int descriptor, HidrawInfo& info) {
    // hidraw_devinfo holds vendor and product as signed 16-bit values, so a vendor of 0xFF4D
    // arrives as -179 and the cast below restores 0xFF4D. info is written only on success.
    hidraw_devinfo raw{};
    if (::ioctl(descriptor, HIDIOCGRAWINFO, &raw) < 0) return -errno;
    // The kernel declares vendor and product as signed 16-bit numbers.
    info = {raw.bustype, static_cast<std::uint16_t>(raw.vendor), static_cast<std::uint16_t>(raw.product)};
    return 0;
}

// Two steps: ask for the size, then have the kernel fill a fixed-size struct. The size is checked
// against HID_MAX_DESCRIPTOR_SIZE so that copying raw->size bytes out of value cannot pass the end
// of its array.
int UdevHidDriver::GetReportDescriptor(int descriptor, std::vector<std::uint8_t>& bytes) {
    int size = 0;
    if (::ioctl(descriptor, HIDIOCGRDESCSIZE, &size) < 0) return -errno;
    if (size < 0 || size > HID_MAX_DESCRIPTOR_SIZE) return -EINVAL;
    auto raw = std::make_unique<hidraw_report_descriptor>();
    // The size must be set before the call; it tells the kernel how many bytes to copy.
    raw->size = static_cast<std::uint32_t>(size);
    if (::ioctl(descriptor, HIDIOCGRDESC, raw.get()) < 0) return -errno;
    bytes.assign(raw->value, raw->value + raw->size);
    return 0;
}

int UdevHidDriver::SetFeature(int descriptor, std::span<const std::uint8_t> report) {
    // HIDIOCSFEATURE encodes the length in the request code, so exactly report.size() bytes are
    // sent.
    return SendReport(descriptor, HIDIOCSFEATURE(report.size()), report);
}

int UdevHidDriver::GetFeature(int descriptor, std::span<std::uint8_t> report) {
    // Fills the caller's buffer; returns the byte count the kernel reports, or -errno.
    return Result(::ioctl(descriptor, HIDIOCGFEATURE(report.size()), report.data()));
}

// Waits at most timeoutMs through poll. Returns the bytes read, -ETIMEDOUT when nothing arrives,
// -ENODEV when the node signals only hangup or error, or -errno. A negative timeout makes poll
// wait without limit; zero only checks.
int UdevHidDriver::Read(int descriptor, std::span<std::uint8_t> buffer, int timeoutMs) {
    pollfd watched{descriptor, POLLIN, 0};
    const int ready = ::poll(&watched, 1, timeoutMs);
    if (ready < 0) return -errno;
    if (ready == 0) return -ETIMEDOUT;
    // An unplugged hidraw node reports POLLHUP/POLLERR and read then fails with ENODEV or EIO.
    if ((watched.revents & POLLIN) == 0) return -ENODEV;
    return static_cast<int>(Result(static_cast<int>(::read(descriptor, buffer.data(), buffer.size()))));
}

// Returns the monitor socket for the caller's event loop to watch, or -ENODEV. Any earlier monitor
// is closed first, so there is never more than one.
int UdevHidDriver::OpenMonitor() {
    if (udev_ == nullptr) return -ENODEV;
    CloseMonitor();
    monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    if (monitor_ == nullptr) return -ENODEV;
    if (udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor_) < 0) {
        CloseMonitor();
        return -ENODEV;
    }
    const int descriptor = udev_monitor_get_fd(monitor_);
    // The loop must never block on this socket: drain it without waiting.
    const int flags = ::fcntl(descriptor, F_GETFL);
    // If reading the flags fails, the socket stays blocking and is still returned.
    if (flags >= 0) ::fcntl(descriptor, F_SETFL, flags | O_NONBLOCK);
    return descriptor;
}

// Receives every pending event until none is left, which needs the non-blocking socket. The
// events' contents are thrown away: the result only says whether anything changed since the last
// drain.
bool UdevHidDriver::DrainMonitor() {
    if (monitor_ == nullptr) return false;
    bool any = false;
    while (udev_device* device = udev_monitor_receive_device(monitor_)) {
        any = true;
        udev_device_unref(device);
    }
    return any;
}

void UdevHidDriver::CloseMonitor() {
    // Resetting to null makes a second call do nothing.
    if (monitor_ != nullptr) udev_monitor_unref(monitor_);
    monitor_ = nullptr;
}

}  // namespace zrflash::platform::linux_port
