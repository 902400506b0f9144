#include "apps/serve/serve_command.h"

#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <memory>
#include <thread>

#include "apps/vorl/bmp.h"
#include "apps/vorl/exit_codes.h"
#include "apps/serve/http_server.h"
#include "apps/serve/language_switch.h"
#include "apps/vorl/languages.h"
#include "hostlib/printer_output.h"
#include "hostlib/stand_in.h"
#include "apps/vorl/subcommands.h"
#include "apps/serve/tokens.h"
#include "apps/serve/web_app.h"
#include "apps/serve/wizard_worker.h"

extern char **environ;

// LeakSanitizer's default suppressions for every program that links the web
// wizard. libmicrohttpd brings in GnuTLS and with it p11-kit, whose
// constructor creates a locale when the program loads; with LOCPATH set,
// glibc keeps that locale's search path (built by __argz_add_sep) for good,
// which the sanitizer would report as a leak of the program.
extern "C" const char *__lsan_default_suppressions() { return "leak:__argz_add_sep\n"; }
// Quietly: a program's stderr is what its tests read.
extern "C" const char *__lsan_default_options() { return "print_suppressions=0"; }

namespace vorl::serve {

namespace {

using app::kExitCancelled;
using app::kExitFinished;
using app::kExitUsage;

struct ServeOptions {
    std::string listen = "127.0.0.1:" + std::to_string(kDefaultPort);
    std::optional<std::string> output;
    std::optional<std::string> queue;  // a CUPS queue (the same as -o cups:QUEUE)
    std::string capture = "vorl-capture.prn";
    bool open = false;

