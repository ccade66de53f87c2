// The keyboard's and the mouse's identities.
#include "sim/SimPeripheral.h"

namespace zrflash::sim {
namespace {

// Every peripheral shares the one vendor ID and the "Generic" manufacturer. The feature report
// length keeps the identity's default.
SimDeviceIdentity GenericIdentity(std::uint16_t productId, std::uint16_t versionNumber, int inputReportLength,
                                  int outputReportLength, std::u16string product) {
    SimDeviceIdentity identity;
    identity.vendorId = SimPeripheral::kVendorId;
    identity.productId = productId;
    identity.versionNumber = versionNumber;
    identity.inputReportLength = inputReportLength;
    identity.outputReportLength = outputReportLength;
    identity.manufacturer = u"Generic";
    identity.product = std::move(product);
    return identity;
}

}  // namespace

std::shared_ptr<SimPeripheral> SimPeripheral::Keyboard() {
    // The second argument is the bus class name, not the product string; the product string goes
    // into the identity.
    return std::make_shared<SimPeripheral>(GenericIdentity(kKeyboardProductId, 0x0110, 9, 2, u"USB Keyboard"),
                                           u"Keyboard");
}

std::shared_ptr<SimPeripheral> SimPeripheral::Mouse() {
    return std::make_shared<SimPeripheral>(GenericIdentity(kMouseProductId, 0x0100, 5, 0, u"USB Optical Mouse"),
                                           u"Mouse");
}

// The instance stays 0, so each plugging gets a fresh instance number from the bus, and the
// attributes stay readable.
BusInterfaceOptions SimPeripheral::BusOptions() const {
    BusInterfaceOptions options;
    options.openMode = OpenMode::QueryOnly;
    options.className = className_;
    return options;
}

}  // namespace zrflash::sim
