/*
 * Works out which character set the terminal uses and converts the UTF-8 written to a stream into
 * it. ConvertedStream puts its own Buffer in place of the stream's; writes collect in pending_,
 * and convert passes them through iconv to the former buffer once 4096 bytes wait, on a flush, and
 * at destruction. The stream must outlive the ConvertedStream, whose destructor puts the former
 * buffer back.
 */
#include "apps/vorl/locale_text.h"

#include <langinfo.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace vorl::app {

namespace {

const char *lcCtype() {
    for (const char *name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char *value = std::getenv(name);
        if (value != nullptr && *value != '\0') return value;
    }
    return "";
}

}  // namespace

std::string terminalCharset(bool localeLoaded) {
    if (localeLoaded) return nl_langinfo(CODESET);
    // A locale that is not installed still says what the terminal speaks.
    const std::string name = lcCtype();
    const size_t dot = name.find('.');
    if (dot == std::string::npos) return "ANSI_X3.4-1968";
    const std::string codeset = name.substr(dot + 1);
    // "de_DE.ISO-8859-15@euro" gives "ISO-8859-15"; without an "@", find returns npos and substr
    // keeps the whole rest.
    return codeset.substr(0, codeset.find('@'));
}

bool isUtf8(const std::string &charset) {
    std::string plain;
    for (const char c : charset) {
        if (c != '-' && c != '_') plain += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return plain == "utf8";
}

ConvertedStream::ConvertedStream(std::ostream &stream, const std::string &charset) : stream_(stream) {
    if (isUtf8(charset)) return;
    converter_ = iconv_open((charset + "//TRANSLIT").c_str(), "UTF-8");
    // An unknown character set: ASCII is shown everywhere.
    if (converter_ == reinterpret_cast<iconv_t>(-1)) converter_ = iconv_open("ASCII//TRANSLIT", "UTF-8");
    // buffer_ stays null here, which tells the destructor that there is nothing to undo.
    if (converter_ == reinterpret_cast<iconv_t>(-1)) return;
    stream_.flush();
    original_ = stream_.rdbuf();
    buffer_ = new Buffer(original_, converter_);
    stream_.rdbuf(buffer_);
}

ConvertedStream::~ConvertedStream() {
    if (buffer_ == nullptr) return;
    // Flushing converts the complete characters first, so that convert(true) finds at most a cut
    // one; both need the converter, which is therefore closed last.
    stream_.flush();
    buffer_->convert(true);
    stream_.rdbuf(original_);
    delete buffer_;
    iconv_close(converter_);
}

void ConvertedStream::Buffer::convert(bool final) {
    char out[1024];
    size_t at = 0;
    while (at < pending_.size()) {
        char *in = pending_.data() + at;
        size_t left = pending_.size() - at;
        char *next = out;
        size_t room = sizeof out;
        const size_t done = iconv(converter_, &in, &left, &next, &room);
        // Saved at once, since sputn may change errno.
        const int error = errno;
        target_->sputn(out, next - out);
        at = pending_.size() - left;
        // E2BIG only means that out is full: at has moved past what was converted, and the next
        // turn continues with out empty.
        if (done != static_cast<size_t>(-1) || error == E2BIG) continue;
        if (error == EINVAL && !final) break;  // the rest of the character is still to come
        // Not UTF-8 (or cut short at the end): one "?" for the byte and
        // the continuation bytes after it.
        target_->sputc('?');
        // With "a" E2 82 at the end, iconv stops at 1; one "?" stands for E2, and the loop below
        // skips 82.
        ++at;
        while (at < pending_.size() && (static_cast<unsigned char>(pending_[at]) & 0xC0) == 0x80) ++at;
    }
    pending_.erase(0, at);
    if (final) {
        // A stateful set (ISO-2022-JP) returns to its initial state.
        char *next = out;
        size_t room = sizeof out;
        iconv(converter_, nullptr, nullptr, &next, &room);
        target_->sputn(out, next - out);
    }
}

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
    return target_->pubsync();
}

}  // namespace vorl::app
