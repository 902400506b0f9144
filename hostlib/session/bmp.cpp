/*
 * Turns an Image into the bytes of a BMP file and back. Both directions share the little-endian
 * helpers and the two header sizes, and both convert between the file's row order and the Image's,
 * which runs from the top. readBmp bounds what it loads and hands it to decodeBmp, which checks
 * every header field it relies on before it allocates or reads pixels.
 */
#include "hostlib/session/bmp.h"

#include <unistd.h>

#include "hostlib/core/input_file.h"

namespace vorl::host {

namespace {

constexpr size_t kFileHeader = 14;
constexpr size_t kInfoHeader = 40;
// Large enough for any sample picture, small enough to refuse nonsense.
constexpr int32_t kMaxSide = 4096;
// Four bytes for each pixel of the largest picture plus 1024 for headers: 4 * 4096 * 4096 + 1024 =
// 67109888.
constexpr uint64_t kMaxFileBytes = 4 * static_cast<uintmax_t>(kMaxSide) * kMaxSide + 1024;

// Low byte first, as BMP stores its numbers: 0x1234 becomes 34 12.
void put16(uint32_t value, std::vector<uint8_t> *out) {
    out->push_back(static_cast<uint8_t>(value));
    out->push_back(static_cast<uint8_t>(value >> 8));
}

void put32(uint32_t value, std::vector<uint8_t> *out) {
    put16(value & 0xFFFF, out);
    put16(value >> 16, out);
}

// Neither reader checks bounds; the caller must know that the bytes from at on exist.
uint32_t get16(std::span<const uint8_t> b, size_t at) { return b[at] | static_cast<uint32_t>(b[at + 1]) << 8; }
uint32_t get32(std::span<const uint8_t> b, size_t at) { return get16(b, at) | get16(b, at + 2) << 16; }

}  // namespace

// Expects image.pixels to hold width * height entries; nothing here checks it.
std::vector<uint8_t> encodeBmp(const Image &image) {
    // Rows are padded to a multiple of four bytes: width 5 gives 15, rounded up to 16; width 4
    // gives 12 and needs no padding.
    const size_t rowBytes = (static_cast<size_t>(image.width) * 3 + 3) / 4 * 4;
    const size_t dataBytes = rowBytes * static_cast<size_t>(image.height);
    std::vector<uint8_t> out;
    out.reserve(kFileHeader + kInfoHeader + dataBytes);
    out.push_back('B');
    out.push_back('M');
    put32(static_cast<uint32_t>(kFileHeader + kInfoHeader + dataBytes), &out);
    put32(0, &out);
    put32(kFileHeader + kInfoHeader, &out);
    put32(kInfoHeader, &out);
    put32(static_cast<uint32_t>(image.width), &out);
    // A positive height declares the rows bottom-up, so it must agree with the loop below, which
    // starts at the last row.
    put32(static_cast<uint32_t>(image.height), &out);
    put16(1, &out);   // planes
    put16(24, &out);  // bits per pixel
    put32(0, &out);   // no compression
    put32(static_cast<uint32_t>(dataBytes), &out);
    put32(2835, &out);  // 72 dpi
    put32(2835, &out);
    put32(0, &out);
    put32(0, &out);
    for (int y = image.height - 1; y >= 0; --y) {
        const size_t start = out.size();
        for (int x = 0; x < image.width; ++x) {
            const uint32_t rgb = image.at(x, y);
            // Blue goes first: 0x112233 is written as 33 22 11.
            out.push_back(static_cast<uint8_t>(rgb));
            out.push_back(static_cast<uint8_t>(rgb >> 8));
            out.push_back(static_cast<uint8_t>(rgb >> 16));
        }
        out.resize(start + rowBytes, 0);
    }
    return out;
}

std::optional<Image> decodeBmp(std::span<const uint8_t> b, host::Error *error) {
    const auto refuse = [error](const char *why) {
        host::fail(error, host::ErrorKind::input, why);
        return std::nullopt;
    };
    // The size test comes first: it covers every fixed field read below and keeps b.size() -
    // kFileHeader from wrapping.
    if (b.size() < kFileHeader + kInfoHeader || b[0] != 'B' || b[1] != 'M') return refuse("not a BMP file");
    // Every field is checked in the width it is stored in before any
    // arithmetic: a height of -2^31 has no positive counterpart.
    const uint32_t dataOffset = get32(b, 10);
    const uint32_t headerSize = get32(b, 14);
    const auto width = static_cast<int32_t>(get32(b, 18));
    // Stored unsigned, meant signed: 0xFFFFFFFE is -2, a picture of two rows stored from the top.
    const auto rawHeight = static_cast<int32_t>(get32(b, 22));
    const uint32_t planes = get16(b, 26);
    const uint32_t bits = get16(b, 28);
    const uint32_t compression = get32(b, 30);
    // BI_BITFIELDS (3) with 32 bits is the common layout of 32-bit files.
    if (headerSize < kInfoHeader || headerSize > b.size() - kFileHeader || planes != 1 || (bits != 24 && bits != 32) ||
        (compression != 0 && !(compression == 3 && bits == 32))) {
        return refuse("only uncompressed 24- and 32-bit BMP files are drawn");
    }
    if (width <= 0 || width > kMaxSide || rawHeight == 0 || rawHeight < -kMaxSide || rawHeight > kMaxSide) {
        return refuse("BMP size out of range");
    }
    const bool topDown = rawHeight < 0;
    const int32_t height = topDown ? -rawHeight : rawHeight;
    const size_t pixelBytes = bits / 8;
    // At width 5 a 24-bit row takes 16 bytes and a 32-bit row 20, which never needs padding.
    const size_t rowBytes = (static_cast<size_t>(width) * pixelBytes + 3) / 4 * 4;
    if (dataOffset < kFileHeader + headerSize) return refuse("BMP pixel data overlaps its header");
    // The offset is tested first so that the subtraction cannot wrap. With both sides at most
    // 4096, the product stays within 64 MiB.
    if (dataOffset > b.size() || rowBytes * static_cast<size_t>(height) > b.size() - dataOffset) {
        return refuse("BMP file is cut short");
    }
    Image image{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * static_cast<size_t>(height))};
    for (int32_t row = 0; row < height; ++row) {
        const size_t start = dataOffset + static_cast<size_t>(row) * rowBytes;
        // row follows the file, y the Image: with height 3 stored bottom-up, row 0 lands at y 2.
        const int32_t y = topDown ? row : height - 1 - row;
        for (int32_t x = 0; x < width; ++x) {
            const size_t p = start + static_cast<size_t>(x) * pixelBytes;
            // The fourth byte of a 32-bit pixel is passed over, so the top byte of the result
            // stays zero.
            image.pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                static_cast<uint32_t>(b[p + 2]) << 16 | static_cast<uint32_t>(b[p + 1]) << 8 | b[p];
        }
    }
    return image;
}

std::optional<Image> readBmp(const std::string &path, host::Error *error) {
    // Only a plain file of picture size: never a device, a FIFO or a huge file.
    struct stat info {};
    const int fd = host::openRegularFile(path.c_str(), &info, error);
    if (fd < 0) return std::nullopt;
    std::vector<uint8_t> bytes;
    const bool read = host::readAllWithin(fd, kMaxFileBytes, &bytes, error);
    ::close(fd);
    // Looked at only after the close, so a failed read does not leak the descriptor.
    if (!read) return std::nullopt;
    return decodeBmp(bytes, error);
}

}  // namespace vorl::host
