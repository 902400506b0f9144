#include "apps/serve/session_ended_page.h"

#include "apps/serve/html.h"

namespace vorl::serve {

std::string sessionEndedPage(const Chrome &chrome) {
    std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    out += "<title>Session ended</title>\n<link rel=\"stylesheet\" href=\"/assets/style.css\">\n</head>\n<body>\n";
    out += "<header class=\"bar\">\n<span class=\"brand\">vorl</span>\n";
    out += "<span class=\"output\">Output: " + escape(chrome.outputShort) + "</span>\n</header>\n<main>\n";
    out += "<section class=\"result\" id=\"session-ended\">\n<h1>Session ended</h1>\n";
    out +=
        "<p>This browser's session was ended to make room for other browsers that opened the wizard's "
        "address since it was last used.</p>\n";
    out += "<p>To go on, open the address that <code>vorl serve</code> printed (with its token) again.</p>\n";
    out += "</section>\n</main>\n</body>\n</html>\n";
    return out;
}

}  // namespace vorl::serve