    // As vorl run reads -o, --queue and --capture.
    app::RunOptions run() const {
        app::RunOptions options;
        options.output = output;
        options.queue = queue;
        options.capture = capture;
        return options;
    }
    std::optional<std::string> queueName() const {
        if (queue) return queue;
        if (output && output->starts_with("cups:")) return output->substr(5);
        return std::nullopt;
    }
};

// Where the jobs go, said plainly: in full, and short for the bar on top of every page.
std::string describeOutput(const ServeOptions &options, bool full) {
    if (const std::optional<std::string> queue = options.queueName()) return "the CUPS queue " + *queue;
    if (!options.output) {
        return std::string("the virtual printer \u2014 nothing reaches a printer") +
               (full ? "; the last wizard's bytes are kept in " + options.capture : "");
    }
    struct stat info {};
    const bool exists = ::stat(options.output->c_str(), &info) == 0;
    if (exists && S_ISCHR(info.st_mode)) return "the printer at " + *options.output;
    if (exists && S_ISFIFO(info.st_mode)) {
        return "the pipe " + *options.output + (full ? " (whatever reads it gets the jobs)" : "");
    }
    return "the file " + *options.output +
           (full ? " \u2014 nothing is printed unless the file is sent to a printer" : "");
}

// The sample image at path, if it is one the browser can be sent.
std::optional<ImageRef> imageAt(const std::string &path, int32_t slot) {
    const std::optional<app::Image> image = app::readBmp(path, nullptr);
    if (!image) return std::nullopt;
    return ImageRef{slot, image->width, image->height};
}

pid_t openBrowser(const std::string &url) {
    pid_t pid = -1;
    const char *argv[] = {"xdg-open", url.c_str(), nullptr};
    if (::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char *const *>(argv), environ) != 0) {
        std::cerr << "vorl serve: cannot run xdg-open; open the address above yourself\n";
        return -1;
    }
    return pid;
}

int serve(const app::GlobalOptions &global, const ServeOptions &options) {
    host::Error error;
    const std::optional<ListenAddress> listen = parseListenAddress(options.listen, &error);
    if (!listen) {
        std::cerr << "vorl: " << error.message << "\n";
        return kExitUsage;
    }
    if (options.output && *options.output == "-") {
        std::cerr << "vorl: serve -o -: standard output carries the address to open; give a device or a file\n";
        return kExitUsage;
    }
    std::unique_ptr<host::Plugin> plugin;
    std::unique_ptr<host::Session> session;
    int32_t language = 0;
    host::Resources resources;
    if (const int failed = app::startSession(global, &plugin, &session, &language, &resources); failed != kExitFinished)
        return failed;
    // A queue that does not exist or is stopped, or no scheduler: said now,
    // before anyone opens a page (the queue output checks when it opens and
    // starts a job only at the first byte).
    if (options.queueName()) {
        if (!app::openRunOutput(options.run(), options.capture, "vorl serve", &error)) {
            std::cerr << "vorl: " << error.message << "\n";
            return app::exitCodeFor(error.kind);
        }
    }

    const std::optional<std::string> token = randomToken(&error);
    if (!token) {
        std::cerr << "vorl: " << error.message << "\n";
        return kExitUsage;
    }
    AppConfig config;
    config.listen = *listen;
    config.token = *token;
    config.chrome.output = outputPlace(options.output, options.queueName(), options.capture);
    config.images = {{4, resources.sampleGood}, {1, resources.sampleClean}};

    WorkerSetup setup;
    setup.session = session.get();
    // Stand-in or empty sheet data.
    const bool standIn = host::hasStandInSheets(resources);
    if (standIn && (options.output || options.queue)) {
        struct stat info {};
        const bool device =
            options.queueName().has_value() || (::stat(options.output->c_str(), &info) == 0 && S_ISCHR(info.st_mode));
        setup.standIn = device ? StandInGuard::block : StandInGuard::warn;
        setup.standInNotice =
            device ? "This print would send the shipped stand-in sheet data, which aligns nothing: read off a "
                     "printout of it, the values would store wrong settings in the printer. Skip it or cancel; to "
                     "align, start vorl serve with the printer's own data (--sheet-black FILE, --sheet-color FILE)."
                   : "This print sends the shipped stand-in sheet data to the file: do not send the file to a "
                     "printer (it aligns nothing). Give the printer's own data with --sheet-black FILE and "
                     "--sheet-color FILE.";
    }
    setup.images = [images = config.images](const char *path) -> std::optional<ImageRef> {
        for (const auto &[slot, file] : images) {
            if (file == path) return imageAt(file, slot);
        }
        return std::nullopt;
    };
    setup.openOutput = [&options](const CommandHandler &command,
                                  host::Error *failure) -> std::unique_ptr<host::PrinterOutput> {
        return app::openRunOutput(options.run(), options.capture,
                                  "vorl serve: " + std::string(host::Session::slug(command.id)), failure);
    };

    // SIGINT and SIGTERM are taken by this thread alone (sigtimedwait); the
    // server's and the worker's threads inherit the blocked mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    RunState state;
    // The start page may switch the language between wizards: the worker restarts the session (language_switch.h).
    state.setLanguage(language, commandEntries(*session), languageSwitch(*session, language));
    HttpServer server;
    // The app needs the bound port, known once the server runs: until then
    // every request is answered 503.
    std::atomic<WebApp *> app{nullptr};
    std::unique_ptr<WebApp> owned;
    if (!server.start(
            *listen, ServerLimits{}, kSessionCookie,
            [&app](const Request &request) {
                WebApp *current = app.load();
                return current != nullptr ? current->handle(request) : Response::empty(503);
            },
            &error)) {
        std::cerr << "vorl: " << error.message << "\n";
        return app::exitCodeFor(error.kind);
    }
    config.port = server.port();
    const std::string url = "http://" + listen->authority(server.port()) + "/?token=" + *token;
    owned = std::make_unique<WebApp>(std::move(config), state);
    app.store(owned.get());

    std::cout << "vorl serve: open " << url << "\n";
    std::cout << "output: " << describeOutput(options, true) << "\n" << std::flush;
    if (!listen->loopback()) {
        std::cerr << "vorl serve: warning: listening on " << listen->authority(server.port())
                  << ": anyone who can reach this address and has the token can print\n";
    }
    const pid_t browser = options.open ? openBrowser(url) : -1;

    std::atomic<bool> workerDone{false};
    std::thread worker([&] {
        runWorker(setup, state);
        workerDone = true;
    });
    int received = 0;
    while (!workerDone) {
        const timespec wait{0, 200 * 1000 * 1000};
        const int signal = sigtimedwait(&signals, nullptr, &wait);
        if (signal <= 0) continue;
        if (++received == 1) {
            const Snapshot now = state.snapshot();
            if (now.progress.sending) {
                std::cerr << "vorl serve: finishing the job being sent (" << progressText(now.progress)
                          << "); press Ctrl-C again to stop at once\n";
            }
            state.shutDown();
        } else {
            const Snapshot now = state.snapshot();
            std::cerr << "vorl serve: stopped at once; " << now.progress.sent << " bytes of the job had been sent"
                      << (now.progress.sending ? "; the printer may need to be switched off and on" : "") << "\n";
            std::_Exit(kExitCancelled);
        }
    }
    worker.join();
    server.stop();
    if (browser > 0) ::waitpid(browser, nullptr, WNOHANG);
    std::cerr << "vorl serve: stopped\n";
    return kExitFinished;
}

}  // namespace

void addCommand(CLI::App &app, const app::GlobalOptions &global, int &exitCode) {
    auto options = std::make_shared<ServeOptions>();
    CLI::App *command = app.add_subcommand(
        "serve", "Run the wizards in a web browser: prints the address to open (with its access token)");
    command->add_option(
        "--listen", options->listen,
        "ADDRESS:PORT to listen on (default 127.0.0.1:" + std::to_string(kDefaultPort) + "; port 0 picks a free one)");
    command->add_option("-o,--output", options->output,
                        "Printer: a device such as /dev/usb/lp0, a file or cups:QUEUE (default: the virtual printer)");
    command->add_option("--queue", options->queue, "A CUPS queue as the printer (the same as -o cups:QUEUE)");
    command->add_option("--capture", options->capture, "Virtual printer capture file")->capture_default_str();
    command->add_flag("--open", options->open, "Open the address with xdg-open");
    command->callback([&global, &exitCode, options] { exitCode = serve(global, *options); });
}

}  // namespace vorl::serve
