#include "apps/vorl/terminal_module.h"

#include <unistd.h>

#include "hostlib/session/program_module.h"

namespace vorl::app {

namespace {

// An entry point of the module, or null: a missing module is no failure,
// only a plainer prompt.
void *entry(const char *file, const char *name) {
    host::Error ignored;
    return host::programModuleEntry(file, name, host::ErrorKind::usage, &ignored);
}

}  // namespace

std::unique_ptr<LineReader> moduleLineEditor(FILE *in, FILE *out, const std::string &charset) {
    if (::isatty(fileno(in)) != 1 || ::isatty(fileno(out)) != 1) return nullptr;
    void *open = entry(kLineEditorModuleFile, kLineEditorEntry);
    if (open == nullptr) return nullptr;
    return std::unique_ptr<LineReader>(reinterpret_cast<LineEditorEntry>(open)(in, out, charset.c_str()));
}

std::optional<long> moduleColourCount(const char *term) {
    void *count = entry(kTerminfoModuleFile, kColourCountEntry);
    if (count == nullptr) return std::nullopt;
    return reinterpret_cast<ColourCountEntry>(count)(term);
}

}  // namespace vorl::app
