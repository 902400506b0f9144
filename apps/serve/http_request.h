// What the web application sees of a request and gives back, independent of
// the HTTP library, and the parsers for the few encodings it accepts
// (query strings, urlencoded forms, the Cookie header).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorl::serve {

using Fields = std::map<std::string, std::string, std::less<>>;

struct Request {
    std::string method;  // "GET", "POST", ...
    std::string path;    // without the query
    Fields query;        // decoded query arguments
    std::string host;    // the Host header ("" when missing)
    std::string origin;  // the Origin header ("" when missing)
    std::string cookie;  // this program's session cookie ("" when missing)
    std::string contentType;
    std::string body;
};

struct Response {
    int status = 200;
    std::string contentType;  // empty with an empty body
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // beyond the fixed security headers

    // A refusal or a missing page: the status and nothing else.
    static Response empty(int status) { return Response{status, {}, {}, {}}; }
    // 303 See Other to location.
    static Response redirect(std::string location);
    static Response html(std::string body, int status = 200);
};

// "a=1&b=x%20y" -> {a: "1", b: "x y"}; '+' is a space. Nullopt for a bad
// percent escape or a name given twice.
std::optional<Fields> parseUrlEncoded(std::string_view text);

// The value of cookie `name` in a Cookie header ("" when absent).
std::string cookieValue(std::string_view header, std::string_view name);

}  // namespace vorl::serve
