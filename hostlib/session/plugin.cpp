#include "hostlib/session/plugin.h"

#include <dlfcn.h>

#include <type_traits>

#include "hostlib/text/i18n.h"

namespace vorl::host {

std::unique_ptr<Plugin> Plugin::load(const std::string &path, Error *error) {
    std::unique_ptr<Plugin> plugin(new Plugin(path));
    const auto refuse = [&](const std::string &reason) -> std::unique_ptr<Plugin> {
        fail(error, ErrorKind::plugin, format(_("cannot load the plug-in %1$s: %2$s"), {path, reason}));
        return nullptr;
    };
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char *message = dlerror();
        return refuse(message != nullptr ? message : "dlopen failed");
    }
    if (const char *missing = plugin->resolveAll(handle)) {
        dlclose(handle);
        return refuse(std::string("symbol not found: ") + missing);
    }
    plugin->handle_ = handle;
    return plugin;
}

const char *Plugin::resolveAll(void *handle) {
    const char *missing = nullptr;
    const auto find = [&](const char *name, auto *out) {
        if (missing != nullptr) return;
        void *symbol = dlsym(handle, name);
        if (symbol == nullptr) {
            missing = name;
            return;
        }
        *out = reinterpret_cast<std::remove_reference_t<decltype(*out)>>(symbol);
    };
    find("vorlGetVersion", &getVersion);
    find("vorlInitialize", &initialize);
    find("vorlSetResource", &setResource);
    find("vorlGetCommandList", &getCommandList);
    find("vorlPerformCommand", &performCommand);
    find("vorlRelease", &release);
    find("nozzleCheckInit", &nozzleCheckInit);
    find("headCleaningInit", &headCleaningInit);
    find("headAlignmentInit", &headAlignmentInit);
    find("ESC", &esc);
    find("NUL", &nul);
    find("SP", &sp);
    find("SOH", &soh);
    find("LF", &lf);
    return missing;
}

// The plug-in stays mapped until the process ends, as the program's modules
// do: the texts and pages it handed out point into it, and unmapping it at
// exit only cost the run a flush of the address space.
Plugin::~Plugin() = default;

}  // namespace vorl::host
