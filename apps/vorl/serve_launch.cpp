// runServe in vorl: the web wizard is the program vorl-serve (libexec/vorl/,
// beside vorl in the build tree), run in this process's place with the
// same command line, so that its exit status and signals are the ones the
// caller of vorl sees, and what it finds (plug-in, data, translations)
// is what vorl would find.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "apps/vorl/exit_codes.h"
#include "apps/vorl/serve_options.h"
#include "hostlib/outputs/output_target.h"
#include "hostlib/session/resources.h"
#include "hostlib/text/visible_text.h"

namespace vorl::app {

int runServe(const GlobalOptions &global, const ServeOptions &, std::span<char *const> arguments) {
    const std::string helper = host::helperProgramPath("vorl-serve");
    std::vector<char *> argv(arguments.begin(), arguments.end());
    argv.push_back(nullptr);
    // The environment as this program found it: the language of its
    // messages was set through LANGUAGE.
    if (global.languageVariable) {
        ::setenv("LANGUAGE", global.languageVariable->c_str(), 1);
    } else {
        ::unsetenv("LANGUAGE");
    }
    // A closed standard output stays closed for the web wizard, which
    // refuses it as the output as vorl does.
    std::cout.flush();
    if (host::standardOutputWasClosed()) ::close(STDOUT_FILENO);
    ::execv(helper.c_str(), argv.data());
    const int why = errno;
    if (host::standardOutputWasClosed()) host::guardStandardStreams();
    std::cerr << "vorl: cannot run the web wizard " << host::visibleText(helper) << ": " << std::strerror(why) << "\n";
    return kExitInternal;
}

}  // namespace vorl::app
