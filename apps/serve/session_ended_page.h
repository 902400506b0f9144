// The page for a browser whose session was ended to make room for others:
// it says so and how to get back in, instead of a bare refusal.
#pragma once

#include <string>

#include "apps/serve/pages.h"

namespace vorl::serve {

std::string sessionEndedPage(const Chrome &chrome);

}  // namespace vorl::serve
