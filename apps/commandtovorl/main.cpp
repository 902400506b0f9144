// commandtovorl JOB USER TITLE COPIES OPTIONS [FILE]: the command file in
// FILE or on standard input, the printer stream on standard output.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "apps/commandtovorl/filter.h"
#include "apps/commandtovorl/message_drain.h"
#include "hostlib/core/error.h"
#include "hostlib/text/i18n.h"
#include "hostlib/text/languages.h"
#include "hostlib/core/input_file.h"
#include "hostlib/outputs/output_target.h"
#include "hostlib/core/stop_request.h"

namespace {

// A command file holds at most 64 commands of at most 1,024 bytes and its
// comments: anything near a mebibyte is no command file.
constexpr uint64_t kMaxFileBytes = 1 << 20;

int run(int argc, char **argv) {
    // The job's language, as the scheduler passes it in LANG (from
    // job-natural-language): the filter's messages follow it.
    vorl::cups::FilterSetup setup = vorl::cups::filterSetup();
    const int32_t column = vorl::host::languageFromLocale(vorl::host::messageLocale());
    if (column != 0) {
        vorl::host::startTranslations(vorl::host::messageLanguage(column), setup.localeDir);
        setup.translated = true;
    }
    if (argc != 6 && argc != 7) {
        std::cerr << "ERROR: " << _("usage: commandtovorl job-id user title copies options [file]") << "\n";
        return vorl::cups::kFilterFailed;
    }
    // From here SIGTERM (a cancelled job) and SIGINT are stop requests: the
    // job being sent is finished and nothing after it is sent.
    vorl::host::installStopSignals();
    const std::string path = argc == 7 ? std::string(argv[6]) : std::string("-");
    std::vector<uint8_t> bytes;
    vorl::host::Error error;
    if (!vorl::host::readInputFile(path, kMaxFileBytes, &bytes, &error)) {
        if (error.kind == vorl::host::ErrorKind::cancelled) {
            // CUPS cancels a job with SIGTERM, also one whose file is still coming.
            const std::string text = _("the job was stopped while its command file was read; no command was sent");
            std::cerr << "ERROR: " << text << "\n";
            return vorl::cups::endFailedJob(std::cerr, "stopped while the command file was read, no command sent",
                                            setup.translated ? text : std::string());
        }
        const std::string text =
            argc == 7 ? vorl::host::format(_("the command file %1$s: %2$s"), {path, error.message})
                      : vorl::host::format(_("the command file on standard input: %1$s"), {error.message});
        std::cerr << "ERROR: " << text << "\n";
        return vorl::cups::endFailedJob(std::cerr, "the command file could not be read, no command sent",
                                        setup.translated ? text : std::string());
    }
    // Messages name the line, not the scheduler's spool file.
    const std::string text(bytes.begin(), bytes.end());
    return vorl::cups::runCommandFile(text, _("command file"), setup, std::cerr);
}

}  // namespace

int main(int argc, char **argv) {
    // A backend that goes away must give EPIPE and an ERROR: line.
    std::signal(SIGPIPE, SIG_IGN);
    // Before anything is opened: a closed stdout must not become a file.
    vorl::host::guardStandardStreams();
    int status = vorl::cups::kFilterFailed;
    try {
        status = run(argc, argv);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "ERROR: commandtovorl: %s\n", error.what());
    }
    // The printer stream ends here (the backend sees its end now), and the
    // last message is read before the scheduler sees the exit status.
    std::cout.flush();
    ::close(STDOUT_FILENO);
    vorl::cups::waitForMessagesRead();
    return status;
}
