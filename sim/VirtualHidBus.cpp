// Plugging, unplugging and input reports of the virtual HID bus.
#include "sim/VirtualHidBus.h"

#include <algorithm>
#include <cstdio>

namespace zrflash::sim {

namespace {

// Each byte becomes one UTF-16 unit, which carries only ASCII text over unchanged, such as the
// path built below.
std::u16string Widen(const char* text) {
    std::u16string result;
    while (*text != 0) result.push_back(static_cast<char16_t>(*text++));
    return result;
}

}  // namespace

std::u16string VirtualHidBus::InterfacePath(const SimDeviceIdentity& identity, std::uint32_t instance) {
    char text[128];
    // The IDs are printed as four lowercase hex digits and the instance in decimal, so vendor
    // 0x1C4F, product 0x0002 and instance 3 give "vid_1c4f&pid_0002#3".
    std::snprintf(text, sizeof text, "\\\\?\\hid#vid_%04x&pid_%04x#%u#{4d1e55b2-f16f-11cf-88cb-001111000030}",
                  static_cast<unsigned>(identity.vendorId), static_cast<unsigned>(identity.productId),
                  static_cast<unsigned>(instance));
    return Widen(text);
}

VirtualHidBus::VirtualHidBus(PostFunction post, ElapseFunction elapse)
    : FPost(std::move(post)), FElapse(std::move(elapse)) {}

VirtualHidBus::~VirtualHidBus() {
    // Detaching the plugged devices keeps them from calling a host that is being destroyed.
    for (auto& entry : FInterfaces) {
        if (entry->plugged) entry->device->AttachHost(nullptr);
    }
}

std::uint32_t VirtualHidBus::Plug(std::shared_ptr<SimDevice> device, BusInterfaceOptions options) {
    auto entry = std::make_shared<BusInterface>();
    entry->device = device;
    entry->identity = device->Identity();
    // A requested instance is reused, and the counter moves past it so fresh numbers never collide
    // with it. For example, if the next number is 1 and instance 5 is requested, the next fresh
    // number becomes 6.
    entry->instance = options.instance != 0 ? options.instance : FNextInstance++;
    FNextInstance = std::max(FNextInstance, entry->instance + 1);
    entry->path = VirtualHidBus::InterfacePath(entry->identity, entry->instance);
    entry->options = std::move(options);
    {
        // The list is changed only under the mutex, because Present and FindByPath read it under
        // the same lock.
        std::lock_guard lock(FMutex);
        FInterfaces.push_back(entry);
    }
    // The device gets its host only once its interface is listed, and the notification comes last.
    device->AttachHost(this);
    RaiseDeviceChange();
    return entry->instance;
}

void VirtualHidBus::Unplug(SimDevice& device) {
    // Unplugging a device that is not on the bus does nothing; a SimInstrument reaches this
    // through its own unplug fault.
    auto entry = FindPlugged(device);
    if (!entry) return;
    {
        std::lock_guard lock(FMutex);
        entry->plugged = false;
        entry->input.clear();
        // Handles may still point at the interface; it leaves the bus once they are gone.
        std::erase(FInterfaces, entry);
    }
    // Waiting readers are woken, so they see plugged cleared and the queue emptied.
    FInputArrived.notify_all();
    device.AttachHost(nullptr);
    RaiseDeviceChange();
}

void VirtualHidBus::Elapse(int milliseconds) {
    if (FElapse) FElapse(milliseconds);
}

void VirtualHidBus::ChangeOtherDevice() { RaiseDeviceChange(); }

// Both fault hooks report false for a device that is not on the bus. They change options without
// the lock, which holds only while the caller is on the GUI thread.
bool VirtualHidBus::SetOpenMode(SimDevice& device, OpenMode mode) {
    auto entry = FindPlugged(device);
    if (entry) entry->options.openMode = mode;
    return entry != nullptr;
}

bool VirtualHidBus::SetAttributesReadable(SimDevice& device, bool readable) {
    auto entry = FindPlugged(device);
    if (entry) entry->options.attributesReadable = readable;
    return entry != nullptr;
}

bool VirtualHidBus::SendInputReport(SimDevice& device, std::span<const std::uint8_t> report) {
    auto entry = FindPlugged(device);
    if (!entry) return false;
    {
        std::lock_guard lock(FMutex);
        entry->input.emplace_back(report.begin(), report.end());
    }
    FInputArrived.notify_all();
    return true;
}

bool VirtualHidBus::IsPlugged(const SimDevice& device) const { return FindPlugged(device) != nullptr; }

std::optional<std::vector<std::shared_ptr<BusInterface>>> VirtualHidBus::Present() const {
    // The hook makes enumeration fail. Otherwise the caller gets a copy of the list of shared
    // pointers, taken under the lock.
    if (FEnumerationFails) return std::nullopt;
    std::lock_guard lock(FMutex);
    return FInterfaces;
}

std::shared_ptr<BusInterface> VirtualHidBus::FindByPath(const std::u16string& path) const {
    std::lock_guard lock(FMutex);
    for (const auto& entry : FInterfaces) {
        if (entry->path == path) return entry;
    }
    return nullptr;
}

// Devices are matched by address. Only interfaces still on the list are found, so an unplugged
// device never matches.
std::shared_ptr<BusInterface> VirtualHidBus::FindPlugged(const SimDevice& device) const {
    std::lock_guard lock(FMutex);
    for (const auto& entry : FInterfaces) {
        if (entry->device.get() == &device) return entry;
    }
    return nullptr;
}

void VirtualHidBus::SetDeviceChangeListener(std::function<void()> listener) {
    // An empty listener clears it; any notification posted before that then reaches no one.
    FListener = listener ? std::make_shared<std::function<void()>>(std::move(listener)) : nullptr;
}

void VirtualHidBus::RaiseDeviceChange() {
    // With no post function, no notification is raised at all.
    if (!FPost) return;
    FPost([listener = std::weak_ptr(FListener)] {
        if (auto current = listener.lock()) (*current)();
    });
}

}  // namespace zrflash::sim
