/*
 * Lays out text and pictures for a terminal. probeTerminal finds the width, the height, the colour
 * depth and whether pictures are to be drawn, and renderPage uses that record to compose one page
 * of a command as a single string. Text is cut into units and wrapped by display columns, not
 * bytes. Pictures are sized and placed by layPictures and drawn by drawImage, which turns two
 * pixel rows into one row of half-block characters with colour escapes. Notices share the wrapping
 * but ask for the terminal's width on each call. No state is kept between calls, and only
 * writeNotice writes anything out.
 */
#include "apps/vorl/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "apps/vorl/locale_text.h"
#include "hostlib/text/i18n.h"
#include "apps/vorl/terminal_colours.h"
#include "hostlib/text/visible_text.h"

namespace vorl::app {

using host::Image;

namespace {

// Both ends belong to the range.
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
    // The lead byte's top bits give the sequence length: 0xE3 >> 4 is 0xE, so three bytes. A
    // continuation byte with no lead matches none of the patterns and falls through to 1.
    const size_t need = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 1;
    // A sequence cut short by the end of the text is taken as a stray byte too, so the loop below
    // can read its need - 1 bytes without a bounds check.
    if (need == 1 || at + need > text.size()) {
        *length = 1;
        return byte;
    }
    // Drops the length bits of the lead byte: for three bytes the mask is 0x7F >> 3 = 0x0F, which
    // leaves the four payload bits.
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

// Columns taken by one character: 0, 1 or 2. Whatever is neither a listed combining accent nor in
// kWide counts as 1, control characters included, so text with escape sequences in it measures too
// wide.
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

// One unbreakable piece of a line. The width is in columns, while text.size() is in bytes; first
// and last are the code points at its ends, which the punctuation rules look at when two pieces
// meet.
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
        // A narrow run grows up to the next space or wide character, so an ordinary word with its
        // punctuation is already one unit. Spaces and wide characters stay single.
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
        // Joins pieces across a boundary where punctuation forbids a break. Because last moves
        // along with each join, the rule chains: U+300C, a CJK character and U+3002 end up as one
        // unit six columns wide. A space on either side stops the joining.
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

// Greedy filling of one paragraph, which must hold no newline. A unit wider than the line is not
// split: it gets a line of its own that runs over the width.
void wrapParagraph(std::string_view text, size_t width, std::string_view indent, std::string *out) {
    std::string line;
    size_t lineWidth = 0;
    // The trailing space is cut here because it was added before it was known whether the next
    // unit would still fit.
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
        // The test for lineWidth > 0 keeps an overlong unit at the start of a line from sending
        // out an empty line first.
        if (lineWidth > 0 && lineWidth + unit.width > width) flush();
        line += unit.text;
        lineWidth += unit.width;
    }
    // Runs even when nothing was collected, so an empty paragraph still gives one line and blank
    // lines in a message survive.
    flush();
}

struct Rgb {
    int r, g, b;
};

// Pixels are 0xRRGGBB; bits above the lower 24 are ignored.
Rgb rgbOf(uint32_t pixel) {
    return {static_cast<int>(pixel >> 16 & 0xFF), static_cast<int>(pixel >> 8 & 0xFF), static_cast<int>(pixel & 0xFF)};
}

// Squared distance, enough for comparing and free of roots. The largest value is 3 * 255 * 255 =
// 195075, so nearestBasic can multiply by 8 within an int.
int distance(const Rgb &a, const Rgb &b) {
    return (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b);
}

// xterm's default palette of the 16 basic colours.
constexpr std::array<Rgb, 16> kBasic = {{{0, 0, 0},
                                         {205, 0, 0},
                                         {0, 205, 0},
                                         {205, 205, 0},
                                         {0, 0, 238},
                                         {205, 0, 205},
                                         {0, 205, 205},
                                         {229, 229, 229},
                                         {127, 127, 127},
                                         {255, 0, 0},
                                         {0, 255, 0},
                                         {255, 255, 0},
                                         {92, 92, 255},
                                         {255, 0, 255},
                                         {0, 255, 255},
                                         {255, 255, 255}}};

// The nearest of the first count basic colours; a tint between white and an
// ink (a faded ink on paper) is dithered in a 2x2 pattern, so that it does
// not vanish into the paper or pass for the full colour.
int nearestBasic(const Rgb &colour, int count, int x, int y) {
    // Tracks the nearest and the second nearest entry in one pass. The comparisons are strict, so
    // on a tie the lower index stays.
    int best = 0;
    int second = -1;
    for (int i = 1; i < count; ++i) {
        const int d = distance(colour, kBasic[static_cast<size_t>(i)]);
        if (d < distance(colour, kBasic[static_cast<size_t>(best)])) {
            second = best;
            best = i;
        } else if (second < 0 || d < distance(colour, kBasic[static_cast<size_t>(second)])) {
            second = i;
        }
    }
    if (second < 0) return best;
    const Rgb &a = kBasic[static_cast<size_t>(best)];
    const Rgb &b = kBasic[static_cast<size_t>(second)];
    // along / length is how far the colour lies on the way from best to second. As best is the
    // nearer one, this is at most a half, so along * 8 / length is at most 4 and only the
    // thresholds 1 and 3 can be passed. A colour a third of the way gives 2.67 and takes second in
    // one pixel of four; one at the midpoint takes it in two of four, on a diagonal.
    const int along = (colour.r - a.r) * (b.r - a.r) + (colour.g - a.g) * (b.g - a.g) + (colour.b - a.b) * (b.b - a.b);
    const int length = distance(a, b);
    // Ordered thresholds of a 2x2 Bayer matrix, in eighths.
    constexpr int kThreshold[2][2] = {{1, 5}, {7, 3}};
    // Entries 7 and 15 are the two whites of the palette. Mixing happens only when exactly one of
    // the pair is white; between two inks, or between the two whites, the nearest is used as it
    // is.
    const auto white = [](int index) { return index == 7 || index == 15; };
    if (white(best) == white(second) || length == 0) return best;
    return along * 8 > kThreshold[y & 1][x & 1] * length ? second : best;
}

// The nearest of the 6x6x6 cube and the grey ramp of the 256-colour palette.
int nearest256(const Rgb &colour) {
    constexpr int kLevels[] = {0, 95, 135, 175, 215, 255};
    // Picks the nearest cube level by the midpoints between levels: 48, 115, 155, 195 and 235. A
    // value of 200 gives (200 - 35) / 40 = 4, which is level 215.
    const auto level = [](int v) { return v < 48 ? 0 : v < 115 ? 1 : (v - 35) / 40; };
    const Rgb cube{kLevels[level(colour.r)], kLevels[level(colour.g)], kLevels[level(colour.b)]};
    // The cube starts at index 16, after the basic colours, with red as the most significant
    // digit: pure red is 16 + 36 * 5 = 196.
    const int cubeIndex = 16 + 36 * level(colour.r) + 6 * level(colour.g) + level(colour.b);
    const int average = (colour.r + colour.g + colour.b) / 3;
    // The ramp has 24 greys from 8 to 238 in steps of 10, at indices 232 to 255. For (128, 128,
    // 128) the step is 12, an exact match at index 244, while the cube offers only 135. On a tie
    // the cube wins.
    const int grey = std::clamp((average - 8) / 10, 0, 23);
    const int greyValue = 8 + 10 * grey;
    return distance(colour, {greyValue, greyValue, greyValue}) < distance(colour, cube) ? 232 + grey : cubeIndex;
}

// The select graphic rendition for the colour of pixel (x, y) of the
// drawing; foreground unless background.
std::string colourCode(uint32_t pixel, ColourDepth colours, bool background, int x, int y) {
    const Rgb colour = rgbOf(pixel);
    // The longest code, a truecolor one with three-digit channels, takes 19 characters and the
    // terminating null.
    char code[32];
    switch (colours) {
        case ColourDepth::truecolor:
            std::snprintf(code, sizeof code, "\033[%d;2;%d;%d;%dm", background ? 48 : 38, colour.r, colour.g, colour.b);
            break;
        case ColourDepth::indexed256:
            std::snprintf(code, sizeof code, "\033[%d;5;%dm", background ? 48 : 38, nearest256(colour));
            break;
        case ColourDepth::basic16:
        case ColourDepth::basic8: {
            const int index = nearestBasic(colour, colours == ColourDepth::basic16 ? 16 : 8, x, y);
            // The first eight colours use the codes from 30 (background 40), the bright eight
            // those from 90 (background 100). Index 9 as a background is 100 + 9 % 8 = 101.
            const int base = index < 8 ? (background ? 40 : 30) : (background ? 100 : 90);
            std::snprintf(code, sizeof code, "\033[%dm", base + index % 8);
            break;
        }
        case ColourDepth::none:
            return {};
    }
    return code;
}

const char *orEmpty(const char *text) { return text != nullptr ? text : ""; }

// A label, name or path from the plug-in or a file, on one line.
std::string shown(const char *text) { return host::visibleText(orEmpty(text)); }

// text cut to at most width columns (with "…" when cut), then padded to width.
std::string fitted(const std::string &text, size_t width) {
    std::string out;
    size_t used = 0;
    const size_t total = displayWidth(text);
    for (size_t at = 0, length = 0; at < text.size(); at += length) {
        const auto columns = static_cast<size_t>(charWidth(decodeUtf8(text, at, &length)));
        // The extra column is kept for the ellipsis: seven letters cut to width 5 keep four and
        // the mark. A wide character that does not fit can leave a column over, which the padding
        // at the end fills.
        if (total > width && used + columns + 1 > width) {
            if (used < width) {
                out += "\xE2\x80\xA6";
                ++used;
            }
            break;
        }
        out.append(text, at, length);
        used += columns;
    }
    return out + std::string(width > used ? width - used : 0, ' ');
}

size_t lineCount(const std::string &text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// A picture that was read, with its escaped caption. The columns stay 0 until layPictures sets the
// drawing width; 0 after that means it is not drawn.
struct Picture {
    std::string caption;
    Image image;
    int columns = 0;
};

// Columns the image is drawn at: its own width at most, the slot's width,
// and no more than rows text rows high (rows < 0: no limit); 0 when it
// would be too small to see.
int pictureColumns(const Image &image, int slotWidth, int rows) {
    constexpr int kSmallest = 8;
    long columns = std::min(image.width, slotWidth);
    // A text row shows two pixel rows, hence the factor 2. A 400x200 image limited to 20 rows may
    // be 40 pixels high, so 80 columns wide.
    if (rows >= 0) columns = std::min<long>(columns, static_cast<long>(rows) * 2 * image.width / image.height);
    // At least 8 columns are required, or the full width of an image that is narrower than that.
    return columns >= std::min(kSmallest, image.width) && columns > 0 ? static_cast<int>(columns) : 0;
}

// Side by side when each gets a useful width, else one under the other;
// each with its caption above. rows < 0: no height limit.
std::string layPictures(std::vector<Picture> pictures, const TerminalInfo &terminal, int rows, std::string *unshown) {
    constexpr int kGap = 3;
    constexpr int kIndent = 2;
    const int count = static_cast<int>(pictures.size());
    // The indent and the gaps come off first: two pictures on 80 columns get (80 - 2 - 3) / 2 = 37
    // each. Below 16 columns apiece they are stacked instead.
    const int sideWidth = (terminal.width - kIndent - kGap * (count - 1)) / std::max(1, count);
    const bool sideBySide = count > 1 && sideWidth >= 16;
    const size_t perRow = sideBySide ? pictures.size() : 1;
    const int slot = sideBySide ? sideWidth : terminal.width - kIndent;
    const int rowsEach = rows < 0 ? -1 : (sideBySide ? rows - 1 : rows / std::max(1, count) - 1);
    std::vector<Picture> drawn;
    for (Picture &picture : pictures) {
        picture.columns = pictureColumns(picture.image, slot, rowsEach);
        // The picture is left out of drawn, and its line goes to the caller's text so that the
        // user still learns of it.
        if (picture.columns == 0) {
            *unshown +=
                host::format(_("Image \"%1$s\": not drawn, the terminal is too small (%2$sx%3$s)"),
                             {picture.caption, std::to_string(terminal.width), std::to_string(terminal.height)}) +
                "\n";
        } else {
            drawn.push_back(std::move(picture));
        }
    }
    std::string out;
    for (size_t first = 0; first < drawn.size(); first += perRow) {
        const size_t last = std::min(drawn.size(), first + perRow);
        std::vector<std::vector<std::string>> cells;
        size_t height = 0;
        std::string captions(kIndent, ' ');
        for (size_t i = first; i < last; ++i) {
            cells.push_back(drawImage(drawn[i].image, drawn[i].columns, terminal.colours));
            height = std::max(height, cells.back().size());
            // Side by side, a caption fills the whole slot so that the next one starts above its
            // own picture; stacked, it is cut to the picture's width.
            const int width = sideBySide ? slot : drawn[i].columns;
            captions += fitted(drawn[i].caption, static_cast<size_t>(std::max(width, 1))) +
                        (i + 1 < last ? std::string(kGap, ' ') : "");
        }
        while (!captions.empty() && captions.back() == ' ') captions.pop_back();
        out += captions + "\n";
        for (size_t row = 0; row < height; ++row) {
            std::string line(kIndent, ' ');
            for (size_t i = first; i < last; ++i) {
                const auto width = static_cast<size_t>(sideBySide ? slot : drawn[i].columns);
                // A picture that has run out of rows counts as zero columns here, so its slot is
                // filled with blanks and the next picture stays in place. The padding is worked
                // out from columns because the cell strings hold escapes and multi-byte
                // characters, so their size says nothing about width.
                const size_t used = row < cells[i - first].size() ? static_cast<size_t>(drawn[i].columns) : 0;
                if (used > 0) line += cells[i - first][row];
                if (i + 1 < last) line += std::string(width - used + kGap, ' ');
            }
            while (!line.empty() && line.back() == ' ') line.pop_back();
            out += line + "\n";
        }
    }
    return out;
}

}  // namespace

ColourDepth colourDepth(const char *term, const char *colorTerm) {
    // COLORTERM goes before the terminal description, which is then not consulted at all.
    // Otherwise the count is rounded down to a depth that colourCode can produce; fewer than 8
    // colours means none.
    if (colorTerm != nullptr && (std::strcmp(colorTerm, "truecolor") == 0 || std::strcmp(colorTerm, "24bit") == 0))
        return ColourDepth::truecolor;
    const long count = terminalColourCount(term);
    if (count >= 1L << 24) return ColourDepth::truecolor;
    if (count >= 256) return ColourDepth::indexed256;
    if (count >= 16) return ColourDepth::basic16;
    if (count >= 8) return ColourDepth::basic8;
    return ColourDepth::none;
}

TerminalInfo probeTerminal(int fd, ImageMode mode) {
    TerminalInfo info;
    info.isTerminal = ::isatty(fd) == 1;
    winsize size{};
    // The window's size comes first, then COLUMNS, then the defaults of TerminalInfo. COLUMNS
    // gives a width only, so the height keeps its default in that case.
    if (info.isTerminal && ::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        info.width = size.ws_col;
        info.height = size.ws_row;
    } else if (const char *columns = std::getenv("COLUMNS"); columns != nullptr && std::atoi(columns) > 0) {
        info.width = std::atoi(columns);
    }
    info.width = std::clamp(info.width, 20, 400);
    // A height of 0 is kept as "unknown" and not clamped, since renderPage reads it as no height
    // limit.
    info.height = info.height > 0 ? std::clamp(info.height, 5, 1000) : 0;
    // The colour count only matters to a picture drawn, and asking terminfo
    // for it loads a module: it is asked only when a picture may be drawn.
    const auto colours = [] { return colourDepth(std::getenv("TERM"), std::getenv("COLORTERM")); };
    switch (mode) {
        case ImageMode::never:
            break;
        case ImageMode::always:
            info.images = true;
            info.colours = colours();
            // Drawing was asked for outright, so an unknown or colourless terminal gets 256
            // colours rather than no picture.
            if (info.colours == ColourDepth::none) info.colours = ColourDepth::indexed256;
            break;
        case ImageMode::automatic: {
            // NO_COLOR (set and not empty) asks for no colour at all: the
            // pictures are colour escapes, so their paths are shown instead;
            // --images=always still draws them.
            const char *noColor = std::getenv("NO_COLOR");
            const bool colour = noColor == nullptr || *noColor == '\0';
            // UTF-8 is needed because the pictures are made of half-block characters. The test
            // comes before colours(), so that output which cannot show a picture never asks for
            // the colour count.
            if (info.isTerminal && colour && isUtf8(terminalCharsetInUse())) {
                info.colours = colours();
                info.images = info.colours != ColourDepth::none;
            }
            break;
        }
    }
    return info;
}

size_t displayWidth(std::string_view text) {
    size_t width = 0;
    for (size_t at = 0, length = 0; at < text.size(); at += length) {
        width += static_cast<size_t>(charWidth(decodeUtf8(text, at, &length)));
    }
    return width;
}

// Each newline in the text starts a new paragraph, so a text ending in one gives an extra blank
// line at the end. The result itself ends with a newline in every case. The indent is counted in
// bytes and goes on each line, and at least 10 columns are left for the text however narrow the
// width.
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

std::string terminalText(std::string_view lead, std::string_view text, int fd) {
    // Without this, wrap would turn a final newline into an extra blank line.
    if (text.ends_with('\n')) text.remove_suffix(1);
    winsize size{};
    // When no window width can be had, as with a file or a pipe, the text is passed on unbroken
    // behind the lead.
    if (::isatty(fd) != 1 || ::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0)
        return std::string(lead) + std::string(text) + "\n";
    // The lead's width is taken off every line, as later lines are indented by as much: behind
    // "vorl: " on 80 columns, 74 are left for the text.
    const std::string body = wrap(text, static_cast<int>(size.ws_col) - static_cast<int>(lead.size()));
    const std::string indent(lead.size(), ' ');
    std::string out;
    for (size_t start = 0; start < body.size();) {
        const size_t end = body.find('\n', start);
        out += start == 0 ? lead : std::string_view(indent);
        out += body.substr(start, end + 1 - start);
        start = end + 1;
    }
    return out;
}

std::string noticeText(std::string_view line, int fd) { return terminalText("vorl: ", line, fd); }

// Goes straight to the descriptor and not through stdio, so no part of the notice waits in a
// buffer.
void writeNotice(std::string_view line) {
    const std::string text = toTerminal(noticeText(line, STDERR_FILENO));
    if (::write(STDERR_FILENO, text.data(), text.size()) < 0) return;  // best effort, as the send goes on
}

std::string wrapItems(std::string_view heading, const std::vector<std::string> &items, int width) {
    constexpr std::string_view kSeparator = "  ";
    const auto room = static_cast<size_t>(std::max(10, width));
    std::string out(heading);
    size_t used = displayWidth(heading);
    for (const std::string &item : items) {
        const size_t itemWidth = displayWidth(item);
        // Items are never split. The first test keeps a line that holds no item yet from being
        // broken, so an item wider than the room runs over instead of leaving an empty line. The
        // separator before each item doubles as the indent of continued lines.
        if (used > kSeparator.size() && used + kSeparator.size() + itemWidth > room) {
            out += "\n";
            used = 0;
        }
        out += std::string(kSeparator) + item;
        used += kSeparator.size() + itemWidth;
    }
    return out + "\n";
}

// One string per text row, without a newline; empty when the image or the width has no extent.
std::vector<std::string> drawImage(const Image &image, int columns, ColourDepth colours) {
    std::vector<std::string> out;
    if (image.width <= 0 || image.height <= 0 || columns <= 0) return out;
    if (colours == ColourDepth::none) colours = ColourDepth::indexed256;
    // Each cell takes the darkest pixel of the part of the image it covers:
    // a nozzle check is thin lines on paper, and a line that a scaled-down
    // sample loses would look like a nozzle that needs cleaning.
    const int rows = std::max(1, static_cast<int>(static_cast<long>(image.height) * columns / image.width));
    // The half-open range of source pixels behind one cell: with 800 pixels on 80 cells, cell 3
    // covers 30 up to 40. When there are more cells than pixels the range would be empty, so it is
    // widened to one pixel, and the clamps keep it inside the image.
    const auto span = [](int cell, int cells, int size) {
        const int first = static_cast<int>(static_cast<long>(cell) * size / cells);
        const int end = static_cast<int>(static_cast<long>(cell + 1) * size / cells);
        return std::make_pair(std::min(first, size - 1), std::max(first + 1, std::min(end, size)));
    };
    const auto sample = [&](int x, int y) {
        const auto [left, right] = span(x, columns, image.width);
        const auto [top, bottom] = span(y, rows, image.height);
        uint32_t darkest = image.at(left, top);
        int least = 1 << 30;
        for (int sy = top; sy < bottom; ++sy) {
            for (int sx = left; sx < right; ++sx) {
                const Rgb pixel = rgbOf(image.at(sx, sy));
                // Brightness with the usual luma weights in thousandths. It is at most 255000,
                // below the starting value of least, so the first pixel looked at is always taken.
                const int light = 299 * pixel.r + 587 * pixel.g + 114 * pixel.b;
                if (light < least) {
                    least = light;
                    darkest = image.at(sx, sy);
                }
            }
        }
        return darkest;
    };
    for (int y = 0; y < rows; y += 2) {
        std::string line;
        std::string lastTop;
        std::string lastBottom;
        for (int x = 0; x < columns; ++x) {
            const uint32_t top = sample(x, y);
            const std::string topCode = colourCode(top, colours, false, x, y);
            // With an odd number of pixel rows the last text row has no lower half of its own and
            // repeats the upper pixel there.
            const std::string bottomCode = colourCode(y + 1 < rows ? sample(x, y + 1) : top, colours, true, x, y + 1);
            // A colour is given again only where it changes.
            if (topCode != lastTop) line += topCode;
            if (bottomCode != lastBottom) line += bottomCode;
            lastTop = topCode;
            lastBottom = bottomCode;
            // The upper half block: its foreground colours the upper pixel and the background the
            // lower one.
            line += "\xE2\x96\x80";
        }
        // The reset keeps the last background from running into the gap and the next picture
        // beside it. It also means each row must start by setting both colours, which is why
        // lastTop and lastBottom begin empty in every row.
        out.push_back(line + "\033[0m");
    }
    return out;
}

// Builds the whole page as one string and prints nothing. Every label, path and message is made
// visible text before it is laid out, and null strings or arrays from the plug-in are treated as
// empty. Radio buttons, buttons and pages are shown by number, the first two counted from 1.
std::string renderPage(const CommandHandler &command, const Parameter &page, int step, const TerminalInfo &terminal,
                       int promptLines) {
    const int width = terminal.width;
    const std::string title =
        wrap(host::format(_("== %1$s, page %2$s =="), {shown(command.name), std::to_string(step)}), width);

    // The message's own line breaks are kept, as wrap uses them to separate paragraphs.
    std::string text = wrap(host::visibleText(orEmpty(page.message), host::LineBreaks::keep), width);
    if (page.radioButtonCount > 0 && page.radioButtons != nullptr) {
        text += _("Radio buttons:") + std::string("\n");
        for (int32_t i = 0; i < page.radioButtonCount; ++i) {
            text += wrap(std::string(i == page.selectedRadioButton ? "(*) " : "( ) ") + std::to_string(i + 1) + " " +
                             shown(page.radioButtons[i].label),
                         width, "  ");
        }
    }
    if (page.pickerCount > 0 && page.pickers != nullptr) {
        std::vector<std::string> items;
        for (int32_t i = 0; i < page.pickerCount; ++i) {
            items.push_back(shown(page.pickers[i].label) + " = " + std::to_string(page.pickers[i].value));
        }
        text += wrapItems(host::format(_("Pickers (1 to %1$s):"), {std::to_string(page.pickers[0].choiceCount)}), items,
                          width);
    }
    std::vector<std::string> buttons;
    for (int32_t i = 0; i < page.buttonCount && page.buttons != nullptr; ++i) {
        buttons.push_back(std::to_string(i + 1) + " [" + shown(page.buttons[i].label) + "]" +
                          (i == page.selectedButton ? "*" : ""));
    }
    text += wrapItems(_("Buttons:"), buttons, width);

    // Pictures that can be drawn, and the lines naming the others.
    std::vector<Picture> pictures;
    std::string named;
    for (int32_t i = 0; i < page.bitmapCount && page.bitmaps != nullptr; ++i) {
        const Bitmap &bitmap = page.bitmaps[i];
        const std::string caption = shown(bitmap.label);
        host::Error error;
        std::optional<Image> image;
        // The file is opened only when pictures are wanted. If reading fails, image stays empty
        // and the page names the path with the reason from error.
        if (terminal.images && bitmap.path != nullptr) image = readBmp(bitmap.path, &error);
        if (image) {
            pictures.push_back({caption, std::move(*image), 0});
            continue;
        }
        named += host::format(_("Image \"%1$s\": "), {caption}) +
                 (bitmap.path == nullptr ? std::string(_("(none)")) : shown(bitmap.path)) +
                 (terminal.images && bitmap.path != nullptr ? " (" + host::visibleText(error.message) + ")" : "") +
                 "\n";
    }
    std::string drawn;
    if (!pictures.empty()) {
        const int used = static_cast<int>(lineCount(title) + lineCount(text) + lineCount(named)) + promptLines;
        const int rows = terminal.height > 0 ? terminal.height - used : -1;
        // May add lines to named for pictures that are too small to draw, so the parts are joined
        // only after this call.
        drawn = layPictures(std::move(pictures), terminal, rows, &named);
    }
    // The page text speaks of "the sample above": the pictures come first.
    return title + drawn + named + text;
}

}  // namespace vorl::app
