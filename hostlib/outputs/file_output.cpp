/*
 * Writes a job to a regular file without touching the file named until the end. openFileOutput
 * checks the links on the way, opens the directory and the file, locks the file and hands both
 * descriptors to a FileOutput. That object collects the bytes in a new file in the same directory;
 * finish then renames it over the old one or, for a link or a file with several names, copies it
 * into the old one. A failed job leaves its bytes under another name. The remaining functions
 * refuse paths under /dev and the program's own files.
 */
#include "hostlib/outputs/file_output.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "hostlib/core/stop_request.h"
#include "hostlib/outputs/output_lock.h"
#include "hostlib/outputs/path_walk.h"
#include "hostlib/text/i18n.h"

namespace vorl::host {

namespace {

namespace fs = std::filesystem;

// Takes the error number as an argument, so a caller can save errno before other calls change it.
// EACCES gives "Permission denied (errno 13)".
std::string errnoText(int error) {
    return std::string(std::strerror(error)) + " (errno " + std::to_string(error) + ")";
}

// A link that another user owns in a directory others may write: following
// it would let that user choose the file this run replaces.
bool untrustedLink(const struct stat &link, const struct stat &dir) {
    // A link owned by this process's effective user or by the directory's owner is accepted
    // whatever the mode: the directory's owner could replace its entries anyway.
    if (link.st_uid == ::geteuid() || link.st_uid == dir.st_uid) return false;
    // Either bit is enough. With /tmp owned by root at mode 1777, a link of uid 1001 met by a run
    // of uid 1000 gives true; in a directory of mode 0755 the same link gives false.
    return (dir.st_mode & (S_ISVTX | S_IWOTH)) != 0;
}

// An empty dir stands for the root directory and is shown as "/".
Error refusedLink(const std::string &link, uid_t owner, const std::string &dir) {
    return {ErrorKind::usage,
            format(_("%1$s is a symbolic link of another user (uid %2$s) in %3$s, a directory others may write: it "
                     "is not followed; remove it, or name the file it points to if you mean that file"),
                   {link, std::to_string(owner), dir.empty() ? std::string("/") : dir})};
}

// The devices of /dev and of the file systems mounted under it that hold
// device nodes or memory (devtmpfs, tmpfs, devpts, mqueue, hugetlbfs).
std::set<dev_t> devDevices() {
    // A set of device numbers, so that isUnderDev can recognise a file by its st_dev, whatever
    // path led to it.
    std::set<dev_t> devices;
    if (struct stat dev{}; ::stat("/dev", &dev) == 0) {
        struct stat root {};
        // Where /dev is a plain directory of the root file system its device number is that of /,
        // and adding it would make every file on that file system count as being under /dev.
        if (::stat("/", &root) != 0 || root.st_dev != dev.st_dev) devices.insert(dev.st_dev);
    }
    std::ifstream mounts("/proc/self/mountinfo");
    std::string line;
    // A mountinfo line holds id, parent, major:minor, root and mount point, then options and a
    // varying number of optional fields closed by "-", then the type. The inner loop skips to that
    // dash because the position of the type is not fixed.
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string id, parent, numbers, root, point, field;
        fields >> id >> parent >> numbers >> root >> point;
        while (fields >> field && field != "-") {}
        std::string type;
        fields >> type;
        // The slash in the prefix matters: a mount at /devel is not one under /dev.
        if (point != "/dev" && !point.starts_with("/dev/")) continue;
        // An ordinary disk file system mounted below /dev is left out, since its device number
        // would also match its files wherever else it is mounted.
        if (type != "devtmpfs" && type != "tmpfs" && type != "devpts" && type != "mqueue" && type != "hugetlbfs") {
            continue;
        }
        // "0:5" becomes makedev(0, 5), the form st_dev has; a field that does not parse adds
        // nothing.
        unsigned major = 0, minor = 0;
        if (std::sscanf(numbers.c_str(), "%u:%u", &major, &minor) == 2) devices.insert(::makedev(major, minor));
    }
    return devices;
}

// The directory of a path as named, and the last component.
struct Place {
    std::string dir;   // "." for a bare name
    std::string name;  // empty, "." or "..": no file
};

// Splits by text alone, looking at no file. "out/job.prn" gives "out" and "job.prn", "/job.prn"
// gives "/" and "job.prn", "job.prn" gives "." and "job.prn". "out/jobs/" gives "out" and an empty
// name, which openFileOutput refuses as a directory.
Place placeOf(const std::string &path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const size_t slash = trimmed.rfind('/');
    if (slash == std::string::npos) return {".", trimmed};
    return {slash == 0 ? "/" : trimmed.substr(0, slash), path.back() == '/' ? "" : trimmed.substr(slash + 1)};
}

// An inode number is unique only within its device, so both must match.
bool sameFile(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A name beside the file for the new bytes: NAME.XXXXXX, created O_EXCL.
int createBeside(int dir, const std::string &name, std::string *created) {
    // 62 characters, plus the closing zero byte that sizeof counts and the modulus below leaves
    // out.
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // A name already taken is tried again with new random letters, up to 100 times; any other
    // failure ends the search at once with errno set for the caller.
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[6] = {};
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return -1;
        std::string candidate = name + ".";
        for (unsigned char byte : random) candidate += kLetters[byte % (sizeof kLetters - 1)];
        // 0666 less the umask, as a file made by open(2) would be.
        const int fd = ::openat(dir, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            *created = candidate;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

// Writes the whole length over as many calls as it takes. A write of zero bytes sets errno to EIO,
// so that callers can read a cause after every false.
bool writeAll(int fd, const uint8_t *bytes, size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd, bytes, length);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return false;
        if (written == 0) {
            errno = EIO;
            return false;
        }
        bytes += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

// One job on its way to a file. It owns the directory, the file named and the new file beside it,
// and every way out (finish or the destructor) closes them and leaves the new file renamed, kept
// apart or removed.
class FileOutput : public PrinterOutput {
public:
    // Takes over dir, target and the lock: from here on only this object closes them. The base
    // class is initialised first, so it reads path before path_ is moved from it.
    FileOutput(std::string path, Place place, int dir, int target, struct stat old, bool created, bool inPlace,
               std::unique_ptr<OutputLock> lock)
        : PrinterOutput(path, OutputRole::file),
          path_(std::move(path)),
          place_(std::move(place)),
          dir_(dir),
          target_(target),
          old_(old),
          created_(created),
          inPlace_(inPlace),
          lock_(std::move(lock)) {}
    ~FileOutput() override {
        if (!finished_) {
            // Never finished (a host gave up on it): what was sent is kept apart.
            finished_ = true;
            // keepApart clears pendingName_, so the discardNew after it then has nothing left to
            // remove. With no bytes delivered, discardNew deletes the new file instead.
            if (delivered_ > 0) keepApart();
            discardNew();
            removeCreated();
        }
        release();
    }

    // Makes the new file that send writes to. On failure the caller drops the object, and the
    // destructor removes what was made so far.
    bool open(Error *error) {
        // In the same directory, because a rename cannot cross file systems.
        pending_ = createBeside(dir_, place_.name, &pendingName_);
        if (pending_ < 0) {
            const int cause = errno;
            return host::fail(error, ErrorKind::printer,
                              format(_("cannot create a file beside %1$s: %2$s"), {path_, errnoText(cause)}));
        }
        // Not for a file this run created, which has no earlier owner or mode to carry over, nor
        // for one written in place, which keeps its own.
        if (!created_ && !inPlace_) {
            // The replaced file's owner and group where the process may (the
            // group alone as a member of it), then its mode (a change of
            // owner clears the set-id bits).
            if (::fchown(pending_, old_.st_uid, old_.st_gid) != 0 &&
                ::fchown(pending_, static_cast<uid_t>(-1), old_.st_gid) != 0) {
                // Neither: the file is this process's, as a new one would be.
            }
            if (::fchmod(pending_, old_.st_mode & 07777) != 0) {
                const int cause = errno;
                return host::fail(error, ErrorKind::printer,
                                  format(_("cannot give the file beside %1$s the mode of the file it replaces: %2$s"),
                                         {path_, errnoText(cause)}));
            }
        }
        return true;
    }

    bool finish(Error *error) override {
        // Once: the file is put in place (or kept apart) by the first call.
        if (finished_) return !failed(error);
        // Set before the work, so that neither a second call nor the destructor puts the file in
        // place or keeps it apart again.
        finished_ = true;
        // The flush comes before delivered_ is looked at: a short job may still be wholly in the
        // buffer. The error is not asked for here but fetched below with failed.
        const bool flushed = PrinterOutput::finish(nullptr);
        if (delivered_ == 0) {
            // Nothing sent: the old file stays as it was.
            discardNew();
            removeCreated();
            release();
            return !failed(error);
        }
        bool done = flushed && !stoppedAtOnce();
        // The bytes reach the disk before the rename; otherwise a crash could leave the name
        // pointing at a file whose contents were never saved.
        if (done && ::fsync(pending_) != 0) done = failWith(N_("cannot save the bytes for %1$s: %2$s"), errno);
        if (done && inPlace_) {
            done = copyInPlace();
        } else if (done) {
            done = putInPlace();
        }
        if (done) {
            // After a rename there is nothing left to discard; after a copy in place this removes
            // the file the copy was made from.
            discardNew();
            release();
            return true;
        }
        Error why;
        failed(&why);
        // The order matters: keepApart and removeCreated work through dir_, and removeCreated also
        // compares with target_, both of which release closes.
        const std::string kept = keepApart();
        removeCreated();
        release();
        if (!kept.empty()) {
            why.message += "; " + format(_("the %1$s bytes sent are kept in %2$s"), {std::to_string(delivered_), kept});
            // From here the output goes by the name of the file that really holds the bytes.
            name_ = kept;
        }
        if (error != nullptr) *error = std::move(why);
        return false;
    }

protected:
    // Counts what the file took, also when a write takes part of the bytes
    // and the next one fails (a full disk): delivered() is what the file holds.
    int32_t send(const uint8_t *bytes, size_t length) override {
        // Only the strongest stop level interrupts the writing; under any lesser one the bytes
        // still go out.
        if (stopRequested() == StopLevel::now) {
            fail(ECANCELED, OutputAction::stoppedWriting);
            return -1;
        }
        // Repeats only when a signal interrupts the call. A write that took part of the bytes is
        // returned as it is, with the smaller count.
        for (;;) {
            // Capped so that the count fits the int32_t returned.
            const ssize_t written = ::write(pending_, bytes, std::min<size_t>(length, INT32_MAX));
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) {
                fail(written == 0 ? EIO : errno, OutputAction::writing);
                return -1;
            }
            accepted(static_cast<int32_t>(written));
            return static_cast<int32_t>(written);
        }
    }

private:
    // pattern (N_): %1$s the path, %2$s the cause.
    bool failWith(const char *pattern, int cause) {
        fail(format(translate(pattern), {path_, errnoText(cause)}));
        return false;
    }

    // The entry still names the file opened (or the link it was opened by).
    bool stillNamed() {
        // Guards the last step: if the name was removed or given to another file during the job,
        // that other file must not be overwritten.
        struct stat now {
        }, opened{};
        if (::fstatat(dir_, place_.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || ::fstat(target_, &opened) != 0) {
            return false;
        }
        // Without a link, the entry itself must be the file opened. With one, the entry must still
        // be the same link and following it must still lead to that file.
        if (!inPlace_ || !S_ISLNK(old_.st_mode)) return sameFile(now, opened);
        struct stat through {};
        return sameFile(now, old_) && ::fstatat(dir_, place_.name.c_str(), &through, 0) == 0 &&
               sameFile(through, opened);
    }

    bool putInPlace() {
        // Closed before the rename because close can report a write error too. pending_ becomes -1
        // either way, so the descriptor is not closed twice, while pendingName_ stays for
        // keepApart.
        if (::close(pending_) != 0 && errno != EINTR) {
            pending_ = -1;
            return failWith(N_("cannot save the bytes for %1$s: %2$s"), errno);
        }
        pending_ = -1;
        if (!stillNamed()) {
            return failWith(N_("%1$s changed while the job was written; it was not replaced: %2$s"), EEXIST);
        }
        if (::renameat(dir_, pendingName_.c_str(), dir_, place_.name.c_str()) != 0) {
            return failWith(N_("cannot put %1$s in place: %2$s"), errno);
        }
        // The temporary name no longer exists; clearing it keeps discardNew and keepApart from
        // acting on it.
        pendingName_.clear();
        ::fsync(dir_);  // the rename on the disk; a directory that cannot be synced loses nothing yet
        return true;
    }

    // The file written where it is, through the descriptor opened, from the
    // bytes saved beside it.
    bool copyInPlace() {
        // Checked before the truncation, which drops the old contents.
        if (!stillNamed()) {
            return failWith(N_("%1$s changed while the job was written; it was not written: %2$s"), EEXIST);
        }
        if (::ftruncate(target_, 0) != 0) return failWith(N_("cannot write %1$s in place: %2$s"), errno);
        const int flags = ::fcntl(target_, F_GETFL);
        // The file was opened with O_NONBLOCK only so that the open could not hang; the copy uses
        // ordinary blocking writes.
        if (flags >= 0) ::fcntl(target_, F_SETFL, flags & ~O_NONBLOCK);
        std::vector<uint8_t> buffer(kOutputBuffer);
        off_t at = 0;
        for (;;) {
            // Reads at an explicit offset, as the position of pending_ stands at its end after the
            // job was written. target_ was never written before, so its own position is still 0.
            const ssize_t got = ::pread(pending_, buffer.data(), buffer.size(), at);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return failWith(N_("cannot read back the bytes for %1$s: %2$s"), errno);
            if (got == 0) break;
            if (!writeAll(target_, buffer.data(), static_cast<size_t>(got))) {
                const int cause = errno;
                // TRANSLATORS: both forms are the same in English; give each
                // form of your language.
                fail(format(P_("writing %1$s in place failed after %2$s bytes: %3$s",
                               "writing %1$s in place failed after %2$s bytes: %3$s", static_cast<uint64_t>(at)),
                            {path_, std::to_string(at), errnoText(cause)}));
                return false;
            }
            at += got;
        }
        if (::fsync(target_) != 0) return failWith(N_("cannot save %1$s: %2$s"), errno);
        return true;
    }

    // What was sent, under NAME.partial, else under its temporary name: the
    // path it is kept at, empty when nothing is kept.
    std::string keepApart() {
        // An empty name means the new file was already renamed, kept or removed, or never made.
        if (pendingName_.empty()) return {};
        if (pending_ >= 0) ::close(pending_);
        pending_ = -1;
        const std::string partial = place_.name + ".partial";
        std::string kept = pendingName_;
        // The rename replaces a .partial left by an earlier run; if it fails, the bytes stay under
        // the temporary name.
        if (::renameat(dir_, pendingName_.c_str(), dir_, partial.c_str()) == 0) kept = partial;
        pendingName_.clear();
        // Builds the path the way the person wrote it: "job.prn" gives "job.prn.partial",
        // "./job.prn" gives "./job.prn.partial", and a file in / gets a single slash.
        return place_.dir == "." && path_.find('/') == std::string::npos
                   ? kept
                   : (place_.dir == "/" ? "/" + kept : place_.dir + "/" + kept);
    }

    // Does nothing when the file was already renamed or kept, so it can follow any outcome.
    void discardNew() {
        if (pending_ >= 0) ::close(pending_);
        pending_ = -1;
        if (!pendingName_.empty()) ::unlinkat(dir_, pendingName_.c_str(), 0);
        pendingName_.clear();
    }

    // The empty file this run made to hold the lock is no output of it.
    void removeCreated() {
        if (!created_ || target_ < 0) return;
        // The name is removed only while it still belongs to the file this run created; a file put
        // there since by someone else stays.
        struct stat now {
        }, opened{};
        if (::fstatat(dir_, place_.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(target_, &opened) == 0 &&
            sameFile(now, opened)) {
            ::unlinkat(dir_, place_.name.c_str(), 0);
        }
        created_ = false;
    }

    // The lock goes first, while the descriptor it was taken on is still open. Each member is
    // reset, so the destructor can call this again after finish.
    void release() {
        lock_.reset();
        if (target_ >= 0) ::close(target_);
        target_ = -1;
        if (dir_ >= 0) ::close(dir_);
        dir_ = -1;
    }

    std::string path_;
    Place place_;
    // Entries are looked up, created and renamed relative to this descriptor, so a directory
    // renamed during the job is still the one used.
    int dir_;
    // The file named, held open for its lock and for comparing; bytes go to it only in
    // copyInPlace.
    int target_;
    // What the name itself was before the opening: the link's own data for a symbolic link, all
    // zero when this run created the file.
    struct stat old_;
    bool created_;
    bool inPlace_;
    std::unique_ptr<OutputLock> lock_;
    // The new file, or -1 when closed; its name can outlive the descriptor.
    int pending_ = -1;
    std::string pendingName_;
    bool finished_ = false;
};

// Follows links, so a link to the history counts as the history. Files without a path or that
// cannot be examined are skipped; *which is set only when the result is true.
bool sameOwnFile(const struct stat &output, std::span<const OwnFile> files, const OwnFile **which) {
    for (const OwnFile &file : files) {
        struct stat own {};
        if (file.path.empty() || ::stat(file.path.c_str(), &own) != 0) continue;
        if (sameFile(own, output)) {
            *which = &file;
            return true;
        }
    }
    return false;
}

bool refuseOwnFile(const std::string &role, const std::string &name, const OwnFile &file, Error *error) {
    return fail(error, ErrorKind::usage,
                format(_("%1$s %2$s is %3$s %4$s; an output can never be one of the program's own files"),
                       {role, name, file.role, file.path}));
}

}  // namespace

Error missingPrinter(const std::string &path) {
    return {ErrorKind::printer,
            format(_("no printer at %1$s, and nothing is ever created under /dev: check that the printer is plugged "
                     "in and switched on, what `ls /dev/usb` shows, and that the kernel's usblp driver is loaded "
                     "(`lsmod | grep usblp`); for a printer set up in CUPS, use --queue NAME"),
                   {path})};
}

Error fileUnderDev(const std::string &path) {
    return {ErrorKind::printer,
            format(_("%1$s is a regular file, not a printer: a file under /dev is what a program left when "
                     "the printer was not there; remove it (rm %1$s) and plug the printer in"),
                   {path})};
}

bool isUnderDev(const struct stat &info) {
    // Read once, at the first call; later mounts under /dev are not noticed.
    static const std::set<dev_t> devices = devDevices();
    if (devices.count(info.st_dev) != 0) return true;
    struct stat dev {};
    // Covers a /dev that is a plain directory of the root file system, which the set leaves out.
    return S_ISDIR(info.st_mode) && ::stat("/dev", &dev) == 0 && sameFile(dev, info);
}

bool checkLinksOnTheWay(const std::string &path, Error *error) {
    // Called for each link the walk meets; true ends the walk, and the negated result below turns
    // that into a refusal.
    const auto refused = [&](const std::string &link, const struct stat &info, const std::string &reached) {
        struct stat dir {};
        if (::stat(reached.empty() ? "/" : reached.c_str(), &dir) != 0 || !untrustedLink(info, dir)) return false;
        if (error != nullptr) *error = refusedLink(link, info.st_uid, reached);
        return true;
    };
    // Anything else the walk meets (a missing component, a loop) the open says.
    return !walkPath(path, {.component = {}, .link = refused});
}

std::unique_ptr<PrinterOutput> openFileOutput(const std::string &path, Error *error) {
    if (!checkLinksOnTheWay(path, error)) return nullptr;
    Place place = placeOf(path);
    if (place.name.empty() || place.name == "." || place.name == "..") {
        fail(error, ErrorKind::usage, format(_("%1$s is a directory; name a printer's device or a file"), {path}));
        return nullptr;
    }
    const auto cannot = [&](int cause) -> std::unique_ptr<PrinterOutput> {
        fail(error, ErrorKind::printer, format(_("cannot open %1$s for writing: %2$s"), {path, errnoText(cause)}));
        return nullptr;
    };
    int dir = ::open(place.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A directory may allow entering and creating files but not listing them. O_PATH needs no read
    // permission and still serves the calls relative to the directory.
    if (dir < 0 && errno == EACCES) dir = ::open(place.dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return cannot(errno);
    int fd = -1;
    bool created = false;
    // Undoes what was opened so far, removing the file only if this run created it. Used until the
    // FileOutput takes over the descriptors.
    const auto refuse = [&](Error why) -> std::unique_ptr<PrinterOutput> {
        if (fd >= 0) {
            if (created) ::unlinkat(dir, place.name.c_str(), 0);
            ::close(fd);
        }
        ::close(dir);
        if (error != nullptr) *error = std::move(why);
        return nullptr;
    };
    const auto changed = [&]() {
        return refuse({ErrorKind::printer,
                       format(_("%1$s changed between its check and its opening; nothing was sent"), {path})});
    };
    // pattern (N_): %1$s the path, %2$s the cause.
    const auto unopened = [&](const char *pattern, int cause) {
        return format(translate(pattern), {path, errnoText(cause)});
    };
    struct stat where {};
    if (::fstat(dir, &where) != 0) return refuse({ErrorKind::printer, unopened(N_("cannot open %1$s: %2$s"), errno)});
    struct stat old {};
    // Looks at the entry itself, not through a link, so that a link can be judged by its own
    // owner.
    if (::fstatat(dir, place.name.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) return refuse({ErrorKind::printer, unopened(N_("cannot open %1$s: %2$s"), errno)});
        if (isUnderDev(where)) return refuse(missingPrinter(path));
        // O_EXCL: a file that appeared since the look above makes this fail with EEXIST, reported
        // as a change and not overwritten.
        fd = ::openat(dir, place.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0)
            return errno == EEXIST
                       ? changed()
                       : refuse({ErrorKind::printer, unopened(N_("cannot open %1$s for writing: %2$s"), errno)});
        created = true;
    } else {
        const bool link = S_ISLNK(old.st_mode);
        if (link && untrustedLink(old, where)) return refuse(refusedLink(path, old.st_uid, place.dir));
        if (!link && !S_ISREG(old.st_mode)) return changed();
        // O_NONBLOCK keeps the open from waiting if the name has become a pipe without a reader;
        // that fails with ENXIO. A link put in a plain file's place fails with ELOOP through
        // O_NOFOLLOW.
        fd = ::openat(dir, place.name.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (link ? 0 : O_NOFOLLOW));
        if (fd < 0) {
            const int cause = errno;
            if (cause == ELOOP || cause == ENXIO) return changed();
            return refuse(
                {ErrorKind::printer, format(_("cannot open %1$s for writing: %2$s"), {path, errnoText(cause)})});
        }
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) return refuse({ErrorKind::printer, unopened(N_("cannot open %1$s: %2$s"), errno)});
    // The checks above looked at a name; this one looks at what was really opened, which must be a
    // regular file and the same one.
    if (!S_ISREG(info.st_mode) || (!created && !S_ISLNK(old.st_mode) && !sameFile(info, old))) return changed();
    if (S_ISLNK(old.st_mode)) {
        // Still the link checked, and it led to the file opened.
        struct stat now {
        }, through{};
        if (::fstatat(dir, place.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(now, old) ||
            ::fstatat(dir, place.name.c_str(), &through, 0) != 0 || !sameFile(through, info)) {
            return changed();
        }
    }
    // The file is tested as well as its directory, since a link elsewhere can lead into /dev.
    if (isUnderDev(info) || isUnderDev(where)) return refuse(created ? missingPrinter(path) : fileUnderDev(path));
    std::unique_ptr<OutputLock> lock = lockOutput(fd, path, error);
    if (!lock) {
        // A copy, because refuse moves its argument into *error once it has cleaned up.
        Error why = error != nullptr ? *error : Error{};
        return refuse(std::move(why));
    }
    // A rename would replace the link itself, or detach one of several hard links from the rest:
    // with st_nlink 2, the second name would keep the old contents.
    const bool inPlace = !created && (S_ISLNK(old.st_mode) || info.st_nlink > 1);
    // The descriptors now belong to output, so a failure below returns directly; refuse would
    // close them a second time.
    auto output = std::make_unique<FileOutput>(path, std::move(place), dir, fd, old, created, inPlace, std::move(lock));
    if (!output->open(error)) return nullptr;
    return output;
}

bool checkNotOwnFile(const std::string &role, const std::string &path, std::span<const OwnFile> files, Error *error) {
    const OwnFile *which = nullptr;
    if (struct stat output{}; ::stat(path.c_str(), &output) == 0) {
        return !sameOwnFile(output, files, &which) || refuseOwnFile(role, path, *which, error);
    }
    // Not there yet: the file it would become.
    std::error_code ignored;
    // Resolves links in the part that exists and tidies the rest as text: from /home/u, "a/../log"
    // becomes /home/u/log, so different spellings of one place compare equal.
    const fs::path place = fs::weakly_canonical(fs::absolute(path, ignored), ignored);
    for (const OwnFile &file : files) {
        std::error_code failed;
        // The error code is tested last, once the calls before it have been able to set it.
        if (!file.path.empty() && fs::weakly_canonical(fs::absolute(file.path, failed), failed) == place && !failed) {
            return refuseOwnFile(role, path, file, error);
        }
    }
    return true;
}

bool checkNotOwnFile(const std::string &role, int fd, std::span<const OwnFile> files, Error *error) {
    struct stat output {};
    const OwnFile *which = nullptr;
    if (::fstat(fd, &output) != 0 || !sameOwnFile(output, files, &which)) return true;
    // An open descriptor has no path to show, so it is named by its number: 3 gives "(descriptor
    // 3)".
    return refuseOwnFile(role, fd == STDOUT_FILENO ? "(standard output)" : "(descriptor " + std::to_string(fd) + ")",
                         *which, error);
}

}  // namespace vorl::host
