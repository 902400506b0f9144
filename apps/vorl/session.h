// One plug-in context as the calling order wants it: initialize with the
// host services and a language, name the five resources, fetch the command
// list; release when done.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "plugin.h"
#include "resources.h"

namespace vorl {

inline constexpr int kCommandCount = 3;

class Session {
public:
    explicit Session(vorlhost::Plugin &plugin) : plugin_(plugin) {}
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // False with *error set when the plug-in refuses a step.
    bool start(int32_t language, const Resources &resources, std::string *error);

    const std::array<CommandHandler *, kCommandCount> &commands() const { return commands_; }

    // A command by id ("2"), slug ("head-cleaning") or name as listed, in
    // any letter case; null when none matches.
    CommandHandler *find(std::string_view what) const;
    CommandHandler *byId(int32_t id) const;

    // "nozzle-check" for id 1: the language-independent name of a command.
    static std::string_view slug(int32_t id);

    // "1 nozzle-check, 2 head-cleaning, 3 head-alignment".
    std::string choices() const;

    vorlhost::Plugin &plugin() { return plugin_; }

private:
    vorlhost::Plugin &plugin_;
    bool started_ = false;
    std::array<CommandHandler *, kCommandCount> commands_{};
};

}  // namespace vorl
