/*
 * Makes the directories above a user's file, outermost first, so that each one's parent is there
 * before it.
 */
#include "hostlib/userfiles/user_directories.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "hostlib/text/i18n.h"
#include "hostlib/text/visible_text.h"

namespace vorl::host {

bool makeParentDirectories(const std::string &path, Error *error) {
    // Starting at 1 skips the root's slash: "/a/b/c" makes "/a", then "/a/b", and leaves "c"
    // alone.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            return fail(error, ErrorKind::input,
                        format(_("cannot make the directory %1$s: %2$s"), {visibleText(part), std::strerror(errno)}));
        }
    }
    return true;
}

}  // namespace vorl::host
