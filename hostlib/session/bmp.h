// Uncompressed BMP images: written by the sample generator, read back for
// drawing in the terminal.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "hostlib/core/error.h"

namespace vorl::host {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // 0xRRGGBB, rows from the top

    uint32_t at(int x, int y) const {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
};

// A 24-bit bottom-up BMP of the image.
std::vector<uint8_t> encodeBmp(const Image &image);

// 24- or 32-bit uncompressed BMP, bottom-up or top-down; nullopt with
// *error for anything else or a damaged file.
std::optional<Image> decodeBmp(std::span<const uint8_t> bytes, host::Error *error);

std::optional<Image> readBmp(const std::string &path, host::Error *error);

}  // namespace vorl::host
