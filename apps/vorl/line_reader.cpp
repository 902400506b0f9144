#include "apps/vorl/line_reader.h"

#include <poll.h>
#include <unistd.h>

#include <langinfo.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <cwchar>
#include <iostream>
#include <istream>
#include <ostream>

#if VORL_LINE_EDITING
#include <histedit.h>
#endif

#include "hostlib/core/input_file.h"
#include "apps/vorl/locale_text.h"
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
        std::string typed;
        if (!std::getline(in_, typed)) {
            out_ << "\n";
            return ReadResult::ended;
        }
        *line = fromTerminal(typed);
        return ReadResult::line;
    }

private:
    std::istream &in_;
    std::ostream &out_;
};

#if VORL_LINE_EDITING
volatile sig_atomic_t resized = 0;

void onResize(int) { resized = 1; }

// The terminal's bytes for what libedit writes in its own character set: a
// stdio stream over the terminal's descriptor that converts on the way.
class TerminalWriter {
public:
    TerminalWriter(int fd, const std::string &charset, const std::string &editorCharset)
        : fd_(fd), converter_(charset, editorCharset) {
        cookie_io_functions_t functions{};
        functions.write = &TerminalWriter::write;
        file_ = ::fopencookie(this, "w", functions);
    }
    ~TerminalWriter() {
        if (file_ != nullptr) std::fclose(file_);
    }
    TerminalWriter(const TerminalWriter &) = delete;
    TerminalWriter &operator=(const TerminalWriter &) = delete;

    FILE *file() const { return file_; }

private:
    static ssize_t write(void *cookie, const char *data, size_t size) {
        auto &self = *static_cast<TerminalWriter *>(cookie);
        std::string out;
        self.converter_.convert(std::string_view(data, size), false, &out);
        for (size_t at = 0; at < out.size();) {
            const ssize_t wrote = ::write(self.fd_, out.data() + at, out.size() - at);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) return -1;
            at += static_cast<size_t>(wrote);
        }
        return static_cast<ssize_t>(size);
    }

    int fd_;
    TextConverter converter_;
    FILE *file_ = nullptr;
};

// libedit reads and writes in the character set of LC_CTYPE, and a prompt
// it cannot decode there (UTF-8 in the C locale, where a locale named by
// the environment is not installed) is a null it then reads through. So it
// works in the program's locale when that speaks the terminal's character
// set, else in C.UTF-8 (utf8Ctype, where the C library has it): prompts,
// keys and the line typed are converted between its set and the
// terminal's, and what it writes reaches the terminal converted.
class LineEditor : public LineReader {
public:
    LineEditor(FILE *in, FILE *out, const std::string &charset)
        : locale_(vorl::app::sameCharset(nl_langinfo(CODESET), charset) ? nullptr : utf8Ctype()),
          charset_(charset),
          fd_(fileno(in)) {
        const ThreadLocale editing(locale_);
        editorCharset_ = nl_langinfo(CODESET);
        editor_ = el_init("vorl", in, out, stderr);
        history_ = history_init();
        if (!ok()) return;
        // Set after el_init, which looks for a terminal at out's descriptor.
        if (!sameCharset()) {
            writer_ = std::make_unique<TerminalWriter>(fileno(out), charset_, editorCharset_);
            if (writer_->file() != nullptr) el_set(editor_, EL_SETFP, 1, writer_->file());
        }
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
        const ThreadLocale editing(locale_);
        if (ok()) ::sigaction(SIGWINCH, &previous_, nullptr);
        if (editor_ != nullptr) el_end(editor_);
        if (history_ != nullptr) history_end(history_);
    }
    LineEditor(const LineEditor &) = delete;
    LineEditor &operator=(const LineEditor &) = delete;

    bool ok() const { return editor_ != nullptr && history_ != nullptr; }

