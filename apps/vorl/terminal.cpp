#include "terminal.h"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "bmp.h"
#include "i18n.h"

namespace vorl::app {

namespace {

struct Range {
    char32_t first;
    char32_t last;
};

// East Asian wide and fullwidth blocks: two columns each.
constexpr Range kWide[] = {
    {0x1100, 0x115F}, {0x2E80, 0x303E}, {0x3041, 0x33FF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xA000, 0xA4CF},
    {0xAC00, 0xD7A3}, {0xF900, 0xFAFF}, {0xFE30, 0xFE4F}, {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6}, {0x20000, 0x3FFFD},
};

// One UTF-8 character at text[at]: its code point and byte length (a stray
// byte counts as one character of its own).
char32_t decodeUtf8(std::string_view text, size_t at, size_t *length) {
    const auto byte = static_cast<unsigned char>(text[at]);
    const size_t need = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 1;
    if (need == 1 || at + need > text.size()) {
        *length = 1;
        return byte;
    }
    char32_t point = byte & (0x7F >> need);
    for (size_t i = 1; i < need; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) {
            *length = 1;
            return byte;
        }
        point = point << 6 | (next & 0x3F);
    }
    *length = need;
    return point;
}

int charWidth(char32_t point) {
    if (point >= 0x0300 && point <= 0x036F) return 0;  // combining accents
    for (const Range &range : kWide) {
        if (point >= range.first && point <= range.last) return 2;
    }
    return 1;
}

bool isWide(char32_t point) { return charWidth(point) == 2; }

// Characters a line must not start with, and ones it must not end with
// (closing and opening punctuation, Western and CJK).
constexpr char32_t kNoBreakBefore[] = {')',    ']',    '}',    ',',    '.',    ';',    ':',    '!',    '?',
                                       0x3001, 0x3002, 0xFF0C, 0xFF0E, 0xFF09, 0x300D, 0x300F, 0x3011, 0x3009,
                                       0x300B, 0xFF1F, 0xFF01, 0xFF1A, 0xFF1B, 0x30FC, 0x201D, 0x2019};
constexpr char32_t kNoBreakAfter[] = {'(',    '[',    '{',    0x300C, 0x300E, 0xFF08,
                                      0x3010, 0x3008, 0x300A, 0x201C, 0x2018, 0x201E};

template <size_t N>
bool listed(const char32_t (&list)[N], char32_t point) {
    return std::find(std::begin(list), std::end(list), point) != std::end(list);
}

struct Unit {
    std::string text;
    size_t width = 0;
    bool space = false;
    char32_t first = 0;
    char32_t last = 0;
};

// The pieces a line may break between: runs of narrow non-space characters,
// single wide characters (CJK breaks anywhere) and spaces; punctuation stays
// with the character it belongs to.
std::vector<Unit> units(std::string_view text) {
    std::vector<Unit> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t length = 0;
        const char32_t point = decodeUtf8(text, at, &length);
        Unit unit{std::string(), static_cast<size_t>(charWidth(point)), point == ' ', point, point};
        size_t end = at + length;
        if (!unit.space && !isWide(point)) {
            while (end < text.size()) {
                size_t next = 0;
                const char32_t following = decodeUtf8(text, end, &next);
                if (following == ' ' || isWide(following)) break;
                unit.width += static_cast<size_t>(charWidth(following));
                unit.last = following;
                end += next;
            }
        }
        unit.text = std::string(text.substr(at, end - at));
        at = end;
        if (!out.empty() && !out.back().space && !unit.space &&
            (listed(kNoBreakAfter, out.back().last) || listed(kNoBreakBefore, unit.first))) {
            out.back().text += unit.text;
            out.back().width += unit.width;
            out.back().last = unit.last;
        } else {
            out.push_back(std::move(unit));
        }
    }
    return out;
}

void wrapParagraph(std::string_view text, size_t width, std::string_view indent, std::string *out) {
    std::string line;
    size_t lineWidth = 0;
    const auto flush = [&] {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        *out += std::string(indent) + line + "\n";
        line.clear();
        lineWidth = 0;
    };
    for (const Unit &unit : units(text)) {
        if (unit.space) {
            // Runs of spaces become one; none starts a line.
            if (lineWidth > 0 && lineWidth < width && line.back() != ' ') {
                line += ' ';
                ++lineWidth;
            }
            continue;
        }
        if (lineWidth > 0 && lineWidth + unit.width > width) flush();
        line += unit.text;
        lineWidth += unit.width;
    }
    flush();
}

std::string colour(const char *layer, uint32_t rgb) {
    char code[32];
    std::snprintf(code, sizeof code, "\033[%s;2;%u;%u;%um", layer, rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF);
    return code;
}

