// The Windows error numbers of the port's portable failures.
#include "hid/HidErrorNumber.h"

namespace zrflash::hid {

// Each HidError maps to one fixed Windows error number. The switch has no default, so a value it
// does not list falls through to the final return, as Other does.
std::uint32_t ErrorNumber(HidError error) {
    switch (error) {
        case HidError::None:
            return 0;
        case HidError::NotFound:
            return 2;  // ERROR_FILE_NOT_FOUND
        case HidError::AccessDenied:
            return 5;  // ERROR_ACCESS_DENIED
        case HidError::InvalidHandle:
            return 6;  // ERROR_INVALID_HANDLE
        case HidError::OutOfMemory:
            return 8;  // ERROR_NOT_ENOUGH_MEMORY
        case HidError::InvalidData:
            return 13;  // ERROR_INVALID_DATA
        case HidError::IoFailed:
            return 31;  // ERROR_GEN_FAILURE
        case HidError::NotSupported:
            return 50;  // ERROR_NOT_SUPPORTED
        case HidError::InvalidParameter:
            return 87;  // ERROR_INVALID_PARAMETER
        case HidError::InsufficientBuffer:
            return 122;  // ERROR_INSUFFICIENT_BUFFER
        case HidError::Busy:
            return 170;  // ERROR_BUSY
        case HidError::DeviceNotConnected:
            return 1167;  // ERROR_DEVICE_NOT_CONNECTED
        case HidError::Timeout:
            return 1460;  // ERROR_TIMEOUT
        // Leaves the switch for the final return below.
        case HidError::Other:
            break;
    }
    // Also reached by any byte that names no enumerator, for example static_cast<HidError>(200).
    return 0x20000000u;
}

}  // namespace zrflash::hid
