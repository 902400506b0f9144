// Draws the two nozzle check sample images the result page shows beside the
// printout: "Good", a complete pattern, and "Cleaning needed", the same
// pattern with missing nozzle lines and a faded colour.
//   vorl_make_samples DIR   writes DIR/good.bmp and DIR/cleaning-needed.bmp
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "hostlib/session/bmp.h"

namespace {

constexpr int kWidth = 72;
constexpr int kHeight = 36;
constexpr uint32_t kPaper = 0xFFFFFF;

struct Ink {
    uint32_t colour;
    uint32_t faded;  // the colour half gone, as a clogged head prints it
};

// Black, cyan, magenta, yellow: one block of the pattern each.
constexpr Ink kInks[] = {{0x202020, 0x9A9A9A}, {0x00A0E0, 0x90D4F2}, {0xE0208C, 0xF2A2CF}, {0xF0D000, 0xF8EC9A}};
constexpr int kInkCount = static_cast<int>(std::size(kInks));
constexpr int kNozzles = 16;  // lines per block, in a staircase

// Lines a clogged head leaves out, per ink (-1 ends a list).
constexpr int kGaps[kInkCount][4] = {{3, 4, 11, -1}, {7, -1, -1, -1}, {1, 12, 13, -1}, {-1, -1, -1, -1}};

bool missing(int ink, int nozzle) {
    for (int gap : kGaps[ink]) {
        if (gap == nozzle) return true;
    }
    return false;
}

vorl::host::Image pattern(bool clogged) {
    vorl::host::Image image{kWidth, kHeight, std::vector<uint32_t>(static_cast<size_t>(kWidth * kHeight), kPaper)};
    const int blockWidth = kWidth / kInkCount;
    for (int ink = 0; ink < kInkCount; ++ink) {
        // The last ink prints faded on the clogged sample.
        const uint32_t colour = clogged && ink == kInkCount - 1 ? kInks[ink].faded : kInks[ink].colour;
        for (int nozzle = 0; nozzle < kNozzles; ++nozzle) {
            if (clogged && missing(ink, nozzle)) continue;
            // Each nozzle prints a short dash; the dashes climb in four steps.
            const int x0 = ink * blockWidth + 2 + (nozzle % 4) * 4;
            const int y = 2 + nozzle * 2;
            for (int x = x0; x < x0 + 3; ++x) image.pixels[static_cast<size_t>(y * kWidth + x)] = colour;
        }
    }
    return image;
}

bool save(const std::filesystem::path &path, const vorl::host::Image &image) {
    const std::vector<uint8_t> bytes = vorl::host::encodeBmp(image);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (!save(dir / "good.bmp", pattern(false)) || !save(dir / "cleaning-needed.bmp", pattern(true))) {
        std::fprintf(stderr, "%s: cannot write the images into %s\n", argv[0], dir.c_str());
        return 1;
    }
    return 0;
}
