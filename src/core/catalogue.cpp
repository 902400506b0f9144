/*
 * Cuts a message catalogue into fields and files one key and one text per row in the context's
 * table. loadMessageCatalogue opens the resource and makes sure the table has room, readCatalogue
 * collects bytes up to a delimiter and tracks the column, and storeField decides whether the field
 * is kept. The entry at messageCount is filled in place and counts once its text is stored, so a
 * repeated load appends after the earlier entries.
 */
#include "core/catalogue.h"

#include "core/context.h"
#include "core/localization.h"

namespace vorl::plugin {

int32_t unescapeCatalogueField(const uint8_t *field, int32_t length, char *out) {
    int32_t written = 0;
    int32_t i = 0;
    while (i < length) {
        const uint8_t byte = field[i];
        // An escape counts only when all its bytes are among the taken bytes.
        if (byte == '\\' && i + 1 < length) {
            const uint8_t next = field[i + 1];
            if (next == 'r' || next == 'n') {
                const bool crlf = next == 'r' && i + 3 < length && field[i + 2] == '\\' && field[i + 3] == 'n';
                out[written++] = '\n';
                i += crlf ? 4 : 2;
                continue;
            }
            if (next == '"') {
                out[written++] = '"';
                i += 2;
                continue;
            }
        }
        out[written++] = static_cast<char>(byte);
        ++i;
    }
    // Escapes shrink the text, so written never exceeds length, and a 2047-byte field fits its
    // 2048-byte buffer.
    out[written] = '\0';
    return written;
}

namespace {

// Stores one finished field; returns true when the table is full.
bool storeField(InfoBlock &context, int column, const uint8_t *field, int32_t length) {
    MessageEntry &entry = context.messages[context.messageCount];
    if (column == 0) {
        unescapeCatalogueField(field, length, entry.key);
        return false;
    }
    // Language 0 never matches, because column 0 has already returned, and neither does one above
    // 11; the count then stays put and the next key overwrites this one.
    if (column != context.language) return false;
    unescapeCatalogueField(field, length, entry.text);
    return ++context.messageCount == kMessageCapacity;
}

void readCatalogue(InfoBlock &context, int32_t handle) {
    uint8_t field[kCatalogueFieldMax];
    int32_t length = 0;
    int column = 0;  // field number mod 12, kept small for files of any size
    for (;;) {
        uint8_t byte = 0;
        if (zuvResRead(handle, &byte, 1) <= 0) return;  // end and failure alike
        if (!isCatalogueDelimiter(byte)) {
            // Bytes past the limit are dropped, but reading goes on to the delimiter so that later
            // columns stay in step.
            if (length < kCatalogueFieldMax) field[length++] = byte;
            continue;
        }
        if (storeField(context, column, field, length)) return;
        column = (column + 1) % kCatalogueColumns;
        length = 0;
    }
}

}  // namespace

void loadMessageCatalogue() {
    if (!haveContext()) return;
    const int32_t handle = zuvResOpen(lp_info->resource[kSlotCatalogue]);
    if (handle < 0) return;
    // storeField writes to messages[messageCount] without a check, so a full table must not get
    // that far.
    if (lp_info->messageCount < kMessageCapacity) readCatalogue(*lp_info, handle);
    zuvResClose(handle);
}

}  // namespace vorl::plugin
