// One simulated device as a real kernel HID device through /dev/uhid.
#include "sim/uhid/UhidDevice.h"

#include <fcntl.h>
#include <linux/uhid.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/Utf.h"

namespace zrflash::sim::uhid {

// The name is the manufacturer, then the product, with a single space only when both are
// non-empty: manufacturer "A" and product "B" give "A B", while an empty manufacturer gives just
// "B".
UhidDeviceSetup SetupFor(const SimDevice& device, std::vector<std::uint8_t> descriptor, std::string physical) {
    const SimDeviceIdentity identity = device.Identity();
    UhidDeviceSetup setup;
    setup.name = platform::Utf16ToUtf8(identity.manufacturer);
    if (!identity.product.empty()) {
        if (!setup.name.empty()) setup.name += ' ';
        setup.name += platform::Utf16ToUtf8(identity.product);
    }
    setup.physical = std::move(physical);
    setup.unique = platform::Utf16ToUtf8(identity.serialNumber);
    setup.descriptor = std::move(descriptor);
    return setup;
}

UhidDevice::UhidDevice(SimDevice& device, UhidDeviceSetup setup) : device_(device), setup_(std::move(setup)) {}

UhidDevice::~UhidDevice() { Unplug(); }

bool UhidDevice::Plug(std::string& error) {
    // Unplugging first lets Plug be called again; any earlier device, thread, pipe and descriptor
    // are released before new ones are opened.
    Unplug();
    descriptor_ = ::open("/dev/uhid", O_RDWR | O_CLOEXEC);
    if (descriptor_ < 0) {
        error = std::string("/dev/uhid: ") + std::strerror(errno);
        return false;
    }
    if (::pipe2(stopPipe_, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        ::close(descriptor_);
        descriptor_ = -1;
        return false;
    }
    const SimDeviceIdentity identity = device_.Identity();
    uhid_event create{};
    create.type = UHID_CREATE2;
    auto& request = create.u.create2;
    // Each copy stops one byte short of its field, so the terminating zero from the zeroed event
    // survives and longer strings are cut.
    std::strncpy(reinterpret_cast<char*>(request.name), setup_.name.c_str(), sizeof request.name - 1);
    std::strncpy(reinterpret_cast<char*>(request.phys), setup_.physical.c_str(), sizeof request.phys - 1);
    std::strncpy(reinterpret_cast<char*>(request.uniq), setup_.unique.c_str(), sizeof request.uniq - 1);
    request.bus = static_cast<std::uint16_t>(setup_.bus);
    request.vendor = identity.vendorId;
    request.product = identity.productId;
    request.version = identity.versionNumber;
    // A descriptor longer than rd_data is sent truncated to the field's size.
    request.rd_size = static_cast<std::uint16_t>(std::min(setup_.descriptor.size(), sizeof request.rd_data));
    std::memcpy(request.rd_data, setup_.descriptor.data(), request.rd_size);
    {
        // The host is attached and any earlier unplug request cleared under the device mutex,
        // before the kernel is asked to create the device.
        std::lock_guard lock(deviceMutex_);
        unplugRequested_ = false;
        device_.AttachHost(this);
    }
    // The serving thread has not started yet, so Join here only closes the pipe and the uhid
    // descriptor.
    if (!WriteEvent(create)) {
        error = std::string("UHID_CREATE2: ") + std::strerror(errno);
        {
            std::lock_guard lock(deviceMutex_);
            device_.AttachHost(nullptr);
        }
        Join();
        return false;
    }
    // plugged_ is set before the thread starts because Serve loops only while it is true.
    transfers_ = 0;
    plugged_ = true;
    thread_ = std::thread([this] { Serve(); });
    return true;
}

void UhidDevice::Unplug() {
    if (descriptor_ < 0) return;
    // Destroy runs under the device mutex, so it cannot interleave with an answer in progress;
    // Join then stops the thread.
    if (plugged_) {
        std::lock_guard lock(deviceMutex_);
        Destroy();
        device_.AttachHost(nullptr);
    }
    Join();
}

bool UhidDevice::SendInput(std::span<const std::uint8_t> report) {
    if (!plugged_) return false;
    uhid_event input{};
    input.type = UHID_INPUT2;
    // Reports longer than the event's data array are truncated.
    input.u.input2.size = static_cast<std::uint16_t>(std::min(report.size(), sizeof input.u.input2.data));
    std::memcpy(input.u.input2.data, report.data(), input.u.input2.size);
    return WriteEvent(input);
}

// Only a flag: this is reached from inside the device's answer while Answer holds the device
// mutex, and Answer acts on it once the device returns.
void UhidDevice::Unplug(SimDevice&) { unplugRequested_ = true; }

void UhidDevice::Elapse(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

void UhidDevice::Serve() {
    // A byte on the stop pipe's read end wakes poll and ends the thread.
    pollfd watched[2] = {{descriptor_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    while (plugged_) {
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (watched[1].revents != 0) return;
        if ((watched[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return;
        if ((watched[0].revents & POLLIN) == 0) continue;
        uhid_event event{};
        const ssize_t got = ::read(descriptor_, &event, sizeof event);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // A read too short to hold the type ends serving; event types other than report requests
        // are read and ignored.
        if (got < static_cast<ssize_t>(sizeof event.type)) return;
        if (event.type == UHID_GET_REPORT || event.type == UHID_SET_REPORT) {
            // Answer returns false when the device left or the reply could not be written, which
            // ends the thread.
            if (!Answer(event)) return;
        }
    }
}

// Answers one feature transfer. uhid hands hidraw's buffer over as it stands, report number
// first, and gives the answer back the same way: for a device without report IDs the number is
// 0 and the answer is 1 + 18 bytes, just what usbhid makes of a real instrument's 18.
bool UhidDevice::Answer(const uhid_event& request) {
    // Held through the device's answer, so callers taking DeviceMutex never see its state
    // half-changed.
    std::lock_guard lock(deviceMutex_);
    ++transfers_;
    uhid_event reply{};
    bool succeeded = false;
    if (request.type == UHID_GET_REPORT) {
        const auto& get = request.u.get_report;
        reply.type = UHID_GET_REPORT_REPLY;
        reply.u.get_report_reply.id = get.id;
        const int length = device_.Identity().featureReportLength;
        // Non-feature requests and a zero report length are answered with EIO and size 0.
        if (get.rtype == UHID_FEATURE_REPORT && length > 0) {
            std::uint8_t* data = reply.u.get_report_reply.data;
            // The device's buffer begins with the report number, as hidraw passed it in.
            data[0] = get.rnum;
            succeeded = device_.GetFeature(std::span<std::uint8_t>(data, static_cast<std::size_t>(length)));
            reply.u.get_report_reply.size = succeeded ? static_cast<std::uint16_t>(length) : 0;
        }
        reply.u.get_report_reply.err = succeeded ? 0 : EIO;
    } else {
        const auto& set = request.u.set_report;
        reply.type = UHID_SET_REPORT_REPLY;
        reply.u.set_report_reply.id = set.id;
        if (set.rtype == UHID_FEATURE_REPORT) {
            // The size the kernel gives is clamped to the data array.
            const std::size_t size = std::min<std::size_t>(set.size, sizeof set.data);
            succeeded = device_.SetFeature(std::span<const std::uint8_t>(set.data, size));
        }
        reply.u.set_report_reply.err = succeeded ? 0 : EIO;
    }
    if (unplugRequested_) {
        // Gone before answering: the kernel fails the waiting transfer, then removes the device.
        Destroy();
        device_.AttachHost(nullptr);
        // Returning false ends Serve without writing the reply.
        return false;
    }
    return WriteEvent(reply);
}

bool UhidDevice::WriteEvent(const uhid_event& event) {
    // Writes come from the serving thread, SendInput and Unplug; the mutex keeps their events
    // whole, and a short write counts as failure.
    std::lock_guard lock(writeMutex_);
    return ::write(descriptor_, &event, sizeof event) == static_cast<ssize_t>(sizeof event);
}

void UhidDevice::Destroy() {
    // The exchange makes UHID_DESTROY go out once, whether Unplug or Answer gets there first.
    if (!plugged_.exchange(false)) return;
    uhid_event destroy{};
    destroy.type = UHID_DESTROY;
    WriteEvent(destroy);
}

void UhidDevice::Join() {
    if (stopPipe_[1] >= 0) {
        const char stop = 's';
        // The result is ignored; the byte only wakes Serve's poll.
        [[maybe_unused]] const auto written = ::write(stopPipe_[1], &stop, 1);
    }
    if (thread_.joinable()) thread_.join();
    // Ends are reset to -1 so a second Join or Plug never closes them again.
    for (int& end : stopPipe_) {
        if (end >= 0) ::close(end);
        end = -1;
    }
    // Closed only after the thread has joined, so Serve never polls a closed descriptor.
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
}

}  // namespace zrflash::sim::uhid
