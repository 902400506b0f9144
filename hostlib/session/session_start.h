// Starting a host's plug-in session as every host of the program does: the
// plug-in loaded, the five resources chosen (a file the person named must
// be a regular file that reads, a picture one that can be shown; a shipped
// default that is missing, or a shipped picture that cannot be shown by a
// host that shows pictures, is only noted) and the session started in the
// run's language.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "hostlib/core/error.h"
#include "hostlib/session/plugin.h"
#include "hostlib/session/resources.h"
#include "hostlib/session/session.h"

namespace vorl::host {

// The resources a person named (--catalogue, --sheet-black, ...); each one
// unset takes its shipped default.
struct ResourceChoice {
    std::optional<std::string> catalogue;
    std::optional<std::string> sheetBlack;
    std::optional<std::string> sheetColor;
    std::optional<std::string> sampleGood;
    std::optional<std::string> sampleClean;
};

struct SessionStart {
    std::string plugin;  // empty: defaultPluginPath()
    int32_t language = 0;
    std::string hostName = "vorl";
    ResourceChoice given;
    // False for a host that never shows the result pictures (a list, a
    // one-shot command): the shipped pictures are then not decoded.
    bool showsPictures = true;
};

struct HostSession {
    std::unique_ptr<Plugin> plugin;
    std::unique_ptr<Session> session;  // started
    Resources resources;               // as named to the plug-in
    int32_t language = 0;
};

// Starts it; each note about a missing shipped resource goes to notes (one
// line: "note: PATH: why; what follows"). False with *error: kind usage for
// a named resource that cannot serve ("--sheet-black PATH: why") or a bad
// SOURCE_DATE_EPOCH, kind plugin when the plug-in cannot be loaded or
// refuses a step.
bool startHostSession(const SessionStart &start, const std::function<void(std::string_view)> &notes, HostSession *host,
                      Error *error);

}  // namespace vorl::host
