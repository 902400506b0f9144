// The IEEE 1284 device ID a printer reports about itself: "KEY:value;"
// pairs such as "MFG:Maker;MDL:Model 8;CMD:ESCPL2,BDC;". Read from the
// kernel's sysfs file or the printer class's ioctl, so every value is text
// from outside the program: it comes out bounded, as the printer wrote it
// (what shows it on a terminal passes it through visibleText; JSON escapes
// it itself).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorl::host {

// How much of an ID is read (the sysfs file, the ioctl's buffer); the rest
// is ignored.
inline constexpr size_t kDeviceIdLimit = 4096;
// The longest value kept, in bytes.
inline constexpr size_t kDeviceIdValueLimit = 256;

struct DeviceId {
    std::string manufacturer;  // MFG or MANUFACTURER
    std::string model;         // MDL or MODEL
    std::string commandSet;    // CMD or COMMAND SET: "ESCPL2,BDC"
    std::string description;   // DES or DESCRIPTION
    bool empty() const { return manufacturer.empty() && model.empty() && commandSet.empty() && description.empty(); }
};

// Reads the pairs of text (at most kDeviceIdLimit bytes, up to a NUL): keys
// in any letter case, abbreviated or long, with blanks around them and
// around the values trimmed; the first pair of a key wins; a piece without
// ':' is skipped. Values are cut at kDeviceIdValueLimit bytes.
DeviceId parseDeviceId(std::string_view text);

// The ID text in the buffer the printer class's LPIOC_GET_DEVICE_ID ioctl
// fills: a 2-byte big-endian length that counts itself, then the text; the
// length is held to the buffer's size. Empty when the length is below 2.
std::string_view deviceIdFromIoctlBuffer(const uint8_t *buffer, size_t size);

// Fields of more that are empty in id are taken from more.
void fillMissing(DeviceId *id, const DeviceId &more);

}  // namespace vorl::host
