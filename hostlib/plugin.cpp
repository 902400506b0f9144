/*
 * Opens a shared object and fills the public function and byte pointers from its symbols, all or
 * nothing: the constructor stores the handle only after the last lookup succeeded, so ok() alone
 * tells whether the pointers may be used.
 */
#include "hostlib/plugin.h"

#include <dlfcn.h>

namespace vorl::host {

namespace {

template <typename T>
bool resolve(void *handle, const char *name, T *out, std::string *error) {
    void *symbol = dlsym(handle, name);
    if (symbol == nullptr) {
        *error = std::string("symbol not found: ") + name;
        return false;
    }
    *out = reinterpret_cast<T>(symbol);
    return true;
}

}  // namespace

Plugin::Plugin(const std::string &path) : path_(path) {
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char *message = dlerror();
        error_ = message != nullptr ? message : "dlopen failed";
        return;
    }
    // The && chain stops at the first symbol that is missing, so error_ names that one and the
    // members after it stay null.
    bool ok = resolve(handle, "vorlGetVersion", &getVersion, &error_) &&
              resolve(handle, "vorlInitialize", &initialize, &error_) &&
              resolve(handle, "vorlSetResource", &setResource, &error_) &&
              resolve(handle, "vorlGetCommandList", &getCommandList, &error_) &&
              resolve(handle, "vorlPerformCommand", &performCommand, &error_) &&
              resolve(handle, "vorlRelease", &release, &error_) &&
              resolve(handle, "nozzleCheckInit", &nozzleCheckInit, &error_) &&
              resolve(handle, "headCleaningInit", &headCleaningInit, &error_) &&
              resolve(handle, "headAlignmentInit", &headAlignmentInit, &error_) &&
              resolve(handle, "ESC", &esc, &error_) && resolve(handle, "NUL", &nul, &error_) &&
              resolve(handle, "SP", &sp, &error_) && resolve(handle, "SOH", &soh, &error_) &&
              resolve(handle, "LF", &lf, &error_);
    if (!ok) {
        dlclose(handle);
        return;
    }
    handle_ = handle;
}

Plugin::~Plugin() {
    // Unloading can take the code and the byte constants with it, so no pointer copied from this
    // object may be used afterwards.
    if (handle_ != nullptr) dlclose(handle_);
}

}  // namespace vorl::host
