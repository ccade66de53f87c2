// A plain HID device beside the instrument, such as a keyboard or a mouse: another device that
// comes and goes. It has no feature reports; the system holds it, so it opens for queries only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sim/SimDevice.h"
#include "sim/VirtualHidBus.h"

namespace zrflash::sim {

class SimPeripheral final : public SimDevice {
public:
    static constexpr std::uint16_t kVendorId = 0x1C4F;
    static constexpr std::uint16_t kKeyboardProductId = 0x0002;
    static constexpr std::uint16_t kMouseProductId = 0x0034;

    // A USB boot keyboard (9-byte input and 2-byte output reports, "Keyboard" class).
    static std::shared_ptr<SimPeripheral> Keyboard();
    // A USB mouse (5-byte input reports, "Mouse" class).
    static std::shared_ptr<SimPeripheral> Mouse();

    SimPeripheral(SimDeviceIdentity identity, std::u16string className)
        : identity_(std::move(identity)), className_(std::move(className)) {}

    SimDeviceIdentity Identity() const override { return identity_; }
    void AttachHost(SimDeviceHost*) override {}
    bool SetFeature(std::span<const std::uint8_t>) override { return false; }
    bool GetFeature(std::span<std::uint8_t>) override { return false; }

    // How the bus carries it: for queries only, under its class name.
    BusInterfaceOptions BusOptions() const;

private:
    SimDeviceIdentity identity_;
    std::u16string className_;
};

}  // namespace zrflash::sim
