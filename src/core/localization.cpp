#include "core/localization.h"

#include <cstring>

#include "core/context.h"

namespace vorl::plugin {

// The first entry with an equal key decides; an empty translation shows English.
const char *translationOf(const char *builtin) {
    if (lp_info == nullptr) return builtin;
    for (int32_t i = 0; i < lp_info->messageCount; ++i) {
        const MessageEntry &entry = lp_info->messages[i];
        if (std::strcmp(entry.key, builtin) == 0) return entry.text[0] != '\0' ? entry.text : builtin;
    }
    return builtin;
}

}  // namespace vorl::plugin
