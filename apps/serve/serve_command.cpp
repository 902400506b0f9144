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
#include <vector>

#include "apps/serve/browser_handoff.h"
#include "apps/serve/language_switch.h"
#include "hostlib/session/bmp.h"
#include "hostlib/outputs/printer_output.h"
#include "hostlib/run/job_runner.h"
#include "hostlib/core/stop_request.h"
#include "hostlib/text/i18n.h"
#include "hostlib/text/visible_text.h"

#include "apps/serve/http_server.h"
#include "apps/serve/pages.h"
#include "apps/serve/tokens.h"
#include "apps/serve/web_app.h"
#include "apps/serve/run_words.h"
#include "apps/serve/printer_finder.h"
#include "apps/serve/status_cache.h"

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

// The sample image at path, if it is one the browser can be sent.
std::optional<ImageRef> imageAt(const std::string &path, int32_t slot) {
    const std::optional<host::Image> image = host::readBmp(path, nullptr);
    if (!image) return std::nullopt;
    return ImageRef{slot, image->width, image->height};
}

// The browser opened through a private page that holds the address: the
// token never appears on xdg-open's command line. The page is removed when
// the server stops.
struct OpenedBrowser {
    pid_t pid = -1;
    std::optional<BrowserHandoff> handoff;
};

OpenedBrowser openBrowser(const std::string &url) {
    OpenedBrowser opened;
    host::Error error;
    opened.handoff = BrowserHandoff::create(url, &error);
    if (!opened.handoff) {
        std::cerr << "vorl serve: " << host::visibleText(error.message) << "; open the address above yourself\n";
        return opened;
    }
    const std::string file = opened.handoff->fileUrl();
    const char *argv[] = {"xdg-open", file.c_str(), nullptr};
    if (::posix_spawnp(&opened.pid, "xdg-open", nullptr, nullptr, const_cast<char *const *>(argv), environ) != 0) {
        std::cerr << "vorl serve: cannot run xdg-open; open the address above yourself\n";
        opened.pid = -1;
    }
    return opened;
}

}  // namespace

