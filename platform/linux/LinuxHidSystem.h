// The HID system over hidraw: udev lists the interfaces and reports hot-plug, the hidraw ioctls
// carry the reports, and the report descriptor gives the caps.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "hid/HidHandleTable.h"
#include "hid/HidSystem.h"
#include "platform/linux/DescriptorWatch.h"
#include "platform/linux/LinuxHidDriver.h"

namespace zrflash::platform::linux_port {

struct LinuxHidOpenHandle;

class LinuxHidSystem final : public hid::HidSystem {
public:
    using PostFunction = std::function<void(std::function<void()>)>;
    // An error that escaped the device-change callback, with its message.
    using NotificationErrorHandler = std::function<void(const std::string& message)>;

    // post must be callable from any thread (an input reader posts its reports through it).
    LinuxHidSystem(LinuxHidDriver& driver, PostFunction post, WatchDescriptorFunction watch);
    ~LinuxHidSystem() override;

    // Called on the GUI thread when the device-change callback throws; the notifications go on.
    // Without a handler the error is written to the standard error stream.
    void SetNotificationErrorHandler(NotificationErrorHandler handler) { notificationError_ = std::move(handler); }
    bool IsLibraryBound(hid::HidLibrary library) const;

    bool BindLibrary(hid::HidLibrary library) override;
    void ReleaseLibrary(hid::HidLibrary library) override;
    std::optional<std::vector<hid::HidInterface>> EnumerateInterfaces(const hid::Guid& interfaceClass) override;
    void StartDeviceChangeNotifications(hid::DeviceChangeCallback callback) override;
    void StopDeviceChangeNotifications() override;
    void PostToGuiThread(std::function<void()> work) override { post_(std::move(work)); }
    // Without a handler a refusal is written to the standard error stream.
    void SetAccessDeniedHandler(hid::AccessDeniedHandler handler) override;

    hid::HidHandle Open(const std::u16string& path, hid::HidAccess access) override;
    void Close(hid::HidHandle handle) override;
    hid::HidError LastError() override;
    bool GetAttributes(hid::HidHandle handle, hid::HidAttributes& attributes) override;
    bool GetCaps(hid::HidHandle handle, hid::HidCaps& caps) override;
    bool SetFeature(hid::HidHandle handle, std::span<const std::uint8_t> report) override;
    bool GetFeature(hid::HidHandle handle, std::span<std::uint8_t> report) override;
    hid::HidInputRead ReadInput(hid::HidHandle handle, std::span<std::uint8_t> buffer, int milliseconds) override;
    bool GetString(hid::HidHandle handle, hid::HidStringKind kind, std::uint32_t index,
                   std::span<char16_t> text) override;

    // The instance number of an interface: a hash of its sysfs path, which is new for every
    // plugging (the kernel numbers each HID device afresh) and the same between scans.
    static std::uint32_t InstanceOf(const std::string& syspath);

private:
    using OpenHandle = LinuxHidOpenHandle;

    // The open handle; sets the last error otherwise.
    std::shared_ptr<OpenHandle> Find(hid::HidHandle handle) const;
    // The open handle if it may carry reports; sets the last error otherwise.
    std::shared_ptr<OpenHandle> Writable(hid::HidHandle handle);
    // Sets the calling thread's last error; always false.
    static bool FailWith(hid::HidError error);
    // Sets the last error from a negative errno result; true when it was one.
    bool Failed(int result);
    // Reads one input report with its ID byte first, as Windows delivers it.
    int ReadReport(OpenHandle& open, std::span<std::uint8_t> buffer, int timeoutMs);
    void ReportAccessDenied(const std::string& devnode);
    // Calls the device-change callback if notifications are still on; what it throws stops here.
    void Notify(const std::weak_ptr<hid::DeviceChangeCallback>& notifications, hid::HidDeviceChange change);

    LinuxHidDriver& driver_;
    PostFunction post_;
    WatchDescriptorFunction watch_;
    NotificationErrorHandler notificationError_;
    // Replaced, never changed in place: a report posted before a change finds its handler gone.
    std::shared_ptr<hid::AccessDeniedHandler> accessDenied_;
    int bindCount_[2] = {0, 0};
    hid::HidHandleTable<OpenHandle> handles_;
    mutable std::mutex mutex_;                   // guards what follows
    std::map<std::string, HidrawNode> present_;  // by device node, from the last scan
    std::set<std::string> deniedReported_;       // sysfs paths already reported
    std::shared_ptr<hid::DeviceChangeCallback> notifications_;
    std::unique_ptr<DescriptorWatch> monitorWatch_;
};

}  // namespace zrflash::platform::linux_port
