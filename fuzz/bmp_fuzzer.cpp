// The program's BMP reader on arbitrary bytes: no crash, no read out of
// bounds, no undefined behaviour (a height of -2^31 once negated past the
// range), and a picture it accepts is what its header says: a size within
// the reader's bounds, one pixel per position, the same picture again once
// written back and read.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "hostlib/session/bmp.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    vorl::host::Error error;
    const std::optional<vorl::host::Image> image = vorl::host::decodeBmp({data, size}, &error);
    if (!image) {
        FUZZ_CHECK(!error.message.empty(), "a refused picture without a reason");
        return 0;
    }
    FUZZ_CHECK(image->width >= 1 && image->width <= 4096 && image->height >= 1 && image->height <= 4096,
               "a picture size outside the reader's bounds");
    FUZZ_CHECK(image->pixels.size() == static_cast<size_t>(image->width) * static_cast<size_t>(image->height),
               "not one pixel per position");
    // Each row of pixels came from the input: the input holds at least them.
    FUZZ_CHECK(static_cast<size_t>(image->width) * 3 * static_cast<size_t>(image->height) <= size,
               "more pixels than the input holds");
    for (const uint32_t pixel : image->pixels) FUZZ_CHECK(pixel <= 0xFFFFFF, "a pixel beyond 24 bits");
    const std::optional<vorl::host::Image> again = vorl::host::decodeBmp(vorl::host::encodeBmp(*image), &error);
    FUZZ_CHECK(
        again && again->width == image->width && again->height == image->height && again->pixels == image->pixels,
        "the picture written back reads differently");
    return 0;
}
