#include "hostlib/session/stand_in.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace vorl::host {

namespace {

// The shipped files begin "DEMO BLACK SHEET DATA - stand-in" and "DEMO COLOR
// SHEET DATA - stand-in"; the printer's own data is binary and never does.
constexpr std::string_view kLead = "DEMO ";
constexpr std::string_view kMark = " SHEET DATA - stand-in";
constexpr size_t kHeadBytes = 64;

}  // namespace

bool isStandInSheet(const std::string &path) {
    // O_NONBLOCK: a FIFO named as a sheet must not hang the check.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    char head[kHeadBytes];
    size_t got = 0;
    while (got < sizeof head) {
        const ssize_t n = ::read(fd, head + got, sizeof head - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    const std::string_view text(head, got);
    if (!text.starts_with(kLead)) return false;
    const size_t mark = text.find(kMark);
    return mark != std::string_view::npos && mark > kLead.size();
}

bool isEmptySheet(const std::string &path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0;
}

bool hasStandInSheets(const Resources &resources) {
    return isStandInSheet(resources.sheetBlack) || isStandInSheet(resources.sheetColor) ||
           isEmptySheet(resources.sheetBlack) || isEmptySheet(resources.sheetColor);
}

}  // namespace vorl::host
