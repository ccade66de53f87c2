// The log line for a device that may not be opened: only the instrument gets one.
#include <gtest/gtest.h>

#include "instrument/AccessDeniedNotice.h"

namespace zrflash::instrument::test {
namespace {

TEST(AccessDeniedNotice, NamesTheInstrumentsNodeAndTheRemedy) {
    const auto notice = AccessDeniedNotice({u"/dev/hidraw3", 0xFF4D, 0xF542});
    ASSERT_TRUE(notice);
    EXPECT_EQ(*notice,
              u"Нет доступа к прибору /dev/hidraw3. Установите правило udev 70-zrflash.rules и "
              u"переподключите прибор.");
}

TEST(AccessDeniedNotice, SaysNothingOfOtherDevices) {
    EXPECT_FALSE(AccessDeniedNotice({u"/dev/hidraw0", 0x046D, 0xC31C}));
    EXPECT_FALSE(AccessDeniedNotice({u"/dev/hidraw1", 0xFF4E, 0xF542}));
}

}  // namespace
}  // namespace zrflash::instrument::test
