/*
 * Builds the 403 page WebApp::handle sends to a browser whose cookie names an ended session, as
 * one string with every translated or output text put through escape(); the caller holds the texts
 * for reading meanwhile.
 */
#include "apps/serve/session_ended_page.h"

#include "apps/serve/html.h"
#include "apps/serve/page_language.h"
#include "hostlib/text/i18n.h"

namespace vorl::serve {

std::string sessionEndedPage(const Chrome &chrome) {
    const PageLanguage &language = pageLanguage(chrome.column);
    std::string out =
        "<!DOCTYPE html>\n<html lang=\"" + escape(language.tag) + "\">\n<head>\n<meta charset=\"utf-8\">\n";
    out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    out += "<title>" + escape(_("Session ended")) +
           "</title>\n<link rel=\"stylesheet\" href=\"/assets/style.css\">\n</head>\n<body>\n";
    out += "<header class=\"bar\">\n<span class=\"brand\">vorl</span>\n";
    out += "<span class=\"output\">" + escape(chrome.output.kind->bar(chrome.output)) + "</span>\n</header>\n<main>\n";
    out += "<section class=\"result\" id=\"session-ended\">\n<h1>" + escape(_("Session ended")) + "</h1>\n";
    out += "<p>" +
           escape(_("This browser's session was ended to make room for other browsers that opened the wizard's "
                    "address since it was last used.")) +
           "</p>\n";
    // No form or link stands here: this browser has no form token any more, so a POST from it
    // would be refused. Only the address with the token gives it a new session.
    out += "<p>" + escape(_("To go on, open the address that vorl serve printed (with its token) again.")) + "</p>\n";
    out += "</section>\n</main>\n</body>\n</html>\n";
    return out;
}

}  // namespace vorl::serve
