/*
 * Resolves a path by hand, showing each name and link to the caller's callbacks before going
 * further. walkPath() keeps a queue of components still to walk and the directory reached so far;
 * a link's target is split by pathParts() and put at the front of that queue.
 */
#include "hostlib/outputs/path_walk.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <deque>

namespace vorl::host {

// "//a/b/" gives "a" and "b". The views point into the caller's text, which must outlive them.
std::vector<std::string_view> pathParts(std::string_view path) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const size_t end = slash == std::string_view::npos ? path.size() : slash;
        if (end > start) parts.push_back(path.substr(start, end - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return parts;
}

bool walkPath(std::string_view path, const PathWalk &steps) {
    std::string start;
    if (!path.starts_with('/')) {
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof cwd) == nullptr) return false;
        start = cwd;
        start += '/';
    }
    start += path;
    // The components still to walk, and the directory reached so far (its
    // links already replaced by what they point to).
    std::deque<std::string> rest;
    for (std::string_view part : pathParts(start)) rest.emplace_back(part);
    std::string reached;
    int links = 0;
    while (!rest.empty()) {
        const std::string part = std::move(rest.front());
        rest.pop_front();
        if (part == ".") continue;
        if (part == "..") {
            // "/a/b" is cut to "/a". At the root reached is empty and rfind() finds nothing; min()
            // turns that into 0, so ".." stays at the root.
            reached.erase(std::min(reached.size(), reached.rfind('/')));
            continue;
        }
        const std::string candidate = reached + "/" + part;
        if (steps.component && steps.component(candidate, rest.empty())) return true;
        struct stat info {};
        if (::lstat(candidate.c_str(), &info) != 0) return false;
        if (!S_ISLNK(info.st_mode)) {
            reached = candidate;
            continue;
        }
        if (steps.link && steps.link(candidate, info, reached)) return true;
        // Ends a loop of links, which would otherwise refill rest forever.
        if (++links > 40) return false;
        char to[PATH_MAX];
        const ssize_t length = ::readlink(candidate.c_str(), to, sizeof to);
        // A result that fills the buffer may have been cut short, so it is not followed.
        if (length <= 0 || static_cast<size_t>(length) >= sizeof to) return false;
        const std::string_view target(to, static_cast<size_t>(length));
        // A relative target continues from the link's own directory, which reached still holds.
        if (target.front() == '/') reached.clear();
        const std::vector<std::string_view> parts = pathParts(target);
        // Pushed in reverse to keep their order: target "x/y" before a remaining "z" gives x, y,
        // z.
        for (auto it = parts.rbegin(); it != parts.rend(); ++it) rest.emplace_front(*it);
    }
    return false;
}

}  // namespace vorl::host
