// The IEEE 1284 device ID reader, fed what a printer or a sysfs file could
// hold: every field it keeps is bounded, trimmed and shown as visible text,
// and the ioctl buffer's length never reaches past the buffer.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "hostlib/printers/device_id.h"
#include "hostlib/text/visible_text.h"

namespace {

void checkField(const std::string &field) {
    // Kept as written, within the bound; shown, it is text that stays as it is.
    FUZZ_CHECK(field.size() <= vorl::host::kDeviceIdValueLimit, "a field beyond its bound");
    FUZZ_CHECK(field.find('\0') == std::string::npos, "a field past the ID's end");
    const std::string shown = vorl::host::visibleText(field);
    FUZZ_CHECK(vorl::host::visibleText(shown) == shown, "a field whose view is not visible text");
    FUZZ_CHECK(field.empty() || (field.front() != ' ' && field.back() != ' '), "a field with blanks kept");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const vorl::host::DeviceId id = vorl::host::parseDeviceId(text);
    for (const std::string *field : {&id.manufacturer, &id.model, &id.commandSet, &id.description}) checkField(*field);

    const std::string_view inBuffer = vorl::host::deviceIdFromIoctlBuffer(data, size);
    if (!inBuffer.empty()) {
        FUZZ_CHECK(inBuffer.data() == text.data() + 2, "the ID does not start after its length");
        FUZZ_CHECK(inBuffer.size() <= size - 2, "the ID reaches past the buffer");
    }
    return 0;
}
