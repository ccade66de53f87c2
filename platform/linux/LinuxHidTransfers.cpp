// The HID port's transfers: feature reports, input reads for the reader thread, and the device
// strings udev knows.
#include <algorithm>
#include <cerrno>

#include "platform/linux/HidDescriptorParser.h"
#include "platform/linux/HidErrorOfErrno.h"
#include "platform/linux/LinuxHidOpenHandle.h"
#include "platform/linux/LinuxHidSystem.h"
#include "platform/Utf.h"

namespace zrflash::platform::linux_port {

using namespace zrflash::hid;

std::shared_ptr<LinuxHidSystem::OpenHandle> LinuxHidSystem::Writable(HidHandle handle) {
    auto open = Find(handle);
    if (!open) return nullptr;
    // A query-only handle is good for identification, never for reports.
    if (open->access == HidAccess::QueryOnly) {
        FailWith(HidError::AccessDenied);
        return nullptr;
    }
    return open;
}

bool LinuxHidSystem::SetFeature(HidHandle handle, std::span<const std::uint8_t> report) {
    auto open = Writable(handle);
    if (!open) return false;
    if (report.empty()) return FailWith(HidError::InvalidParameter);
    return !Failed(driver_.SetFeature(open->descriptor, report));
}

bool LinuxHidSystem::GetFeature(HidHandle handle, std::span<std::uint8_t> report) {
    auto open = Writable(handle);
    if (!open) return false;
    if (report.empty()) return FailWith(HidError::InvalidParameter);
    const int received = driver_.GetFeature(open->descriptor, report);
    if (Failed(received)) return false;
    // A shorter answer must not leave the caller's previous bytes looking like device data.
    if (static_cast<std::size_t>(received) < report.size()) {
        std::fill(report.begin() + received, report.end(), std::uint8_t{0});
    }
    return true;
}

bool LinuxHidSystem::GetString(HidHandle handle, HidStringKind kind, std::uint32_t, std::span<char16_t> text) {
    auto open = Find(handle);
    if (!open) return false;
    std::string value;
    {
        std::lock_guard lock(mutex_);
        auto found = present_.find(open->devnode);
        if (found != present_.end()) {
            const HidrawNode& node = found->second;
            switch (kind) {
                case HidStringKind::Manufacturer:
                    value = node.manufacturer;
                    break;
                case HidStringKind::Product:
                    value = node.product.empty() ? node.name : node.product;
                    break;
                case HidStringKind::SerialNumber:
                    value = node.serial.empty() ? node.unique : node.serial;
                    break;
                // hidraw gives no access to string descriptors by index or to the language list.
                case HidStringKind::Indexed:
                    break;
            }
        }
    }
    if (value.empty()) return FailWith(HidError::NotSupported);
    const std::u16string wide = Utf8ToUtf16(value);
    const std::size_t count = std::min(wide.size(), text.size());
    std::copy_n(wide.begin(), count, text.begin());
    if (count < text.size()) text[count] = 0;
    return true;
}

int LinuxHidSystem::ReadReport(OpenHandle& open, std::span<std::uint8_t> buffer, int timeoutMs) {
    if (!open.usesReportIds) {
        std::vector<std::uint8_t> descriptor;
        open.usesReportIds = driver_.GetReportDescriptor(open.descriptor, descriptor) >= 0 &&
                             ParseHidDescriptor(descriptor).usesReportIds;
    }
    if (*open.usesReportIds) return driver_.Read(open.descriptor, buffer, timeoutMs);
    // Without report IDs the kernel leaves the ID byte out; Windows puts a 0 in its place.
    const int received = driver_.Read(open.descriptor, buffer.subspan(1), timeoutMs);
    if (received < 0) return received;
    buffer[0] = 0;
    return received + 1;
}

HidInputRead LinuxHidSystem::ReadInput(HidHandle handle, std::span<std::uint8_t> buffer, int milliseconds) {
    constexpr HidInputRead kFailed{HidInputRead::Outcome::Failed, 0};
    const auto fail = [&](HidError error) {
        FailWith(error);
        return kFailed;
    };
    auto open = Find(handle);
    if (!open) return kFailed;
    if (open->access != HidAccess::OverlappedRead) return fail(HidError::InvalidHandle);
    if (buffer.empty()) return fail(HidError::InvalidParameter);
    std::lock_guard lock(open->mutex);
    if (open->gone) return fail(HidError::DeviceNotConnected);
    const int received = ReadReport(*open, buffer, std::max(milliseconds, 0));
    if (received == -ETIMEDOUT) return {HidInputRead::Outcome::Waiting, 0};
    if (received < 0) {
        // Once a read said so, the device is gone for this handle: later reads fail at once.
        open->gone = true;
        Failed(received);
        return kFailed;
    }
    return {HidInputRead::Outcome::Read, static_cast<std::size_t>(received)};
}

}  // namespace zrflash::platform::linux_port
