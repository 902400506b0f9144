// Reading a person's answers at the prompt: from a stream, or on a terminal
// with line editing and a history of the answers given (libedit), so that
// arrow keys move in the line and up brings back an earlier answer.
#pragma once

#include <cstdio>
#include <iosfwd>
#include <memory>
#include <string>

namespace vorl::app {

enum class ReadResult {
    line,     // *line holds what was typed, without its line feed
    ended,    // the input ended (Ctrl-D) or failed
    resized,  // the window changed size: show the page again, then ask again
};

class LineReader {
public:
    virtual ~LineReader() = default;
    // Shows the prompt and reads one line.
    virtual ReadResult read(const std::string &prompt, std::string *line) = 0;
};

// Prompts on out, lines from in; what was typed is converted from the
// terminal's character set (terminalCharsetInUse) to UTF-8.
std::unique_ptr<LineReader> openStreamReader(std::istream &in, std::ostream &out);

// Line editing on the terminal of in and out; null when the program was
// built without it (VORL_LINE_EDITING off) or either is not a terminal.
// A new window size (SIGWINCH) while it waits ends the read with
// ReadResult::resized; what was typed so far is typed again for the next.
// Prompts are UTF-8 and lines come back in UTF-8, the terminal showing and
// typing its character set (terminalCharsetInUse, or charset) whatever
// locale the program runs in.
std::unique_ptr<LineReader> openLineEditor(FILE *in, FILE *out);
std::unique_ptr<LineReader> openLineEditor(FILE *in, FILE *out, const std::string &charset);

}  // namespace vorl::app
