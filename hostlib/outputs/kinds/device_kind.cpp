// A printer's device node (/dev/usb/lp0, /dev/lp0): a character device
// that exists. A missing path under /dev is a missing printer: nothing is
// ever created there.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "hostlib/outputs/output_kind.h"
#include "hostlib/outputs/path_output.h"
#include "hostlib/text/i18n.h"

namespace vorl::host {

namespace {

// /dev/null and /dev/zero: devices that take every byte and keep none, so
// nothing sent there reaches a printer.
bool discardsWrites(const OutputTarget &target) {
    // Asked of the node and not of the name, so a link to /dev/null counts too. /dev/full, minor
    // 7, is not included: it refuses writes instead of dropping them.
    struct stat info {};
    return ::stat(target.path.c_str(), &info) == 0 && S_ISCHR(info.st_mode) && ::major(info.st_rdev) == 1 &&
           (::minor(info.st_rdev) == 3 || ::minor(info.st_rdev) == 5);
}

// Major number 1: the memory devices (null, zero, full, random, ...).
constexpr unsigned kMemoryDeviceMajor = 1;

// Claims character devices by what the path is, and words its messages by whether the device
// passes bytes on or drops them.
class DeviceKind final : public OutputKind {
public:
    std::string_view name() const override { return "device"; }
    const char *valueHelp() const override { return N_("a device such as /dev/usb/lp0"); }
    bool takesPaths() const override { return true; }

    Claim parsePath(const std::string &path, const PathFacts &facts, OutputTarget *, Error *error) const override {
        // The type alone decides for a path that exists; a regular file under /dev is therefore
        // not claimed here.
        if (facts.exists) return S_ISCHR(facts.info.st_mode) ? Claim::taken : Claim::no;
        // Refused, not merely unclaimed: otherwise the path could be taken for a new file to
        // create.
        if (facts.missing && wouldBeUnderDev(path)) {
            if (error != nullptr) *error = missingPrinter(path);
            return Claim::refused;
        }
        return Claim::no;
    }

    OutputRole role(const OutputTarget &) const override { return OutputRole::printer; }
    bool mayWait() const override { return true; }

    std::string describe(const OutputTarget &target) const override {
        if (discardsWrites(target)) return format(_("%1$s, which discards what it receives"), {target.path});
        return format(_("the printer at %1$s"), {target.path});
    }
    std::string announce(const OutputTarget &target) const override {
        // Looked up anew at each call, so the text follows what the path is at that moment.
        if (discardsWrites(target)) {
            return format(_("output: %1$s \u2014 it discards what it receives: nothing reaches a printer"),
                          {target.path});
        }
        return format(_("output: %1$s \u2014 the printer behind it receives the jobs"), {target.path});
    }
    std::string whereJobsGo(const OutputTarget &target) const override {
        // A device that drops its bytes has no printer to name, so the general wording of the base
        // class is used, as in bar.
        if (discardsWrites(target)) return OutputKind::whereJobsGo(target);
        return format(_("The jobs go to the printer at %1$s."), {target.path});
    }
    std::string bar(const OutputTarget &target) const override {
        if (discardsWrites(target)) return OutputKind::bar(target);
        return format(_("Output: the printer at %1$s"), {target.path});
    }

    // Empty for the memory devices, which stand for no printer; /dev/usb/lp0 gives
    // "device:/dev/usb/lp0". The path is used as written, so a second link to the same node has an
    // identity of its own.
    std::string printerIdentity(const OutputTarget &target) const override {
        struct stat info {};
        if (isMemoryDevicePath(target.path)) return {};
        // Catches the memory devices reached by other names, such as a link, which the comparison
        // of names above misses.
        if (::stat(target.path.c_str(), &info) == 0 && S_ISCHR(info.st_mode) &&
            ::major(info.st_rdev) == kMemoryDeviceMajor) {
            return {};
        }
        return "device:" + target.path;
    }

    std::unique_ptr<PrinterOutput> open(const OutputTarget &target, const OpenSettings &, Error *error) const override {
        return openPath(target, PathKind::device, error);
    }
};

}  // namespace

// Compares the text exactly and opens nothing, so it answers even where the node does not exist.
bool isMemoryDevicePath(std::string_view path) {
    for (const std::string_view name : {"/dev/null", "/dev/zero", "/dev/full", "/dev/random", "/dev/urandom"}) {
        if (path == name) return true;
    }
    return false;
}

// Built at the first call and shared by all callers, who get a reference that stays valid until
// the program ends.
const OutputKind &deviceKind() {
    static const DeviceKind kind;
    return kind;
}

}  // namespace vorl::host