    ReadResult read(const std::string &prompt, std::string *line) override {
        // The prompt as the terminal will show it (a character its set lacks
        // is the transliteration shown, as on the page), so that libedit
        // counts the columns shown.
        prompt_ = fromTerminal(toTerminal(prompt, charset_), charset_);
        if (!isUtf8(editorCharset_)) prompt_ = convertText(prompt_, editorCharset_, "UTF-8");
        const ThreadLocale editing(locale_);
        resized = 0;
        if (!typed_.empty()) el_push(editor_, typed_.c_str());
        typed_.clear();
        keys_.clear();
        int count = 0;
        const char *got = el_gets(editor_, &count);
        const bool wasResized = resized != 0;
        resized = 0;
        if (wasResized) el_resize(editor_);
        // A line ended before the new size was seen is still the answer.
        if (got == nullptr || count <= 0) return wasResized ? ReadResult::resized : ReadResult::ended;
        std::string typed(got, static_cast<size_t>(count));
        while (!typed.empty() && (typed.back() == '\n' || typed.back() == '\r')) typed.pop_back();
        if (typed.find_first_not_of(" \t") != std::string::npos) {
            HistEvent event{};
            history(history_, &event, H_ENTER, typed.c_str());
        }
        *line = convertText(typed, "UTF-8", editorCharset_);
        return ReadResult::line;
    }

private:
    static std::string convertText(const std::string &text, const std::string &to, const std::string &from) {
        TextConverter converter(to, from);
        std::string out;
        converter.convert(text, true, &out);
        return out;
    }

    bool sameCharset() const { return vorl::app::sameCharset(charset_, editorCharset_); }

    static char *prompt(EditLine *editor) { return of(editor).prompt_.data(); }

    static LineEditor &of(EditLine *editor) {
        void *self = nullptr;
        el_get(editor, EL_CLIENTDATA, &self);
        return *static_cast<LineEditor *>(self);
    }

    // Takes a byte of a key: true with *out set when it completes a
    // character (in libedit's set; "?" for bytes that make none).
    bool decodeKey(char byte, wchar_t *out) {
        if (sameCharset()) {
            keys_ += byte;
        } else {
            if (!keyConverter_) keyConverter_ = std::make_unique<TextConverter>(editorCharset_, charset_);
            keyConverter_->convert(std::string_view(&byte, 1), false, &keys_);
        }
        return decodeKeyPending(out);
    }

    // One character from the terminal, as the built-in reader gives it, but
    // the read ends (-1) when the window is resized; the line typed so far
    // is kept to be typed again.
    static int readChar(EditLine *editor, wchar_t *out) {
        LineEditor &self = of(editor);
        for (;;) {
            // A character already decoded (a set that gives two at once).
            if (self.decodeKeyPending(out)) return 1;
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
            if (self.decodeKey(byte, out)) return 1;
        }
    }

    // The next whole character of those decoded already, if there is one.
    bool decodeKeyPending(wchar_t *out) {
        if (keys_.empty()) return false;
        std::mbstate_t state{};
        const size_t used = std::mbrtowc(out, keys_.data(), keys_.size(), &state);
        if (used == static_cast<size_t>(-2)) return false;
        if (used == static_cast<size_t>(-1) || used == 0) {
            keys_.clear();
            *out = L'?';
            return true;
        }
        keys_.erase(0, used);
        return true;
    }

    locale_t locale_;
    std::string charset_;        // the terminal's
    std::string editorCharset_;  // libedit's
    EditLine *editor_ = nullptr;
    History *history_ = nullptr;
    int fd_;
    std::unique_ptr<TerminalWriter> writer_;
    std::unique_ptr<TextConverter> keyConverter_;
    std::string keys_;  // bytes of keys in libedit's set, not yet a character
    struct sigaction previous_ {};
    std::string prompt_;
    std::string typed_;
};
#endif

}  // namespace

std::unique_ptr<LineReader> openStreamReader(std::istream &in, std::ostream &out) {
    return std::make_unique<StreamReader>(in, out);
}

std::unique_ptr<LineReader> openLineEditor(FILE *in, FILE *out) {
    return openLineEditor(in, out, terminalCharsetInUse());
}

std::unique_ptr<LineReader> openLineEditor([[maybe_unused]] FILE *in, [[maybe_unused]] FILE *out,
                                           [[maybe_unused]] const std::string &charset) {
#if VORL_LINE_EDITING
    if (::isatty(fileno(in)) != 1 || ::isatty(fileno(out)) != 1) return nullptr;
    auto editor = std::make_unique<LineEditor>(in, out, charset);
    if (editor->ok()) return editor;
#elif VORL_TERMINAL_MODULE
    // The program's copy: libedit comes with the module vorl-line-editor.so.
    return moduleLineEditor(in, out, charset);
#endif
    return nullptr;
}

}  // namespace vorl::app
