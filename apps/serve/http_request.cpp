/*
 * Turns the raw text of a web request into values and builds ready-made answers. Urlencoded text
 * is cut at '&' and '=' first and percent-decoded afterwards, so an escaped separator stays part
 * of its name or value. One malformed pair refuses the whole text, while a cookie is looked up
 * leniently and returned undecoded.
 */
#include "apps/serve/http_request.h"
#include "hostlib/text/trim.h"

namespace vorl::serve {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%') {
            // Both digits must lie within the text: for "%2" the size is 2, so 0 + 2 >= 2 refuses
            // it before text[i + 2] is read.
            if (i + 2 >= text.size()) return std::nullopt;
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            // "%2F" gives 2 * 16 + 15 = 47, which is '/'.
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string_view trimSpaces(std::string_view text) { return host::trimmed(text, host::kSpaceAndTab); }

}  // namespace

Response Response::redirect(std::string location) {
    Response response = empty(303);
    response.headers.emplace_back("Location", std::move(location));
    return response;
}

Response Response::html(std::string body, int status) {
    return Response{status, "text/html; charset=utf-8", std::move(body), {}};
}

std::optional<Fields> parseUrlEncoded(std::string_view text) {
    Fields fields;
    while (!text.empty()) {
        const size_t amp = text.find('&');
        const std::string_view pair = text.substr(0, amp);
        text = amp == std::string_view::npos ? std::string_view{} : text.substr(amp + 1);
        // Stray separators, as in "a=1&&b=2", are skipped.
        if (pair.empty()) continue;
        const size_t equals = pair.find('=');
        const std::optional<std::string> name = percentDecode(pair.substr(0, equals));
        const std::optional<std::string> value =
            percentDecode(equals == std::string_view::npos ? std::string_view{} : pair.substr(equals + 1));
        if (!name || !value) return std::nullopt;
        // Names are compared after decoding, so "a=1&%61=2" gives the name a twice and is refused.
        if (!fields.emplace(*name, *value).second) return std::nullopt;
    }
    return fields;
}

std::string cookieValue(std::string_view header, std::string_view name) {
    while (!header.empty()) {
        const size_t semicolon = header.find(';');
        const std::string_view pair = trimSpaces(header.substr(0, semicolon));
        header = semicolon == std::string_view::npos ? std::string_view{} : header.substr(semicolon + 1);
        const size_t equals = pair.find('=');
        if (equals != std::string_view::npos && pair.substr(0, equals) == name) {
            // Cut at the first '=', so the value may hold more of them; the first cookie of that
            // name wins.
            return std::string(pair.substr(equals + 1));
        }
    }
    return {};
}

}  // namespace vorl::serve
