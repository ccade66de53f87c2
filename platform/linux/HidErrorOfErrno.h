// errno values in the HID port's portable words.
#pragma once

#include <cerrno>

#include "hid/HidError.h"

namespace zrflash::platform::linux_port {

// Expects a positive errno, as Open and Failed pass the negated driver result. 0 gives None, and
// any value not listed, ENOSPC for one, falls to Other, so adding a case here changes what
// LastError reports.
inline hid::HidError HidErrorOfErrno(int error) {
    switch (error) {
        case 0:
            return hid::HidError::None;
        case ENOENT:
            return hid::HidError::NotFound;
        case EACCES:
        case EPERM:
            return hid::HidError::AccessDenied;
        case EBADF:
            return hid::HidError::InvalidHandle;
        case ENOMEM:
            return hid::HidError::OutOfMemory;
        case EIO:
        case EPIPE:
        case EPROTO:
            return hid::HidError::IoFailed;
        case EBUSY:
            return hid::HidError::Busy;
        case EOPNOTSUPP:
        case ENOTTY:
        case ENOSYS:
            return hid::HidError::NotSupported;
        case EINVAL:
            return hid::HidError::InvalidParameter;
        case ETIMEDOUT:
            return hid::HidError::Timeout;
        // Both are read as a device that is no longer attached, not as an input/output fault.
        case ENODEV:
        case ENXIO:
            return hid::HidError::DeviceNotConnected;
        default:
            return hid::HidError::Other;
    }
}

}  // namespace zrflash::platform::linux_port
