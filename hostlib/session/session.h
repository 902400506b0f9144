// One plug-in context as the calling order wants it: initialize with the
// host services and a language, name the five resources, fetch the command
// list; release when done.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "hostlib/core/error.h"
#include "hostlib/session/plugin.h"
#include "hostlib/session/resources.h"

namespace vorl::host {

class Session {
public:
    // hostName is the name the plug-in is initialized with.
    explicit Session(Plugin &plugin, std::string hostName = "vorl") : plugin_(plugin), hostName_(std::move(hostName)) {}
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Initializes with the host services, names the five resources (the
    // catalogue only in a language other than 0, English, where it has
    // translations) and fetches the command list; false with *error (kind
    // plugin) when the plug-in refuses a step.
    bool start(int32_t language, const Resources &resources, Error *error);

    const CommandList &commands() const { return commands_; }

    // A command by id ("2"), slug ("head-cleaning") or name as listed, in
    // any letter case; null when none matches.
    CommandHandler *find(std::string_view what) const;
    CommandHandler *byId(int32_t id) const;

    // "nozzle-check" for id 1: the language-independent name of a command.
    static std::string_view slug(int32_t id);

    // "1 nozzle-check ("Nozzle Check"), 2 head-cleaning (...), ...", the names
    // as listed.
    std::string choices() const;

    Plugin &plugin() { return plugin_; }

    // The resources named at start().
    const Resources &resources() const { return resources_; }

private:
    Plugin &plugin_;
    std::string hostName_;
    bool started_ = false;
    Resources resources_;
    CommandList commands_{};
};

}  // namespace vorl::host
