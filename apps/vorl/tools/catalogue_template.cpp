/*
 * Writes one line per distinct text, the escaped key and then a run of '$' that leaves the
 * translations empty.
 */
#include "apps/vorl/tools/catalogue_template.h"

#include <set>

#include "apps/vorl/tools/catalogue_format.h"

namespace vorl::tools {

CatalogueTemplate makeTemplate(const std::vector<std::string> &texts) {
    CatalogueTemplate result;
    std::set<std::string> written;
    for (const std::string &text : texts) {
        // Texts that cannot be escaped are remembered too, so a repeated one is listed once.
        if (!written.insert(text).second) continue;
        const std::optional<std::string> key = escapeField(text);
        if (!key) {
            result.unwritable.push_back(text);
            continue;
        }
        result.catalogue += *key;
        result.catalogue.append(kTranslationColumns, '$');
        result.catalogue += '\n';
    }
    return result;
}

}  // namespace vorl::tools
