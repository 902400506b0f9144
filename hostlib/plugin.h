// Loads the plug-in the way any host does: dlopen, then every entry point and
// byte constant by its symbol name. Shared by the host program, the tests, the
// fuzzers and the benchmarks.
#pragma once

#include <array>
#include <string>

#include "vorl.h"

namespace vorl::host {

// The command table as vorlGetCommandList hands it out.
using CommandList = std::array<::CommandHandler *, VORL_COMMAND_COUNT>;

class Plugin {
public:
    // Loads the shared object at path; on failure ok() is false and error()
    // says which step failed (dlopen's message or the missing symbol).
    explicit Plugin(const std::string &path);
    ~Plugin();
    Plugin(const Plugin &) = delete;
    Plugin &operator=(const Plugin &) = delete;

    bool ok() const { return handle_ != nullptr; }
    const std::string &error() const { return error_; }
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
    void *handle_ = nullptr;
    std::string path_;
    std::string error_;
};

}  // namespace vorl::host
