// Loads the plug-in the way any host does: dlopen, then every entry point and
// byte constant by its symbol name. Shared by the host program, the tests, the
// fuzzers and the benchmarks.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "hostlib/core/error.h"
#include "vorl.h"

namespace vorl::host {

// The command table as vorlGetCommandList hands it out.
using CommandList = std::array<::CommandHandler *, VORL_COMMAND_COUNT>;

class Plugin {
public:
    // Loads the shared object at path and finds every entry point and byte
    // constant: null with *error (kind plugin: "cannot load the plug-in
    // PATH: " and dlopen's message or the missing symbol) when a step fails.
    // A plug-in that loads stays loaded until the process ends; one that
    // does not fit is unloaded at once.
    static std::unique_ptr<Plugin> load(const std::string &path, Error *error);
    ~Plugin();
    Plugin(const Plugin &) = delete;
    Plugin &operator=(const Plugin &) = delete;

    const std::string &path() const { return path_; }

    VorlGetVersionFn getVersion = nullptr;
    VorlInitializeFn initialize = nullptr;
    VorlSetResourceFn setResource = nullptr;
    VorlGetCommandListFn getCommandList = nullptr;
    VorlPerformCommandFn performCommand = nullptr;
    VorlReleaseFn release = nullptr;
    VorlInitHookFn nozzleCheckInit = nullptr;
    VorlInitHookFn headCleaningInit = nullptr;
    VorlInitHookFn headAlignmentInit = nullptr;
    const uint8_t *esc = nullptr;
    const uint8_t *nul = nullptr;
    const uint8_t *sp = nullptr;
    const uint8_t *soh = nullptr;
    const uint8_t *lf = nullptr;

private:
    explicit Plugin(std::string path) : path_(std::move(path)) {}
    // Finds every symbol: the name of the first one missing, or null.
    const char *resolveAll(void *handle);
    void *handle_ = nullptr;
    std::string path_;
};

}  // namespace vorl::host
