// Texts in the terminal's character set. The plug-in, the catalogue and the
// program speak UTF-8; a terminal in another character set (ISO-8859-1,
// EUC-JP, or ASCII in the C locale) gets them converted with iconv, with a
// transliteration or "?" where the set has no such character, never the
// raw UTF-8 bytes. What a person types comes back converted to UTF-8.
//
// The character set is the one the environment names also when its locale
// is not installed (LANG=de_DE.UTF-8 on a machine with only C.UTF-8): the
// conversions here need no locale of it, and the line editor works in the
// built-in C.UTF-8 (utf8Ctype) whatever the program's locale is.
#pragma once

#include <iconv.h>
#include <locale.h>

#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace vorl::app {

// Sets the calling thread's locale while it lives (no change for null).
class ThreadLocale {
public:
    explicit ThreadLocale(locale_t locale) : previous_(locale != nullptr ? ::uselocale(locale) : nullptr) {}
    ~ThreadLocale() {
        if (previous_ != nullptr) ::uselocale(previous_);
    }
    ThreadLocale(const ThreadLocale &) = delete;
    ThreadLocale &operator=(const ThreadLocale &) = delete;

private:
    locale_t previous_;
};

// The character set of LC_CTYPE: nl_langinfo's when the locale could be
// loaded, else the codeset its name gives (LC_ALL, LC_CTYPE, LANG:
// "de_DE.ISO-8859-1"), else ASCII. localeLoaded: setlocale(LC_CTYPE, "")
// succeeded.
std::string terminalCharset(bool localeLoaded);

// The locale name LC_CTYPE takes from the environment (LC_ALL, LC_CTYPE,
// LANG), "" when none is set.
std::string environmentCtype();

// True for "UTF-8", "utf8" and the like: nothing to convert.
bool isUtf8(const std::string &charset);
// True for two names of one character set ("UTF-8" and "utf8").
bool sameCharset(const std::string &one, const std::string &other);
// True for ASCII under its names ("ANSI_X3.4-1968", "US-ASCII").
bool isAscii(const std::string &charset);

// The character set every text to and from the terminal is converted for,
// set once at the program's start (main); until then terminalCharset of the
// current LC_CTYPE.
void useTerminalCharset(const std::string &charset);
const std::string &terminalCharsetInUse();

// A locale object whose LC_CTYPE is the built-in C.UTF-8 (the other
// categories the program's); null where the C library has none.
locale_t utf8Ctype();

// One conversion from a character set to another with iconv, in pieces: a
// character cut at the end of a piece waits for the next. Output that the
// target set has no character for is transliterated (in C.UTF-8's rules
// when the program's LC_CTYPE is the plain C locale, so "ä" becomes "a",
// not "?"), else "?"; input that is not valid in the source set becomes
// "?" (U+FFFD when the target is UTF-8). Between the same sets, or from
// ASCII to UTF-8, the bytes pass as they are.
class TextConverter {
public:
    TextConverter(const std::string &to, const std::string &from);
    ~TextConverter();
    TextConverter(const TextConverter &) = delete;
    TextConverter &operator=(const TextConverter &) = delete;

    bool passesThrough() const { return converter_ == reinterpret_cast<iconv_t>(-1); }
    // Appends text converted to *out; final: nothing follows (a cut
    // character becomes "?", a stateful set returns to its initial state).
    void convert(std::string_view text, bool final, std::string *out);

private:
    iconv_t converter_ = reinterpret_cast<iconv_t>(-1);
    std::string replacement_ = "?";
    std::string pending_;
};

// UTF-8 text in the terminal's character set, and back.
std::string toTerminal(std::string_view utf8, const std::string &charset = terminalCharsetInUse());
std::string fromTerminal(std::string_view bytes, const std::string &charset = terminalCharsetInUse());

// While it lives, what is written to the stream reaches the stream's former
// buffer converted from UTF-8 to charset (a no-op for UTF-8, and for a
// stream already converted).
class ConvertedStream {
public:
    ConvertedStream(std::ostream &stream, const std::string &charset);
    ~ConvertedStream();
    ConvertedStream(const ConvertedStream &) = delete;
    ConvertedStream &operator=(const ConvertedStream &) = delete;

private:
    class Buffer : public std::streambuf {
    public:
        Buffer(std::streambuf *target, const std::string &charset) : target_(target), converter_(charset, "UTF-8") {}
        // Converts what is complete; a character cut at the end waits.
        void convert(bool final);

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char *text, std::streamsize count) override;
        int sync() override;

    private:
        std::streambuf *target_;
        TextConverter converter_;
        std::string pending_;
    };

    std::ostream &stream_;
    std::streambuf *original_ = nullptr;
    Buffer *buffer_ = nullptr;
};

}  // namespace vorl::app
