// The host the page walk lends the plug-in: memory from malloc, a fixed
// clock, resource files that never open (each slot names itself, so that an
// action's open says which slot it reads) and a printer that accepts and
// discards every byte, counting what it got. It walks the wizards without a printer, a catalogue or sheet data
// (language 0, so every text is the plug-in's built-in one).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "hostlib/core/error.h"
#include "hostlib/session/plugin.h"

namespace vorl::host {

// What one perform call sent to the discarding printer, and the resource
// slots whose files it asked for (which never open here).
struct ActionTally {
    uint64_t writes = 0;
    std::vector<uint8_t> sent;  // every byte, for the decoder
    std::vector<int32_t> openedSlots;
};

class WalkHost {
public:
    // Loads the plug-in, creates its context and fetches the command list;
    // null with *error (kind plugin) naming the step that failed. The
    // plug-in holds one context per process: this replaces any other.
    static std::unique_ptr<WalkHost> open(const std::string &pluginPath, Error *error);
    ~WalkHost();
    WalkHost(const WalkHost &) = delete;
    WalkHost &operator=(const WalkHost &) = delete;

    std::span<CommandHandler *const> commands() const { return commands_; }

    // Performs page with the discarding printer; the sent bytes go to tally.
    Parameter *perform(Parameter *page, int32_t *status, ActionTally *tally);

private:
    explicit WalkHost(std::unique_ptr<Plugin> plugin) : plugin_(std::move(plugin)) {}
    bool start(const std::string &pluginPath, Error *error);

    std::unique_ptr<Plugin> plugin_;
    bool started_ = false;
    std::vector<CommandHandler *> commands_;
};

}  // namespace vorl::host
