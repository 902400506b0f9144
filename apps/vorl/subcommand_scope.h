// Which subcommands a run sets up. Building the whole command line (every
// subcommand with its options) costs more than a short command's own work,
// so the word that names the subcommand is found first and only that
// subcommand is built; a command line that names none (--help, a mistake)
// gets every one, as does a word that no subcommand has.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorl::app {

class SubcommandScope {
public:
    // Every subcommand.
    SubcommandScope() = default;
    // The subcommand the arguments (argv without the program) name: the first
    // word that is neither an option nor the value of one of valueOptions
    // (the top level's options that take a value, "--name" or "--name=VALUE").
    // A command line without such a word but with --version builds none;
    // anything else that names none (--help, "--", an option the top level
    // does not have, no word at all) builds every subcommand.
    SubcommandScope(std::span<char *const> arguments, std::span<const std::string_view> valueOptions);

    // Whether the subcommand name is to be built; every name asked about is
    // kept, in order, for names().
    bool wants(std::string_view name);

    // True when this scope left out a subcommand that the command line
    // might name after all: the named word was no subcommand's. The caller
    // then builds again with every subcommand.
    bool missedNamed() const;

    // Every subcommand's name, in the order they were asked about.
    const std::vector<std::string> &names() const { return names_; }

private:
    enum class Mode { every, named, none };
    Mode mode_ = Mode::every;
    std::string named_;
    bool found_ = false;
    std::vector<std::string> names_;
};

// A command line that is answered before the command line is built, as the
// built one would answer it: after the top level's options that take a
// value (valueOptions), "--version" alone or "list" with at most "--json".
// Each value option is given at most once, as "--name VALUE" or
// "--name=VALUE", with a value that is not empty and does not start with
// "-". Anything else (help, "--", a mistake, an option twice, more words)
// is nullopt: the built command line reads it and says what it says.
struct EarlyCommand {
    enum class Kind { version, list };
    Kind kind = Kind::version;
    bool json = false;
    // The value options given, (name, value), in the order given.
    std::vector<std::pair<std::string_view, std::string_view>> values;
};
std::optional<EarlyCommand> earlyCommand(std::span<char *const> arguments,
                                         std::span<const std::string_view> valueOptions);

}  // namespace vorl::app
