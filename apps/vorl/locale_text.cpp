/*
 * Works out which character set the terminal uses and converts text between it and UTF-8.
 * TextConverter does the iconv work piece by piece; toTerminal and fromTerminal run one over a
 * whole string, while ConvertedStream swaps a converting Buffer in front of a stream's own buffer
 * until it is destroyed. The set in use is a single string shared by the whole process, and set
 * names are compared in a reduced form.
 */
#include "apps/vorl/locale_text.h"

#include <langinfo.h>

#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>

namespace vorl::app {

namespace {

// "ISO-8859-1" -> "iso88591": names compared without case and punctuation.
std::string plainName(const std::string &charset) {
    std::string plain;
    for (const char c : charset) {
        // The cast matters because tolower is undefined for negative char values.
        if (c != '-' && c != '_' && c != '.') plain += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return plain;
}

// A null second argument only asks for the global locale's name, which a ThreadLocale does not
// change.
bool plainCLocale() {
    const char *name = std::setlocale(LC_CTYPE, nullptr);
    return name == nullptr || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0;
}

// An empty string means that no set has been chosen yet.
std::string &charsetInUse() {
    static std::string charset;
    return charset;
}

}  // namespace

std::string environmentCtype() {
    for (const char *name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        // A variable that is set but empty counts as unset, so the next one decides.
        const char *value = std::getenv(name);
        if (value != nullptr && *value != '\0') return value;
    }
    return "";
}

std::string terminalCharset(bool localeLoaded) {
    if (localeLoaded) return nl_langinfo(CODESET);
    // A locale that is not installed still says what the terminal speaks.
    const std::string name = environmentCtype();
    const size_t dot = name.find('.');
    // A name without a codeset, such as "de_DE", gives the C library's name for ASCII, which
    // isAscii recognises.
    if (dot == std::string::npos) return "ANSI_X3.4-1968";
    const std::string codeset = name.substr(dot + 1);
    // "de_DE.ISO-8859-15@euro" gives "ISO-8859-15"; without an "@", find returns npos and the
    // whole codeset is kept.
    return codeset.substr(0, codeset.find('@'));
}

bool isUtf8(const std::string &charset) { return plainName(charset) == "utf8"; }

bool sameCharset(const std::string &one, const std::string &other) { return plainName(one) == plainName(other); }

bool isAscii(const std::string &charset) {
    const std::string plain = plainName(charset);
    return plain == "ansix341968" || plain == "ascii" || plain == "usascii";
}

void useTerminalCharset(const std::string &charset) { charsetInUse() = charset; }

const std::string &terminalCharsetInUse() {
    if (charsetInUse().empty()) charsetInUse() = terminalCharset(!plainCLocale());
    return charsetInUse();
}

locale_t utf8Ctype() {
    // Made once and kept for the life of the process, so callers must not free it.
    static const locale_t locale = [] {
        const locale_t base = ::duplocale(LC_GLOBAL_LOCALE);
        if (base == nullptr) return locale_t{};
        const locale_t made = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", base);
        // On success newlocale takes over base; only on failure is it still ours to free.
        if (made == nullptr) ::freelocale(base);
        return made;
    }();
    return locale;
}

TextConverter::TextConverter(const std::string &to, const std::string &from) {
    // Leaving converter_ at its -1 default is what makes passesThrough true.
    if (plainName(to) == plainName(from) || (isUtf8(to) && isAscii(from))) return;
    if (isUtf8(to)) replacement_ = "\xEF\xBF\xBD";
    converter_ = ::iconv_open((to + "//TRANSLIT").c_str(), from.c_str());
    // An unknown character set to write: ASCII is shown everywhere.
    if (converter_ == reinterpret_cast<iconv_t>(-1) && isUtf8(from))
        converter_ = ::iconv_open("ASCII//TRANSLIT", "UTF-8");
}

TextConverter::~TextConverter() {
    if (!passesThrough()) ::iconv_close(converter_);
}

void TextConverter::convert(std::string_view text, bool final, std::string *out) {
    if (passesThrough()) {
        out->append(text);
        return;
    }
    pending_.append(text);
    // The C locale's transliteration knows few characters: C.UTF-8's
    // takes "ä" to "a" where the C locale's gives "?".
    const ThreadLocale rules(plainCLocale() ? utf8Ctype() : nullptr);
    char buffer[1024];
    size_t at = 0;
    while (at < pending_.size()) {
        char *in = pending_.data() + at;
        size_t left = pending_.size() - at;
        char *next = buffer;
        size_t room = sizeof buffer;
        const size_t done = ::iconv(converter_, &in, &left, &next, &room);
        // Saved at once, since the append below may allocate and change errno.
        const int error = errno;
        out->append(buffer, static_cast<size_t>(next - buffer));
        // iconv lowers left by what it consumed: 5 bytes pending with 2 left puts at on 3.
        at = pending_.size() - left;
        // E2BIG only means that the buffer is full; it has been emptied above, so go on from at.
        if (done != static_cast<size_t>(-1) || error == E2BIG) continue;
        if (error == EINVAL && !final) break;  // the rest of the character is still to come
        // Not valid (or cut short at the end): one replacement for the byte
        // and the UTF-8 continuation bytes after it.
        out->append(replacement_);
        // For the UTF-8 bytes E3 81 41, at passes E3 and 81 and conversion resumes at 41, "A".
        ++at;
        while (at < pending_.size() && (static_cast<unsigned char>(pending_[at]) & 0xC0) == 0x80) ++at;
    }
    // An unfinished character stays at the front for the next call.
    pending_.erase(0, at);
    if (final) {
        // A stateful set (ISO-2022-JP) returns to its initial state.
        char *next = buffer;
        size_t room = sizeof buffer;
        ::iconv(converter_, nullptr, nullptr, &next, &room);
        out->append(buffer, static_cast<size_t>(next - buffer));
    }
}

std::string toTerminal(std::string_view utf8, const std::string &charset) {
    TextConverter converter(charset, "UTF-8");
    std::string out;
    converter.convert(utf8, true, &out);
    return out;
}

std::string fromTerminal(std::string_view bytes, const std::string &charset) {
    TextConverter converter("UTF-8", charset);
    std::string out;
    converter.convert(bytes, true, &out);
    return out;
}

ConvertedStream::ConvertedStream(std::ostream &stream, const std::string &charset) : stream_(stream) {
    // Converted once: a stream already converted is left as it is.
    if (isUtf8(charset) || dynamic_cast<Buffer *>(stream_.rdbuf()) != nullptr) return;
    // Earlier output must leave through the old buffer, unconverted, before the swap.
    stream_.flush();
    original_ = stream_.rdbuf();
    buffer_ = new Buffer(original_, charset);
    stream_.rdbuf(buffer_);
}

ConvertedStream::~ConvertedStream() {
    if (buffer_ == nullptr) return;
    stream_.flush();
    // The flush converts with final false, so a character still cut off is only written out here.
    buffer_->convert(true);
    stream_.rdbuf(original_);
    delete buffer_;
}

void ConvertedStream::Buffer::convert(bool final) {
    std::string out;
    converter_.convert(pending_, final, &out);
    // Safe to empty, as converter_ keeps an incomplete character itself.
    pending_.clear();
    target_->sputn(out.data(), static_cast<std::streamsize>(out.size()));
}

// The buffer has no put area, so single characters arrive here one by one and are gathered in
// pending_.
ConvertedStream::Buffer::int_type ConvertedStream::Buffer::overflow(int_type c) {
    if (c != traits_type::eof()) pending_ += traits_type::to_char_type(c);
    if (pending_.size() >= 4096) convert(false);
    return traits_type::not_eof(c);
}

std::streamsize ConvertedStream::Buffer::xsputn(const char *text, std::streamsize count) {
    pending_.append(text, static_cast<size_t>(count));
    if (pending_.size() >= 4096) convert(false);
    return count;
}

int ConvertedStream::Buffer::sync() {
    convert(false);
    // The target's result is passed on, so its failure to flush reaches the stream's state.
    return target_->pubsync();
}

}  // namespace vorl::app
