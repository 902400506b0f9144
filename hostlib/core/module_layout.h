// What a program and a module it loads must agree on: the sizes of the
// table the module returns and of every record that crosses between them,
// folded into one number. A module of another build (an older install
// found beside the program, a table with other members) carries another
// number and is refused instead of being called.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorl::host {

template <typename... Types>
constexpr uint64_t moduleLayout() {
    uint64_t hash = 1469598103934665603ULL;  // FNV-1a over the sizes
    ((hash = (hash ^ static_cast<uint64_t>(sizeof(Types))) * 1099511628211ULL), ...);
    return hash;
}

}  // namespace vorl::host
