// The Windows error number of a port's failure, for the members of the HID layer that have
// always handed out such numbers (a device's data errors).
#pragma once

#include <cstdint>

#include "hid/HidError.h"

namespace zrflash::hid {

// Every error has its own number; Other becomes 0x20000000, a "customer" code that can never be
// mistaken for a system one.
std::uint32_t ErrorNumber(HidError error);

}  // namespace zrflash::hid
