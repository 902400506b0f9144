#include "hostlib/session/program_module.h"

#include <dlfcn.h>

#include <string>

#include "hostlib/session/resources.h"

namespace vorl::host {

void *programModuleEntry(std::string_view file, const char *entry, ErrorKind kind, Error *error) {
    const std::string path = programModulePath(file);
    // Every symbol now, so that a module that does not fit the program is
    // refused here rather than when a function is first called.
    void *module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char *why = ::dlerror();
        fail(error, kind, "cannot load " + path + ": " + (why != nullptr ? why : "unknown error"));
        return nullptr;
    }
    void *symbol = ::dlsym(module, entry);
    if (symbol == nullptr) {
        fail(error, kind, path + " has no entry point " + entry);
        return nullptr;
    }
    return symbol;
}

}  // namespace vorl::host
