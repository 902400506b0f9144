/*
 * Takes a plug-in through its start-up steps and then answers lookups among the three command
 * handlers it hands out. start fills commands_ and checks each entry; find and choices read the
 * entries without a null check, so they may be called only after start has returned true. Slugs
 * come from a fixed table keyed by command id and do not depend on the plug-in's language. The
 * destructor releases the plug-in once start has called initialize, whether or not that succeeded.
 */
#include "session.h"

#include <cctype>
#include <cstdio>

#include "host_services.h"

namespace vorl {

namespace {

// path is a pointer to a member, so the one loop in start can read a different string of Resources
// for each slot number.
struct SlotRow {
    int32_t slot;
    std::string Resources::*path;
};

// The slot roles the plug-in gives its five resources.
constexpr SlotRow kSlots[] = {
    {1, &Resources::sampleClean}, {2, &Resources::sheetBlack}, {3, &Resources::sheetColor},
    {4, &Resources::sampleGood},  {5, &Resources::catalogue},
};

struct SlugRow {
    int32_t id;
    std::string_view slug;
    std::string_view alias;
};

constexpr SlugRow kSlugs[] = {
    {1, "nozzle-check", "nozzle"},
    {2, "head-cleaning", "cleaning"},
    {3, "head-alignment", "alignment"},
};

bool sameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Bytes are compared one at a time. The cast matters: std::tolower is undefined for a negative
    // value, which a byte above 0x7F would be where char is signed.
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

}  // namespace

Session::~Session() {
    // Release comes before the count of open files below, so that files the plug-in closes on
    // release are not reported as left open.
    if (started_) plugin_.release();
    // The plug-in closes every file it opens; a plug-in that did not should
    // not leak descriptors into the rest of the run.
    if (const int left = closeAllResources(); left > 0) {
        std::fprintf(stderr, "vorl: note: the plug-in left %d resource file(s) open\n", left);
    }
}

bool Session::start(int32_t language, const Resources &resources, std::string *error) {
    const HostServices services = hostServices();
    const int32_t result = plugin_.initialize("vorl", &services, language);
    started_ = true;  // even a failed initialize may leave a partial context
    if (result != RESULT_OK) {
        *error = "the plug-in refused to initialize (result " + std::to_string(result) + ")";
        return false;
    }
    for (const SlotRow &row : kSlots) {
        const int32_t set = plugin_.setResource(row.slot, (resources.*row.path).c_str());
        if (set != RESULT_OK) {
            *error = "the plug-in refused resource slot " + std::to_string(row.slot) + " (result " +
                     std::to_string(set) + ")";
            return false;
        }
    }
    int32_t count = 0;
    // The first call passes no list and asks for the count alone. commands_ has room for exactly
    // kCommandCount pointers, so any other count must end here, before the second call writes into
    // the array.
    if (plugin_.getCommandList(&count, nullptr) != RESULT_OK || count != kCommandCount) {
        *error = "the plug-in offers " + std::to_string(count) + " commands, not " + std::to_string(kCommandCount);
        return false;
    }
    const int32_t listed = plugin_.getCommandList(&count, commands_.data());
    for (CommandHandler *command : commands_) {
        if (listed != RESULT_OK || command == nullptr || command->parameter == nullptr || command->name == nullptr) {
            *error = "the plug-in handed out an incomplete command list (result " + std::to_string(listed) + ")";
            return false;
        }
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
        const std::string_view name = command->name;
        const bool slugMatch = [&] {
            for (const SlugRow &row : kSlugs) {
                if (row.id == command->id && (sameText(what, row.slug) || sameText(what, row.alias))) return true;
            }
            return false;
        }();
        // "2", a slug, its alias and the listed name are all accepted, so "NOZZLE" finds id 1
        // through the alias. When several commands would match, the first in the plug-in's order
        // wins.
        if (what == std::to_string(command->id) || slugMatch || sameText(what, name)) return command;
    }
    return nullptr;
}

std::string_view Session::slug(int32_t id) {
    for (const SlugRow &row : kSlugs) {
        if (row.id == id) return row.slug;
    }
    return "command";
}

std::string Session::choices() const {
    std::string out;
    for (CommandHandler *command : commands_) {
        if (!out.empty()) out += ", ";
        out += std::to_string(command->id) + " " + std::string(slug(command->id)) + " (\"" + command->name + "\")";
    }
    return out;
}

}  // namespace vorl
