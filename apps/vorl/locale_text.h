// Texts in the terminal's character set. The plug-in, the catalogue and the
// program speak UTF-8; a terminal in another character set (ISO-8859-1,
// EUC-JP, or ASCII in the C locale) gets them converted with iconv, with a
// transliteration or "?" where the set has no such character, never the
// raw UTF-8 bytes.
#pragma once

#include <iconv.h>

#include <ostream>
#include <streambuf>
#include <string>

namespace vorl::app {

// The character set of LC_CTYPE: nl_langinfo's when the locale could be
// loaded, else the codeset its name gives (LC_ALL, LC_CTYPE, LANG:
// "de_DE.ISO-8859-1"), else ASCII. localeLoaded: setlocale(LC_CTYPE, "")
// succeeded.
std::string terminalCharset(bool localeLoaded);

// True for "UTF-8", "utf8" and the like: nothing to convert.
bool isUtf8(const std::string &charset);

// While it lives, what is written to the stream reaches the stream's former
// buffer converted from UTF-8 to charset (a no-op for UTF-8).
class ConvertedStream {
public:
    ConvertedStream(std::ostream &stream, const std::string &charset);
    ~ConvertedStream();
    ConvertedStream(const ConvertedStream &) = delete;
    ConvertedStream &operator=(const ConvertedStream &) = delete;

private:
    class Buffer : public std::streambuf {
    public:
        Buffer(std::streambuf *target, iconv_t converter) : target_(target), converter_(converter) {}
        // Converts what is complete; a character cut at the end waits.
        void convert(bool final);

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char *text, std::streamsize count) override;
        int sync() override;

    private:
        std::streambuf *target_;
        iconv_t converter_;
        std::string pending_;
    };

    std::ostream &stream_;
    std::streambuf *original_ = nullptr;
    iconv_t converter_ = reinterpret_cast<iconv_t>(-1);
    Buffer *buffer_ = nullptr;
};

}  // namespace vorl::app
