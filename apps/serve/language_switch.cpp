/*
 * Restarts a session in another column and goes back to the last working one when that fails. The
 * hook remembers that column between calls. After a successful start it moves the program's
 * messages to the new language and returns the command list read anew from the session.
 */
#include "apps/serve/language_switch.h"

#include <iostream>
#include <memory>

#include "hostlib/text/languages.h"
#include "hostlib/text/i18n.h"
#include "hostlib/session/resources.h"

namespace vorl::serve {

std::vector<CommandEntry> commandEntries(const host::Session &session) {
    std::vector<CommandEntry> out;
    for (const CommandHandler *command : session.commands()) out.push_back({command->id, command->name});
    return out;
}

// The hook holds the session by reference, so the session must outlive it; copies of the hook
// share one current column.
LanguageSwitch languageSwitch(host::Session &session, int32_t column) {
    auto current = std::make_shared<int32_t>(column);
    return [&session, current](int32_t wanted, host::Error *error) -> std::optional<std::vector<CommandEntry>> {
        const host::Resources resources = session.resources();
        host::Error failure;
        if (!session.start(wanted, resources, &failure)) {
            std::string message =
                "cannot switch the plug-in to column " + std::to_string(wanted) + ": " + failure.message;
            host::Error again;
            // current still holds the last column that started, because it changes only after a
            // success.
            if (!session.start(*current, resources, &again)) message += "; nor back: " + again.message;
            std::cerr << "vorl serve: " << message << "\n";
            host::fail(error, host::ErrorKind::plugin, std::move(message));
            return std::nullopt;
        }
        *current = wanted;
        host::startTranslations(host::messageLanguage(wanted), host::defaultLocaleDir());
        return commandEntries(session);
    };
}

}  // namespace vorl::serve
