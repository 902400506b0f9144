#include "apps/vorl/line_reader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cwchar>
#include <iostream>
#include <istream>
#include <ostream>

#if VORL_LINE_EDITING
#include <histedit.h>
#endif

#include "hostlib/core/input_file.h"
#include "hostlib/core/stop_request.h"
#if VORL_TERMINAL_MODULE
#include "apps/vorl/terminal_module.h"
#endif

namespace vorl::app {

namespace {

// Waits until fd has something to read, or a signal came: false when a
// stop request (Ctrl-C, SIGTERM, SIGHUP) came; another signal (a resize)
// returns true for the caller to look at what changed.
bool inputOrStop(int fd) { return host::waitForInput(fd) != host::InputWait::stopped; }

class StreamReader : public LineReader {
public:
    StreamReader(std::istream &in, std::ostream &out) : in_(in), out_(out) {}

    ReadResult read(const std::string &prompt, std::string *line) override {
        out_ << prompt << std::flush;
        // Standard input with nothing buffered: wait so that a stop is heard.
        while (&in_ == &std::cin && in_.rdbuf()->in_avail() <= 0) {
            if (!inputOrStop(STDIN_FILENO)) {
                out_ << "\n";
                return ReadResult::ended;
            }
            pollfd ready{STDIN_FILENO, POLLIN, 0};
            if (::poll(&ready, 1, 0) != 0) break;
        }
        if (!std::getline(in_, *line)) {
            out_ << "\n";
            return ReadResult::ended;
        }
        return ReadResult::line;
    }

private:
    std::istream &in_;
    std::ostream &out_;
};

#if VORL_LINE_EDITING
volatile sig_atomic_t resized = 0;

void onResize(int) { resized = 1; }

class LineEditor : public LineReader {
public:
    LineEditor(FILE *in, FILE *out)
        : editor_(el_init("vorl", in, out, stderr)), history_(history_init()), fd_(fileno(in)) {
        if (!ok()) return;
        // Without SA_RESTART, so that a read waiting for a key returns.
        struct sigaction action {};
        action.sa_handler = onResize;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGWINCH, &action, &previous_);
        HistEvent event{};
        history(history_, &event, H_SETSIZE, 100);
        history(history_, &event, H_SETUNIQUE, 1);
        el_set(editor_, EL_CLIENTDATA, this);
        el_set(editor_, EL_PROMPT, &LineEditor::prompt);
        el_set(editor_, EL_EDITOR, "emacs");
        // The terminal is put back as it was on a signal, and a new size is
        // taken on SIGWINCH.
        el_set(editor_, EL_SIGNAL, 1);
        el_set(editor_, EL_HIST, history, history_);
        el_set(editor_, EL_GETCFN, &LineEditor::readChar);
    }
    ~LineEditor() override {
        if (ok()) ::sigaction(SIGWINCH, &previous_, nullptr);
        if (editor_ != nullptr) el_end(editor_);
        if (history_ != nullptr) history_end(history_);
    }
    LineEditor(const LineEditor &) = delete;
    LineEditor &operator=(const LineEditor &) = delete;

    bool ok() const { return editor_ != nullptr && history_ != nullptr; }

    ReadResult read(const std::string &prompt, std::string *line) override {
        prompt_ = prompt;
        resized = 0;
        if (!typed_.empty()) el_push(editor_, typed_.c_str());
        typed_.clear();
        int count = 0;
        const char *got = el_gets(editor_, &count);
        const bool wasResized = resized != 0;
        resized = 0;
        if (wasResized) el_resize(editor_);
        // A line ended before the new size was seen is still the answer.
        if (got == nullptr || count <= 0) return wasResized ? ReadResult::resized : ReadResult::ended;
        line->assign(got, static_cast<size_t>(count));
        while (!line->empty() && (line->back() == '\n' || line->back() == '\r')) line->pop_back();
        if (line->find_first_not_of(" \t") != std::string::npos) {
            HistEvent event{};
            history(history_, &event, H_ENTER, line->c_str());
        }
        return ReadResult::line;
    }

private:
    static char *prompt(EditLine *editor) { return of(editor).prompt_.data(); }

    static LineEditor &of(EditLine *editor) {
        void *self = nullptr;
        el_get(editor, EL_CLIENTDATA, &self);
        return *static_cast<LineEditor *>(self);
    }

    // One character from the terminal, as the built-in reader gives it, but
    // the read ends (-1) when the window is resized; the line typed so far
    // is kept to be typed again.
    static int readChar(EditLine *editor, wchar_t *out) {
        LineEditor &self = of(editor);
        std::mbstate_t state{};
        for (;;) {
            if (resized != 0) {
                const LineInfo *typed = el_line(editor);
                if (typed != nullptr && typed->lastchar > typed->buffer)
                    self.typed_.assign(typed->buffer, static_cast<size_t>(typed->lastchar - typed->buffer));
                return -1;
            }
            char byte = 0;
            // A stop request ends the question; the driver then stops between pages.
            if (!inputOrStop(self.fd_)) return -1;
            if (resized != 0) continue;
            pollfd ready{self.fd_, POLLIN, 0};
            if (::poll(&ready, 1, 0) <= 0) continue;  // a signal, not a key
            const ssize_t got = ::read(self.fd_, &byte, 1);
            if (got == 0) return 0;
            if (got < 0) {
                // A stop request (Ctrl-C, SIGTERM) ends the question; the
                // driver then stops between pages.
                if (errno == EINTR && host::stopRequested() == host::StopLevel::none) continue;
                return -1;
            }
            const size_t used = std::mbrtowc(out, &byte, 1, &state);
            if (used == static_cast<size_t>(-2)) continue;  // more bytes of the character to come
            if (used == static_cast<size_t>(-1)) {
                state = std::mbstate_t{};
                *out = L'\uFFFD';
            }
            return 1;
        }
    }

    EditLine *editor_;
    History *history_;
    int fd_;
    struct sigaction previous_ {};
    std::string prompt_;
    std::string typed_;
};
#endif

}  // namespace

std::unique_ptr<LineReader> openStreamReader(std::istream &in, std::ostream &out) {
    return std::make_unique<StreamReader>(in, out);
}

std::unique_ptr<LineReader> openLineEditor([[maybe_unused]] FILE *in, [[maybe_unused]] FILE *out) {
#if VORL_LINE_EDITING
    if (::isatty(fileno(in)) != 1 || ::isatty(fileno(out)) != 1) return nullptr;
    auto editor = std::make_unique<LineEditor>(in, out);
    if (editor->ok()) return editor;
#elif VORL_TERMINAL_MODULE
    // The program's copy: libedit comes with the module vorl-line-editor.so.
    return moduleLineEditor(in, out);
#endif
    return nullptr;
}

}  // namespace vorl::app
