// The BMP images the samples are made of: what is written reads back the
// same, and a damaged or out-of-range file is refused with the reason.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hostlib/session/bmp.h"

namespace {

TEST(Bmp, RoundTripAndDamage) {
    const vorl::host::Image image{3, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xABCDEF, 0x000000}};
    const std::vector<uint8_t> bytes = vorl::host::encodeBmp(image);
    vorl::host::Error error;
    const std::optional<vorl::host::Image> back = vorl::host::decodeBmp(bytes, &error);
    ASSERT_TRUE(back) << error.message;
    EXPECT_EQ(back->pixels, image.pixels);
    const std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 4);
    EXPECT_FALSE(vorl::host::decodeBmp(cut, &error));
    EXPECT_EQ(error.message, "BMP file is cut short");
    EXPECT_FALSE(vorl::host::decodeBmp(std::vector<uint8_t>(10, 'B'), &error));
}

// Each header field is checked before it is used: a value at or past the
// edge of its range is refused with the reason, never negated or
// multiplied out of range (a height of -2^31 once was).
TEST(Bmp, HeaderFieldsOutOfRangeAreRefused) {
    const std::vector<uint8_t> good = vorl::host::encodeBmp({2, 2, {1, 2, 3, 4}});
    const auto with = [&](size_t offset, uint32_t value, int bytes = 4) {
        std::vector<uint8_t> patched = good;
        for (int i = 0; i < bytes; ++i)
            patched[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
        return patched;
    };
    struct Case {
        const char *field;
        std::vector<uint8_t> bytes;
        const char *reason;
    };
    const Case cases[] = {
        {"height -2^31", with(22, 0x80000000u), "BMP size out of range"},
        {"height -4097", with(22, static_cast<uint32_t>(-4097)), "BMP size out of range"},
        {"height 2^31-1", with(22, 0x7FFFFFFFu), "BMP size out of range"},
        {"height 0", with(22, 0), "BMP size out of range"},
        {"width -2", with(18, static_cast<uint32_t>(-2)), "BMP size out of range"},
        {"width 4097", with(18, 4097), "BMP size out of range"},
        {"header size past the file", with(14, 0xFFFFFFF0u), "only uncompressed 24- and 32-bit BMP files are drawn"},
        {"planes 0", with(26, 0, 2), "only uncompressed 24- and 32-bit BMP files are drawn"},
        {"data offset inside the header", with(10, 20), "BMP pixel data overlaps its header"},
        {"data offset 2^32-1", with(10, 0xFFFFFFFFu), "BMP file is cut short"},
        {"height -2 (top-down) fits", with(22, static_cast<uint32_t>(-2)), ""},
    };
    for (const Case &c : cases) {
        vorl::host::Error error;
        const std::optional<vorl::host::Image> image = vorl::host::decodeBmp(c.bytes, &error);
        EXPECT_EQ(image.has_value(), std::string(c.reason).empty()) << c.field;
        if (!image) {
            EXPECT_EQ(error.message, c.reason) << c.field;
        }
    }
}

}  // namespace
