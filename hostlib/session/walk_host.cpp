/*
 * Runs a plug-in's wizard pages against a host that opens no file and prints nothing. open()
 * builds the object, then start() initializes the plug-in, names the resource slots and reads the
 * command table, in that order. perform() points currentTally at the caller's tally for one call,
 * because the callbacks get no user data and find their record through it. The destructor releases
 * the plug-in's context.
 */
#include "hostlib/session/walk_host.h"

#include <cstdlib>
#include <string_view>

#include "hostlib/session/heap_services.h"

namespace vorl::host {

namespace {

// The write callback carries no user data, so the tally of the perform call
// in progress is reached through this pointer.
ActionTally *currentTally = nullptr;

// Returns the whole length, so the plug-in sees a complete write and carries on. A length of 0 or
// less is not counted as a write.
int32_t discardBytes(const uint8_t *bytes, int32_t length) {
    if (length <= 0) return 0;
    if (currentTally != nullptr) {
        ++currentTally->writes;
        currentTally->sent.insert(currentTally->sent.end(), bytes, bytes + length);
    }
    return length;
}

int32_t fixedTime(LocalTime *time) {
    // The moment does not change what the tools measure, only the time bytes.
    *time = LocalTime{2000, 1, 1, 0, 0, 0, 0};
    return 0;
}

// Slot N holds the path "resource:N".
constexpr char kSlotPrefix[] = "resource:";
constexpr int32_t kSlots = 5;

// Records the slot number before refusing: "resource:3" passes the prefix test and atoi reads the
// 3 behind it. The -1 tells the plug-in that the open failed.
int32_t openNothing(const char *path) {
    const std::string_view prefix = kSlotPrefix;
    if (currentTally != nullptr && path != nullptr && std::string_view(path).substr(0, prefix.size()) == prefix) {
        currentTally->openedSlots.push_back(std::atoi(path + prefix.size()));
    }
    return -1;
}
int32_t readNothing(int32_t, void *, int32_t) { return 0; }
int32_t seekNothing(int32_t, int32_t, int32_t) { return -1; }
int32_t closeNothing(int32_t) { return 0; }

// More commands than this is no command table.
constexpr int32_t kMaxCommands = 1024;

}  // namespace

std::unique_ptr<WalkHost> WalkHost::open(const std::string &pluginPath, Error *error) {
    std::unique_ptr<Plugin> plugin = Plugin::load(pluginPath, error);
    if (!plugin) return nullptr;
    std::unique_ptr<WalkHost> host(new WalkHost(std::move(plugin)));
    if (!host->start(pluginPath, error)) return nullptr;
    return host;
}

bool WalkHost::start(const std::string &pluginPath, Error *error) {
    const HostServices services{nullptr,     heapAllocate, heapFree,    fixedTime,
                                openNothing, readNothing,  seekNothing, closeNothing};
    const int32_t initialized = plugin_->initialize("vorl tools", &services, 0);
    started_ = true;  // even a failed initialize may leave a partial context
    if (initialized != RESULT_OK) {
        return fail(
            error, ErrorKind::plugin,
            "the plug-in " + pluginPath + " refused to initialize (result " + std::to_string(initialized) + ")");
    }
    for (int32_t slot = 1; slot <= kSlots; ++slot) {
        plugin_->setResource(slot, (kSlotPrefix + std::to_string(slot)).c_str());
    }
    int32_t count = 0;
    // The first call passes no table and only asks for the count. The count is range-checked
    // before it sizes the vector that the second call fills.
    if (plugin_->getCommandList(&count, nullptr) != RESULT_OK || count < 0 || count > kMaxCommands) {
        return fail(error, ErrorKind::plugin, "the plug-in " + pluginPath + " gave no usable command count");
    }
    commands_.assign(static_cast<size_t>(count), nullptr);
    int32_t unused = count;
    if (count > 0 && plugin_->getCommandList(&unused, commands_.data()) != RESULT_OK) {
        return fail(error, ErrorKind::plugin, "the plug-in " + pluginPath + " gave no command list");
    }
    return true;
}

WalkHost::~WalkHost() {
    // Also runs when open() drops a host whose start() failed, since started_ is set before the
    // result is checked.
    if (started_) plugin_->release();
}

Parameter *WalkHost::perform(Parameter *page, int32_t *status, ActionTally *tally) {
    // One global pointer serves the call, so two perform calls must not overlap.
    currentTally = tally;
    Parameter *next = plugin_->performCommand(discardBytes, page, status);
    currentTally = nullptr;
    return next;
}

}  // namespace vorl::host
