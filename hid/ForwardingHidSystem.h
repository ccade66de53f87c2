// A HID system that hands every call to another one: the base of decorators that watch or narrow
// what a program sees of the bus (a recording of the reports, one interface out of many).
#pragma once

#include "hid/HidSystem.h"

namespace zrflash::hid {

// Each override here passes its arguments unchanged to inner_ and returns its answer. A subclass
// overrides only the calls it watches or narrows and reaches the rest through Inner().
class ForwardingHidSystem : public HidSystem {
public:
    // Holds inner by reference without owning it, so the inner system must outlive this one.
    explicit ForwardingHidSystem(HidSystem& inner) : inner_(inner) {}

    bool BindLibrary(HidLibrary library) override { return inner_.BindLibrary(library); }
    void ReleaseLibrary(HidLibrary library) override { inner_.ReleaseLibrary(library); }
    std::optional<std::vector<HidInterface>> EnumerateInterfaces(const Guid& interfaceClass) override {
        return inner_.EnumerateInterfaces(interfaceClass);
    }
    // The callback goes to the inner system unchanged, so notifications reach it without passing
    // through this layer. A subclass that narrows the devices seen must override this as well.
    void StartDeviceChangeNotifications(DeviceChangeCallback callback) override {
        inner_.StartDeviceChangeNotifications(std::move(callback));
    }
    void StopDeviceChangeNotifications() override { inner_.StopDeviceChangeNotifications(); }
    void PostToGuiThread(std::function<void()> work) override { inner_.PostToGuiThread(std::move(work)); }
    void SetAccessDeniedHandler(AccessDeniedHandler handler) override {
        inner_.SetAccessDeniedHandler(std::move(handler));
    }
    // Handles are the inner system's own numbers; this layer maps nothing, so a handle opened here
    // works directly on Inner().
    HidHandle Open(const std::u16string& path, HidAccess access) override { return inner_.Open(path, access); }
    void Close(HidHandle handle) override { inner_.Close(handle); }
    // Reports the inner system's last failure, so it reflects only calls that reached the inner
    // system.
    HidError LastError() override { return inner_.LastError(); }
    bool GetAttributes(HidHandle handle, HidAttributes& attributes) override {
        return inner_.GetAttributes(handle, attributes);
    }
    bool GetCaps(HidHandle handle, HidCaps& caps) override { return inner_.GetCaps(handle, caps); }
    bool SetFeature(HidHandle handle, std::span<const std::uint8_t> report) override {
        return inner_.SetFeature(handle, report);
    }
    bool GetFeature(HidHandle handle, std::span<std::uint8_t> report) override {
        return inner_.GetFeature(handle, report);
    }
    HidInputRead ReadInput(HidHandle handle, std::span<std::uint8_t> buffer, int milliseconds) override {
        return inner_.ReadInput(handle, buffer, milliseconds);
    }
    bool GetString(HidHandle handle, HidStringKind kind, std::uint32_t index, std::span<char16_t> text) override {
        return inner_.GetString(handle, kind, index, text);
    }
    // The optional calls go straight to the inner system's queries. A subclass that overrides core
    // calls does not see these unless it replaces Queries too.
    HidQueries& Queries() override { return inner_.Queries(); }

protected:
    // For subclasses that do their own work on a call and then pass it on.
    HidSystem& Inner() { return inner_; }

private:
    HidSystem& inner_;
};

}  // namespace zrflash::hid
