// Text into HTML: every byte of page text that the plug-in, its catalogue or
// a file gave us is escaped, so none of it can become markup or script.
#pragma once

#include <string>
#include <string_view>

namespace vorl::serve {

// & < > " ' as character references; control characters other than line
// feed and tab dropped. Safe in element content and in quoted attributes.
std::string escape(std::string_view text);

// As escape(), with each line feed turned into <br>: a message keeps its
// line breaks.
std::string escapeLines(std::string_view text);

}  // namespace vorl::serve
