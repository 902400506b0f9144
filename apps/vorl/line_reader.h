// Reading a person's answers at the prompt: from a stream, or on a terminal
// with line editing and a history of the answers given (libedit), so that
// arrow keys move in the line and up brings back an earlier answer.
#pragma once

#include <cstdio>
#include <iosfwd>
#include <memory>
#include <string>

namespace vorl::app {

class LineReader {
public:
    virtual ~LineReader() = default;
    // Shows the prompt and reads one line without its line feed; false when
    // the input ended.
    virtual bool read(const std::string &prompt, std::string *line) = 0;
};

// Prompts on out, lines from in.
std::unique_ptr<LineReader> openStreamReader(std::istream &in, std::ostream &out);

// Line editing on the terminal of in and out; null when the program was
// built without it (VORL_LINE_EDITING off) or either is not a terminal.
std::unique_ptr<LineReader> openLineEditor(FILE *in, FILE *out);

}  // namespace vorl::app
