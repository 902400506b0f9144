/*
 * Turns the ID a printer reports about itself into four bounded strings. Bytes from the ioctl
 * first lose their length prefix in deviceIdFromIoctlBuffer, which returns a view into the
 * caller's buffer, so that buffer must outlive the parsing. parseDeviceId then splits the text and
 * copies the values out, and fillMissing lets a second parsed ID complete the first.
 */
#include "hostlib/printers/device_id.h"
#include "hostlib/text/trim.h"

#include <algorithm>
#include <string>

namespace vorl::host {

namespace {

std::string_view trim(std::string_view text) { return trimmed(text, " \t\r\n"); }

// Changes ASCII a to z only, so key matching does not depend on the locale.
std::string upper(std::string_view text) {
    std::string out(text);
    for (char &c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// The field of id that key names, or null for a key the program does not use.
std::string *fieldFor(DeviceId *id, const std::string &key) {
    if (key == "MFG" || key == "MANUFACTURER") return &id->manufacturer;
    if (key == "MDL" || key == "MODEL") return &id->model;
    if (key == "CMD" || key == "COMMAND SET") return &id->commandSet;
    if (key == "DES" || key == "DESCRIPTION") return &id->description;
    return nullptr;
}

}  // namespace

DeviceId parseDeviceId(std::string_view text) {
    text = text.substr(0, std::min(text.size(), kDeviceIdLimit));
    text = text.substr(0, text.find('\0'));
    DeviceId id;
    // Runs parallel to fields. A flag is kept because an empty value also counts as first:
    // "MFG:;MANUFACTURER:Maker;" leaves manufacturer empty.
    bool seen[4] = {false, false, false, false};
    std::string *const fields[4] = {&id.manufacturer, &id.model, &id.commandSet, &id.description};
    while (!text.empty()) {
        const size_t end = std::min(text.find(';'), text.size());
        const std::string_view pair = text.substr(0, end);
        // The last pair may lack its ';'; end is then text.size(), and removing end + 1 bytes
        // would run past the view.
        text.remove_prefix(std::min(end + 1, text.size()));
        const size_t colon = pair.find(':');
        if (colon == std::string_view::npos) continue;
        std::string *field = fieldFor(&id, upper(trim(pair.substr(0, colon))));
        if (field == nullptr) continue;
        const size_t index = static_cast<size_t>(std::find(fields, fields + 4, field) - fields);
        if (seen[index]) continue;
        seen[index] = true;
        std::string_view value = trim(pair.substr(colon + 1));
        // Cut to its bound, then trimmed again: a cut may end in blanks.
        value = trim(value.substr(0, std::min(value.size(), kDeviceIdValueLimit)));
        *field = std::string(value);
    }
    return id;
}

std::string_view deviceIdFromIoctlBuffer(const uint8_t *buffer, size_t size) {
    if (buffer == nullptr || size < 2) return {};
    // Bytes 0x00 0x0A give 10, so 8 bytes of text follow. Both checks against 2 keep length - 2
    // from wrapping around.
    size_t length = (static_cast<size_t>(buffer[0]) << 8) | buffer[1];
    if (length < 2) return {};
    length = std::min(length, size);
    return {reinterpret_cast<const char *>(buffer) + 2, length - 2};
}

void fillMissing(DeviceId *id, const DeviceId &more) {
    if (id->manufacturer.empty()) id->manufacturer = more.manufacturer;
    if (id->model.empty()) id->model = more.model;
    if (id->commandSet.empty()) id->commandSet = more.commandSet;
    if (id->description.empty()) id->description = more.description;
}

}  // namespace vorl::host
