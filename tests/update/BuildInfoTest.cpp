// BuildInfo.h, written by configure, describes the images that are built into the program.
#include "BuildInfo.h"

#include "update/FirmwareImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace zrflash::update {
namespace {

// SHA-256 (FIPS 180-4), small and slow: enough for two 64 KiB images.
std::string Sha256(const std::uint8_t* data, std::size_t size) {
    static constexpr std::array<std::uint32_t, 64> k{
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
        0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
        0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
        0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
        0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
        0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
        0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
    std::array<std::uint32_t, 8> h{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::vector<std::uint8_t> message(data, data + size);
    // Padding is a 0x80 byte, then zeros until the length is 8 short of a multiple of 64. For
    // "abc": 3 bytes plus 0x80 gives 4, 52 zeros reach 56, and the length bytes fill the single
    // 64-byte block.
    message.push_back(0x80);
    while (message.size() % 64 != 56) message.push_back(0);
    // Appends the bit length as a big-endian 64-bit number. The widening to 64 bits before
    // multiplying by 8 keeps large sizes from wrapping. For "abc" the value is 24, so the last
    // byte is 0x18.
    for (int shift = 56; shift >= 0; shift -= 8)
        message.push_back(static_cast<std::uint8_t>((std::uint64_t{size} * 8) >> shift));
    // The shift counts used are constants from 2 to 25, so neither shift here ever reaches 32.
    const auto rotr = [](std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
    for (std::size_t block = 0; block < message.size(); block += 64) {
        std::array<std::uint32_t, 64> w{};
        // Loads the block's 16 words big-endian: byte 4*i becomes the top byte of w[i].
        for (int i = 0; i < 16; ++i)
            for (int j = 0; j < 4; ++j) w[i] = (w[i] << 8) | message[block + 4 * i + j];
        // Extends the schedule so that each later word mixes four earlier ones.
        for (int i = 16; i < 64; ++i) {
            const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        // Works on copies so that h changes only once all 64 rounds of the block are done.
        auto [a, b, c, d, e, f, g, hh] = h;
        for (int i = 0; i < 64; ++i) {
            const std::uint32_t t1 = hh + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
            const std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            // The registers move down by one from hh up to a. This order lets each register take
            // its neighbour's old value before that value is overwritten.
            hh = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        const std::array<std::uint32_t, 8> add{a, b, c, d, e, f, g, hh};
        for (int i = 0; i < 8; ++i) h[i] += add[i];
    }
    std::string hex;
    // Each word prints as exactly eight lowercase hex digits, so the result always has 64
    // characters. The buffer holds 9 bytes to make room for the terminating null.
    for (const std::uint32_t word : h) {
        char digits[9];
        std::snprintf(digits, sizeof digits, "%08x", word);
        hex += digits;
    }
    return hex;
}

TEST(BuildInfo, Sha256OfKnownTexts) {
    EXPECT_EQ(Sha256(nullptr, 0), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    const std::string_view abc = "abc";
    EXPECT_EQ(Sha256(reinterpret_cast<const std::uint8_t*>(abc.data()), abc.size()),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(BuildInfo, DescribesTheImagesBuiltIn) {
    // The index ties each described image to the slot of the same number in FirmwareImages.
    for (std::size_t index = 0; index < build::CarriedImages.size(); ++index) {
        const auto& carried = build::CarriedImages[index];
        const FirmwareImage* image = FirmwareImageOfModel(static_cast<std::uint8_t>(carried.model));
        // ASSERT ends the test on a mismatch, so a null image is never dereferenced below.
        ASSERT_EQ(image, &FirmwareImages[index]);
        EXPECT_EQ(carried.sha256, Sha256(image->data(), image->size())) << "model " << carried.model;
        // The stand-in marker begins the last stored piece (tools/make-firmware-images).
        constexpr std::string_view marker = "zrflash stand-in firmware image, not for real instruments";
        // Reads the image in stored order, not in restored order. 46548 is where the last piece
        // begins in ImagePiecesTest's layout.
        const bool marked = std::equal(marker.begin(), marker.end(), image->begin() + 46548);
        // Must match in both directions: the flag may be set only when the marker is there, and
        // must be set whenever it is.
        EXPECT_EQ(carried.standIn, marked) << "model " << carried.model;
    }
}

// Checks for digits with exactly two dots, equal to the three version macros joined. For example,
// 1, 2 and 3 give "1.2.3".
TEST(BuildInfo, ProgramVersionIsThreeNumbers) {
    const std::string_view version = build::ProgramVersion;
    EXPECT_EQ(std::count(version.begin(), version.end(), '.'), 2);
    EXPECT_TRUE(std::all_of(version.begin(), version.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); }));
    EXPECT_EQ(version, std::to_string(ZRFLASH_VERSION_MAJOR) + "." + std::to_string(ZRFLASH_VERSION_MINOR) + "." +
                           std::to_string(ZRFLASH_VERSION_PATCH));
}

}  // namespace
}  // namespace zrflash::update
