/*
 * Takes an exclusive flock on a descriptor that is already open and, when the lock is held
 * elsewhere, tries to name the holder. The lock lasts as long as the OutputLock that lockOutput()
 * returns. /proc/locks is read just for the error message, after the lock was refused.
 */
#include "hostlib/outputs/output_lock.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "hostlib/text/i18n.h"

namespace vorl::host {

namespace {

// The process holding a flock on the file of info, from /proc/locks
// ("1: FLOCK  ADVISORY  WRITE 4242 08:01:1234567 0 EOF"); 0 when unknown.
long lockHolder(const struct stat &info) {
    std::FILE *locks = std::fopen("/proc/locks", "re");
    if (locks == nullptr) return 0;
    long holder = 0;
    char line[256];
    while (holder == 0 && std::fgets(line, sizeof line, locks) != nullptr) {
        char type[16];
        long pid = 0;
        unsigned major = 0;
        unsigned minor = 0;
        uintmax_t inode = 0;
        // The example line gives FLOCK, 4242, 8, 1 and 1234567: five values, the device in
        // hexadecimal and the inode in decimal. A waiter's line has "->" before FLOCK, so the
        // number is not found where expected and the line is skipped.
        if (std::sscanf(line, "%*[^:]: %15s %*s %*s %ld %x:%x:%" SCNuMAX, type, &pid, &major, &minor, &inode) != 5)
            continue;
        if (std::strcmp(type, "FLOCK") == 0 && inode == info.st_ino && major == ::major(info.st_dev) &&
            minor == ::minor(info.st_dev))
            holder = pid;
    }
    std::fclose(locks);
    return holder;
}

}  // namespace

OutputLock::~OutputLock() { ::flock(fd_, LOCK_UN); }

std::unique_ptr<OutputLock> lockOutput(int fd, const std::string &name, Error *error) {
    int locked = 0;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked == 0) return std::make_unique<OutputLock>(fd);
    // Saved at once, because the calls below may change errno.
    const int cause = errno;
    if (cause != EWOULDBLOCK) {
        fail(error, ErrorKind::printer,
             format(_("%1$s: cannot lock the output: %2$s (errno %3$s)"),
                    {name, std::strerror(cause), std::to_string(cause)}));
        return nullptr;
    }
    struct stat info {};
    // A failed fstat gives 0, which selects the message without a pid.
    const long holder = ::fstat(fd, &info) == 0 ? lockHolder(info) : 0;
    fail(error, ErrorKind::printer,
         holder > 0 ? format(_("%1$s: the printer is in use by another vorl (pid %2$s); nothing was sent"),
                             {name, std::to_string(holder)})
                    : format(_("%1$s: the printer is in use by another vorl; nothing was sent"), {name}));
    return nullptr;
}

}  // namespace vorl::host
