// Drawing pages as text: messages wrapped to the terminal width (UTF-8
// aware, so CJK text breaks between characters), sample images as Unicode
// half blocks in 24-bit colour, radio buttons, pickers and buttons.
#pragma once

#include <string>
#include <string_view>

#include "error.h"
#include "vorl.h"

namespace vorl::app {

struct TerminalInfo {
    bool isTerminal = false;
    int width = 80;       // columns to wrap to
    bool images = false;  // half blocks with 24-bit colour can be drawn
};

// What the given descriptor can show: a terminal's width from the kernel,
// else COLUMNS, else 80; images only on a UTF-8 terminal that announces
// 24-bit colour (COLORTERM truecolor or 24bit) and NO_COLOR is not set.
TerminalInfo probeTerminal(int fd);

// Columns a UTF-8 text takes: wide East Asian characters count 2.
size_t displayWidth(std::string_view text);

// Breaks text into lines of at most width columns, at spaces where there
// are any; line feeds in the text are kept. Every line ends in "\n".
std::string wrap(std::string_view text, int width, std::string_view indent = "");

// The image at path as rows of "▀" cells (two pixels each), scaled down to
// at most maxColumns; empty with *error when it cannot be read.
std::string drawImage(const std::string &path, int maxColumns, host::Error *error);

// One page: title, message, images (drawn or by path), radio buttons,
// pickers with their current values and the buttons, current ones marked.
std::string renderPage(const CommandHandler &command, const Parameter &page, int step, const TerminalInfo &terminal);

}  // namespace vorl::app
