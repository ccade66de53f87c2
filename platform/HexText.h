// Bytes as upper-case hex digits, two a byte: the backup file's lines and the test doubles' traces.
#pragma once

#include <cstdint>
#include <string>

namespace zrflash::platform {

inline void AppendHexByte(std::string& text, std::uint8_t byte) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
}

}  // namespace zrflash::platform
