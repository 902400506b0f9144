/*
 * Reads argv ahead of the real parser to spare it work. SubcommandScope finds the word that picks
 * a subcommand, then answers wants for each name in turn; missedNamed has a meaning only after all
 * names were asked about. earlyCommand recognises the few command lines that need no parser and
 * gives up at the first doubt. Both skip the top level's value options by the list they are given.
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
            // In "--name VALUE" the next word is skipped, so it is not taken for the subcommand;
            // "--name=VALUE" already holds its value.
            if (name.size() == word.size()) ++i;  // its value is the next word
            continue;
        }
        // Leaves mode_ at every, even when --version came before.
        if (word != "--version") return;  // --help, "--", a mistake
        version = true;
    }
    if (version) mode_ = Mode::none;
}

bool SubcommandScope::wants(std::string_view name) {
    // Recorded before the answer, so names() is complete even when nothing is built.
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

std::optional<EarlyCommand> earlyCommand(std::span<char *const> arguments,
                                         std::span<const std::string_view> valueOptions) {
    EarlyCommand early;
    size_t i = 0;
    for (; i < arguments.size(); ++i) {
        if (arguments[i] == nullptr) return std::nullopt;
        const std::string_view word = arguments[i];
        const size_t equals = word.find('=');
        const std::string_view name = word.substr(0, equals);
        if (std::find(valueOptions.begin(), valueOptions.end(), name) == valueOptions.end()) break;
        std::string_view value;
        if (equals != std::string_view::npos) {
            value = word.substr(equals + 1);
        } else if (i + 1 < arguments.size() && arguments[i + 1] != nullptr) {
            value = arguments[++i];
        }
        // A value option that ends the command line leaves value empty and is refused here too.
        if (value.empty() || value.starts_with("-")) return std::nullopt;
        for (const auto &[given, _] : early.values) {
            if (given == name) return std::nullopt;
        }
        early.values.emplace_back(name, value);
    }
    const auto rest = arguments.subspan(i);
    const auto is = [&rest](size_t at, std::string_view word) {
        return rest[at] != nullptr && std::string_view(rest[at]) == word;
    };
    // The sizes are tested first, since is() indexes rest without a check and rest may be empty.
    if (rest.size() == 1 && is(0, "--version")) return early;
    if ((rest.size() == 1 || (rest.size() == 2 && is(1, "--json"))) && is(0, "list")) {
        early.kind = EarlyCommand::Kind::list;
        early.json = rest.size() == 2;
        return early;
    }
    return std::nullopt;
}

}  // namespace vorl::app