bool serve(const ServeSettings &settings, host::HostSession &host, host::Error *error) {
    const std::optional<ListenAddress> listen = parseListenAddress(settings.listen, error);
    if (!listen) return false;
    if (settings.target.kind->writesStandardOutput(settings.target)) {
        return host::fail(error, host::ErrorKind::usage,
                          "serve -o -: standard output carries the address to open; give a device or a file");
    }
    // No output that is one of the resources; a queue that does not exist or
    // is stopped, or no scheduler: said now, before anyone opens a page (the
    // queue output checks when it opens and starts a job only at the first
    // byte).
    if (!host::checkTargetNotResource(settings.target, host.resources, error) ||
        !host::checkTargetNotOwnFile(settings.target, host::ownFiles(*host.session), error)) {
        return false;
    }
    if (settings.target.kind->openIsCheck()) {
        host::OpenSettings probe;
        probe.title = "vorl serve";
        if (std::unique_ptr<host::PrinterOutput> queue = host::openTarget(settings.target, probe, error); !queue) {
            return false;
        }
    }

    const std::optional<std::string> token = randomToken(error);
    if (!token) return false;
    host::Session &session = *host.session;
    AppConfig config;
    config.listen = *listen;
    config.token = *token;
    config.chrome.output = settings.target;
    config.images = {{4, host.resources.sampleGood}, {1, host.resources.sampleClean}};

    host::ThreadedSetup setup;
    setup.session = &session;
    setup.target = settings.target;
    setup.titlePrefix = "vorl serve: ";
    setup.settings.stopHint = host::StopHint::none;
    setup.settings.historyHost = "serve";
    // The person at the browser is asked before a job the printer's status
    // speaks against ("Send anyway?"), unless told to ignore it.
    setup.settings.status.rule = settings.ignoreStatus ? host::StatusRule::warn : host::StatusRule::ask;
    // The output's notices (waiting for a reader, a stalled printer) go to the
    // terminal that started the server too, as they happen.
    setup.settings.notices = [](std::string_view line) {
        std::cerr << "vorl serve: " << host::visibleText(std::string(line)) << "\n" << std::flush;
    };
    // Each run is worded for the output it opens: the one given here, or a
    // printer chosen on the start page since.
    setup.dress = [&session, images = config.images](const host::OutputTarget &target) {
        return runDressing(session, target, [images](const char *path) -> std::optional<ImageRef> {
            for (const auto &[slot, file] : images) {
                if (file == path) return imageAt(file, slot);
            }
            return std::nullopt;
        });
    };

    // SIGINT, SIGTERM and SIGHUP are stop requests (stop_request.h): the
    // worker hears them at its next page and in every wait of the output.
    host::installStopSignals();

    RunState state(_("The server was stopped; nothing more was sent."));
    // The start page may switch the language between wizards: the worker
    // restarts the session (language_switch.h).
    state.setLanguage(host.language, commandEntries(session), languageSwitch(session, host.language));
    // The printer's status for the start page, read on a thread of its own.
    StatusCache status(settings.target, &state);
    config.status = &status;
    // The printers on the network it may use instead, looked for on a thread of their own.
    PrinterFinder printers(networkBrowse(), &state);
    config.printers = &printers;
    // Whoever chose another output, the terminal says so.
    config.chosen = [](const host::OutputTarget &target) {
        std::cerr << "vorl serve: output: " << host::visibleText(host::describeTarget(target)) << "\n" << std::flush;
    };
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
            [&app](const std::string &cookie) {
                WebApp *current = app.load();
                return current != nullptr && current->knowsSession(cookie);
            },
            error)) {
        return false;
    }
    config.port = server.port();
    // One line for each address a browser can open (on a wildcard address
    // this machine's own, loopback first); --open takes the first.
    std::vector<std::string> urls;
    for (const ListenAddress &usable : usableAddresses(*listen)) {
        urls.push_back("http://" + usable.authority(server.port()) + "/?token=" + *token);
    }
    const std::string &url = urls.front();
    owned = std::make_unique<WebApp>(std::move(config), state);
    app.store(owned.get());

    for (const std::string &each : urls) std::cout << "vorl serve: open " << each << "\n";
    // The path as text: a name with escapes in it is no command to the terminal.
    std::cout << "output: " << host::visibleText(host::describeTarget(settings.target)) << "\n" << std::flush;
    if (!listen->loopback()) {
        std::cerr << "vorl serve: warning: listening on " << listen->authority(server.port())
                  << ": anyone who can reach this address and has the token can print\n";
    }
    const OpenedBrowser browser = settings.open ? openBrowser(url) : OpenedBrowser{};

    std::atomic<bool> workerDone{false};
    std::thread worker([&] {
        host::runThreadedWizards(setup, state);
        workerDone = true;
    });
    host::StopLevel heard = host::StopLevel::none;
    // The job as last seen under way: a stop at once ends it before the
    // next look, and then says what it had sent.
    JobProgress job;
    Phase phase = Phase::idle;
    while (!workerDone) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // One look at the job serves the record and the notice below.
        const Snapshot snapshot = state.snapshot();
        const JobProgress &now = snapshot.progress;
        // A wizard ended: its jobs may have changed the levels.
        if (snapshot.phase == Phase::idle && phase != Phase::idle) status.refresh();
        phase = snapshot.phase;
        if (now.sending) job = now;
        const host::StopLevel level = host::stopRequested();
        if (level == heard) continue;
        heard = level;
        if (level == host::StopLevel::afterJob) {
            if (now.sending) {
                std::cerr << "vorl serve: finishing the job being sent (" << progressText(now)
                          << "); press Ctrl-C again to stop at once\n";
            }
            state.shutDown();
        } else if (level == host::StopLevel::now) {
            std::cerr << "vorl serve: stopped at once; " << job.sent << " bytes of the job had been sent"
                      << (job.sending ? "; the printer may need to be switched off and on" : "") << "\n";
            state.shutDown();
        }
    }
    worker.join();
    server.stop();
    if (browser.pid > 0) ::waitpid(browser.pid, nullptr, WNOHANG);
    std::cerr << "vorl serve: stopped\n";
    if (heard == host::StopLevel::now) {
        return host::fail(error, host::ErrorKind::cancelled, "stopped at once");
    }
    return true;
}

}  // namespace vorl::serve
