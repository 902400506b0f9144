// The style sheet and scripts of the web wizard, compiled into the program.
#pragma once

#include <optional>
#include <string_view>

namespace vorl::serve {

// The bytes of "style.css", "progress.js" or "keyboard.js"; nullopt for any other name.
std::optional<std::string_view> asset(std::string_view name);

}  // namespace vorl::serve
