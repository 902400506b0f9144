// A path walked by hand as the system resolves it, one component at a
// time: "." and ".." where they stand, each link replaced by what it points
// to, so that a caller sees every name on the way before anything is
// opened.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vorl::host {

// The non-empty parts of path between its slashes.
std::vector<std::string_view> pathParts(std::string_view path);

struct PathWalk {
    // Each component reached, as a path from the root with the links before
    // it resolved, before it is looked at (last: no component follows it).
    // True stops the walk.
    std::function<bool(const std::string &path, bool last)> component;
    // Each link, before it is followed: its lstat and the directory it is
    // in (empty for the root). True stops the walk.
    std::function<bool(const std::string &link, const struct stat &info, const std::string &directory)> link;
};

// Walks path (a relative one from the working directory), following at
// most 40 links. True when a step stopped the walk; false when it ended
// otherwise: every component walked, one missing, a link that cannot be
// read or one too many, or no working directory.
bool walkPath(std::string_view path, const PathWalk &steps);

}  // namespace vorl::host
