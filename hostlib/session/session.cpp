#include "hostlib/session/session.h"

#include <cstdio>

#include "hostlib/session/host_services.h"
#include "hostlib/session/page_defaults.h"
#include "hostlib/text/labels.h"
#include "hostlib/session/printer_profile.h"

namespace vorl::host {

namespace {}  // namespace

Session::~Session() {
    if (started_) plugin_.release();
    // The plug-in closes every file it opens; a plug-in that did not should
    // not leak descriptors into the rest of the run.
    if (const int left = closeAllResources(); left > 0) {
        std::fprintf(stderr, "vorl: note: the plug-in left %d resource file(s) open\n", left);
    }
}

bool Session::start(int32_t language, const Resources &resources, Error *error) {
    const HostServices services = hostServices();
    const int32_t result = plugin_.initialize(hostName_.c_str(), &services, language);
    started_ = true;  // even a failed initialize may leave a partial context
    resources_ = resources;
    if (result != RESULT_OK) {
        return fail(error, ErrorKind::plugin,
                    "the plug-in refused to initialize (result " + std::to_string(result) + ")");
    }
    for (const ResourceSlot &row : resourceSlots()) {
        // In language 0, English, each text's translation would be the
        // catalogue's column 0, which is the text itself: the catalogue cannot
        // change a byte of a page, and reading it (one byte a call) is most of
        // a short command's work. It stays one of the session's resources for
        // every check made of them.
        if (row.path == &Resources::catalogue && language == 0) continue;
        const int32_t set = plugin_.setResource(row.slot, (resources.*row.path).c_str());
        if (set != RESULT_OK) {
            return fail(error, ErrorKind::plugin,
                        "the plug-in refused resource slot " + std::to_string(row.slot) + " (result " +
                            std::to_string(set) + ")");
        }
    }
    int32_t count = 0;
    if (plugin_.getCommandList(&count, nullptr) != RESULT_OK || count != VORL_COMMAND_COUNT) {
        return fail(
            error, ErrorKind::plugin,
            "the plug-in offers " + std::to_string(count) + " commands, not " + std::to_string(VORL_COMMAND_COUNT));
    }
    const int32_t listed = plugin_.getCommandList(&count, commands_.data());
    for (CommandHandler *command : commands_) {
        if (listed != RESULT_OK || command == nullptr || command->parameter == nullptr || command->name == nullptr) {
            return fail(error, ErrorKind::plugin,
                        "the plug-in handed out an incomplete command list (result " + std::to_string(listed) + ")");
        }
        // Before any page of the command is written: what it holds now is
        // what it starts at whenever it is shown (page_defaults.h).
        rememberPageDefaults(*command->parameter);
    }
    return true;
}

CommandHandler *Session::byId(int32_t id) const {
    for (CommandHandler *command : commands_) {
        if (command != nullptr && command->id == id) return command;
    }
    return nullptr;
}

CommandHandler *Session::find(std::string_view what) const {
    for (CommandHandler *command : commands_) {
        if (command == nullptr) continue;  // not started, or a start that failed
        const std::string_view name = command->name;
        const bool slugMatch = [&] {
            for (const CommandProfile &row : commandProfiles()) {
                if (row.id == command->id && (sameLabel(what, row.slug) || sameLabel(what, row.alias))) return true;
            }
            return false;
        }();
        if (what == std::to_string(command->id) || slugMatch || sameLabel(what, name)) return command;
    }
    return nullptr;
}

std::string_view Session::slug(int32_t id) { return commandSlug(id); }

std::string Session::choices() const {
    std::string out;
    for (CommandHandler *command : commands_) {
        if (command == nullptr) continue;
        if (!out.empty()) out += ", ";
        out += std::to_string(command->id) + " " + std::string(slug(command->id)) + " (\"" + command->name + "\")";
    }
    return out;
}

}  // namespace vorl::host
