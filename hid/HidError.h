// Why a call of the HID port failed, in words every operating system can map its own codes to.
#pragma once

#include <cstdint>

namespace zrflash::hid {

enum class HidError : std::uint8_t {
    None,
    NotFound,            // no such interface (any more)
    AccessDenied,        // present, but this user or this handle may not do it
    InvalidHandle,       // the handle is not open, or not open for this
    InvalidParameter,    // an empty report, a count out of range
    InvalidData,         // the device's description could not be understood
    NotSupported,        // the port or the device cannot do it at all
    DeviceNotConnected,  // the device went away
    InsufficientBuffer,  // the answer needs a larger buffer
    IoFailed,            // the transfer itself failed (stalled, protocol error)
    Busy,
    Timeout,
    OutOfMemory,
    Other,  // anything the port has no word for
};

}  // namespace zrflash::hid
