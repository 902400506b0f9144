// Drawing pages as text: messages wrapped to the terminal's current width
// (UTF-8 aware, so CJK text breaks between characters), sample pictures as
// Unicode half blocks in the colours the terminal has, radio buttons,
// pickers and buttons. Every text that came from the plug-in or a file is
// shown as visible text: the only control bytes on the way out are the
// line feeds and colour sequences of the layout itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hostlib/session/bmp.h"
#include "hostlib/core/error.h"
#include "vorl.h"

namespace vorl::app {

enum class ImageMode { automatic, always, never };

// The colours a picture is drawn in.
enum class ColourDepth { none, basic8, basic16, indexed256, truecolor };

struct TerminalInfo {
    bool isTerminal = false;
    int width = 80;  // columns to lay out for
    int height = 0;  // rows the page should fit in; 0 when there is no limit
    ColourDepth colours = ColourDepth::none;
    bool images = false;  // pictures are drawn (else their paths are named)
};

// The colours the terminal of type term can show: COLORTERM truecolor or
// 24bit, else the terminfo entry's colour count.
ColourDepth colourDepth(const char *term, const char *colorTerm);

// What the given descriptor can show now: a terminal's size from the kernel
// (else COLUMNS, else 80 columns and no height limit); pictures in auto mode
// on a UTF-8 terminal with colours and NO_COLOR unset, always (in 256 colours when nothing
// better is known) or never.
TerminalInfo probeTerminal(int fd, ImageMode mode);

// Columns a UTF-8 text takes: wide East Asian characters count 2.
size_t displayWidth(std::string_view text);

// Breaks text into lines of at most width columns, at spaces where there
// are any; line feeds in the text are kept. Every line ends in "\n".
std::string wrap(std::string_view text, int width, std::string_view indent = "");

// Text as a person reads it where fd goes: lead and text wrapped at spaces
// to the width of the terminal fd is, the lines after the first indented
// under the text; lead and text as they are when fd is no terminal (a log
// or a script keeps each line whole). Line feeds in text are kept. Ends in
// "\n" (one, also when text ends in one).
std::string terminalText(std::string_view lead, std::string_view text, int fd);
// A notice of the program as a person reads it: "vorl: " and line, as
// terminalText lays it out.
std::string noticeText(std::string_view line, int fd);
// A run's notices (host::NoticeSink): noticeText on stderr, best effort, as
// the send goes on.
void writeNotice(std::string_view line);
// Items joined on lines of at most width columns after the heading, broken
// between items and never inside one; continuation lines are indented.
std::string wrapItems(std::string_view heading, const std::vector<std::string> &items, int width);

// The image as rows of "▀" cells (two pixels each), columns wide, in the
// given colours; each row ends by resetting the colours.
std::vector<std::string> drawImage(const host::Image &image, int columns, ColourDepth colours);

// One page: title, pictures (where the page text looks for them: above it),
// message, radio buttons, pickers with their current values and buttons,
// current ones marked. On a terminal with a height, the pictures are scaled
// so that the page and promptLines lines of questions fit.
std::string renderPage(const CommandHandler &command, const Parameter &page, int step, const TerminalInfo &terminal,
                       int promptLines = 1);

}  // namespace vorl::app
