/*
 * Finds the word that names a subcommand, then tells the caller, name by name, which subcommands
 * to build. The constructor settles mode_ once; wants records each name and whether the named word
 * turned up, so missedNamed is meaningful only after every name has been asked about.
 */
#include "apps/vorl/subcommand_scope.h"

#include <algorithm>

namespace vorl::app {

SubcommandScope::SubcommandScope(std::span<char *const> arguments, std::span<const std::string_view> valueOptions) {
    bool version = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view word = arguments[i] != nullptr ? arguments[i] : "";
        if (!word.starts_with("-")) {
            mode_ = Mode::named;
            named_ = word;
            return;
        }
        const std::string_view name = word.substr(0, word.find('='));
        if (std::find(valueOptions.begin(), valueOptions.end(), name) != valueOptions.end()) {
            // In "--name VALUE run", VALUE is skipped here and run is found; "--name=VALUE" holds
            // its value already, so nothing more is skipped.
            if (name.size() == word.size()) ++i;  // its value is the next word
            continue;
        }
        if (word != "--version") return;  // --help, "--", a mistake
        version = true;
    }
    if (version) mode_ = Mode::none;
}

bool SubcommandScope::wants(std::string_view name) {
    names_.emplace_back(name);
    switch (mode_) {
        case Mode::every:
            return true;
        case Mode::none:
            return false;
        case Mode::named:
            found_ = found_ || name == named_;
            return name == named_;
    }
    return true;
}

bool SubcommandScope::missedNamed() const { return mode_ == Mode::named && !found_; }

}  // namespace vorl::app
