#include "line_reader.h"

#include <unistd.h>

#include <istream>
#include <ostream>

#if VORL_LINE_EDITING
#include <histedit.h>
#endif

namespace vorl::app {

namespace {

class StreamReader : public LineReader {
public:
    StreamReader(std::istream &in, std::ostream &out) : in_(in), out_(out) {}

    bool read(const std::string &prompt, std::string *line) override {
        out_ << prompt << std::flush;
        if (!std::getline(in_, *line)) {
            out_ << "\n";
            return false;
        }
        return true;
    }

private:
    std::istream &in_;
    std::ostream &out_;
};

#if VORL_LINE_EDITING
class LineEditor : public LineReader {
public:
    LineEditor(FILE *in, FILE *out) : editor_(el_init("vorl", in, out, stderr)), history_(history_init()) {
        if (!ok()) return;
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
    }
    ~LineEditor() override {
        if (editor_ != nullptr) el_end(editor_);
        if (history_ != nullptr) history_end(history_);
    }
    LineEditor(const LineEditor &) = delete;
    LineEditor &operator=(const LineEditor &) = delete;

    bool ok() const { return editor_ != nullptr && history_ != nullptr; }

    bool read(const std::string &prompt, std::string *line) override {
        prompt_ = prompt;
        int count = 0;
        const char *got = el_gets(editor_, &count);
        if (got == nullptr || count <= 0) return false;
        line->assign(got, static_cast<size_t>(count));
        while (!line->empty() && (line->back() == '\n' || line->back() == '\r')) line->pop_back();
        if (line->find_first_not_of(" \t") != std::string::npos) {
            HistEvent event{};
            history(history_, &event, H_ENTER, line->c_str());
        }
        return true;
    }

private:
    static char *prompt(EditLine *editor) {
        void *self = nullptr;
        el_get(editor, EL_CLIENTDATA, &self);
        return static_cast<LineEditor *>(self)->prompt_.data();
    }

    EditLine *editor_;
    History *history_;
    std::string prompt_;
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
#endif
    return nullptr;
}

}  // namespace vorl::app