const char *orEmpty(const char *text) { return text != nullptr ? text : ""; }

}  // namespace

TerminalInfo probeTerminal(int fd) {
    TerminalInfo info;
    info.isTerminal = ::isatty(fd) == 1;
    winsize size{};
    if (info.isTerminal && ::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        info.width = size.ws_col;
    } else if (const char *columns = std::getenv("COLUMNS"); columns != nullptr && std::atoi(columns) > 0) {
        info.width = std::atoi(columns);
    }
    info.width = std::clamp(info.width, 20, 200);
    const char *colourTerm = std::getenv("COLORTERM");
    const bool truecolor =
        colourTerm != nullptr && (std::strcmp(colourTerm, "truecolor") == 0 || std::strcmp(colourTerm, "24bit") == 0);
    // NO_COLOR (set and not empty) asks for no colour at all: the pictures
    // are colour escapes, so their paths are shown instead.
    const char *noColor = std::getenv("NO_COLOR");
    const bool colour = noColor == nullptr || *noColor == '\0';
    info.images = info.isTerminal && truecolor && colour && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    return info;
}

size_t displayWidth(std::string_view text) {
    size_t width = 0;
    for (size_t at = 0, length = 0; at < text.size(); at += length) {
        width += static_cast<size_t>(charWidth(decodeUtf8(text, at, &length)));
    }
    return width;
}

std::string wrap(std::string_view text, int width, std::string_view indent) {
    const size_t room = static_cast<size_t>(std::max(10, width - static_cast<int>(indent.size())));
    std::string out;
    for (;;) {
        const size_t end = text.find('\n');
        wrapParagraph(text.substr(0, end), room, indent, &out);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return out;
}

std::string drawImage(const std::string &path, int maxColumns, host::Error *error) {
    const std::optional<Image> image = readBmp(path, error);
    if (!image) return {};
    // Nearest-neighbour scaling down to the room there is; never up.
    const int columns = std::min(image->width, std::max(8, maxColumns));
    const int rows = std::max(1, image->height * columns / image->width);
    const auto sample = [&](int x, int y) {
        return image->at(std::min(image->width - 1, x * image->width / columns),
                         std::min(image->height - 1, y * image->height / rows));
    };
    std::string out;
    for (int y = 0; y < rows; y += 2) {
        out += "  ";
        for (int x = 0; x < columns; ++x) {
            const uint32_t top = sample(x, y);
            const uint32_t bottom = y + 1 < rows ? sample(x, y + 1) : top;
            out += colour("38", top) + colour("48", bottom) + "\xE2\x96\x80";
        }
        out += "\033[0m\n";
    }
    return out;
}

std::string renderPage(const CommandHandler &command, const Parameter &page, int step, const TerminalInfo &terminal) {
    std::string out = host::format(_("== %1$s, page %2$s =="), {orEmpty(command.name), std::to_string(step)}) + "\n";
    out += wrap(orEmpty(page.message), terminal.width);
    for (int32_t i = 0; i < page.bitmapCount; ++i) {
        const Bitmap &bitmap = page.bitmaps[i];
        const std::string path = orEmpty(bitmap.path);
        out += host::format(_("Image \"%1$s\": "), {orEmpty(bitmap.label)});
        host::Error error{host::ErrorKind::input, _("no image file was named")};
        const std::string drawn = terminal.images && !path.empty() ? drawImage(path, terminal.width - 4, &error) : "";
        if (!drawn.empty()) {
            out += "\n" + drawn;
        } else {
            out += (path.empty() ? _("(none)") : path) + (terminal.images ? " (" + error.message + ")" : "") + "\n";
        }
    }
    if (page.radioButtonCount > 0) {
        out += _("Radio buttons:") + std::string("\n");
        for (int32_t i = 0; i < page.radioButtonCount; ++i) {
            out += std::string(i == page.selectedRadioButton ? "  (*) " : "  ( ) ") + std::to_string(i + 1) + " " +
                   orEmpty(page.radioButtons[i].label) + "\n";
        }
    }
    if (page.pickerCount > 0) {
        out += host::format(_("Pickers (1 to %1$s):"), {std::to_string(page.pickers[0].choiceCount)});
        for (int32_t i = 0; i < page.pickerCount; ++i) {
            out += "  " + std::string(orEmpty(page.pickers[i].label)) + " = " + std::to_string(page.pickers[i].value);
        }
        out += "\n";
    }
    out += _("Buttons:");
    for (int32_t i = 0; i < page.buttonCount; ++i) {
        out += "  " + std::to_string(i + 1) + " [" + orEmpty(page.buttons[i].label) + "]" +
               (i == page.selectedButton ? "*" : "");
    }
    out += "\n";
    return out;
}

}  // namespace vorl::app
