// The Windows numbers the HID layer hands out for the port's portable errors.
#include <gtest/gtest.h>

#include <set>

#include "hid/HidErrorNumber.h"

namespace zrflash::hid::test {
namespace {

// Each row pairs a portable error with the number ErrorNumber must return for it.
TEST(ErrorNumber, EachPortableErrorHasItsWindowsNumber) {
    struct Case {
        HidError error;
        std::uint32_t number;
    };
    const Case cases[] = {
        {HidError::None, 0},
        {HidError::NotFound, 2},
        {HidError::AccessDenied, 5},
        {HidError::InvalidHandle, 6},
        {HidError::OutOfMemory, 8},
        {HidError::InvalidData, 13},
        {HidError::IoFailed, 31},
        {HidError::NotSupported, 50},
        {HidError::InvalidParameter, 87},
        {HidError::InsufficientBuffer, 122},
        {HidError::Busy, 170},
        {HidError::DeviceNotConnected, 1167},
        {HidError::Timeout, 1460},
        {HidError::Other, 0x20000000u},
    };
    // The set gathers every returned number; if its size equals the row count, no two errors in
    // the table share a number.
    std::set<std::uint32_t> numbers;
    for (const auto& c : cases) {
        // The trace adds the expected number to any failure message, so a failing row can be
        // found.
        SCOPED_TRACE(c.number);
        EXPECT_EQ(ErrorNumber(c.error), c.number);
        numbers.insert(ErrorNumber(c.error));
    }
    EXPECT_EQ(numbers.size(), std::size(cases)) << "no two errors share a number";
}

}  // namespace
}  // namespace zrflash::hid::test
