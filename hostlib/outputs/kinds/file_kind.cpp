// A regular file, existing or to be created, replaced only when bytes are
// sent, with the rules of file_output.h (openFileOutput). A regular file
// under /dev, by any name, is no printer: what a program left when the
// printer was not there.
#include <filesystem>

#include "hostlib/outputs/file_output.h"
#include "hostlib/outputs/output_kind.h"
#include "hostlib/outputs/path_output.h"
#include "hostlib/text/i18n.h"

namespace vorl::host {

namespace {

namespace fs = std::filesystem;

// "-o lp0": most likely a device meant, but it writes a file of that name.
void addTypoNote(OutputTarget *target) {
    if (target->path.find('/') != std::string::npos) return;
    std::error_code ignored;
    const fs::path cwd = fs::current_path(ignored);
    target->note = format(_("note: -o %1$s is not a device: the job goes into a file named %1$s in %2$s (a "
                            "printer is a device such as /dev/usb/lp0)"),
                          {target->path, cwd.string()});
}

class FileKind final : public OutputKind {
public:
    std::string_view name() const override { return "file"; }
    const char *valueHelp() const override { return N_("a file"); }
    bool takesPaths() const override { return true; }

    Claim parsePath(const std::string &path, const PathFacts &facts, OutputTarget *target,
                    Error *error) const override {
        if (facts.exists && !S_ISREG(facts.info.st_mode)) return Claim::no;
        if (facts.exists) {
            std::error_code ignored;
            if (underDev(fs::canonical(path, ignored)) || isUnderDev(facts.info)) {
                if (error != nullptr) *error = fileUnderDev(path);
                return Claim::refused;
            }
        }
        // Missing: created when it is opened. Not looked at: the open says why.
        addTypoNote(target);
        return Claim::taken;
    }

    OutputRole role(const OutputTarget &) const override { return OutputRole::file; }
    bool mayWait() const override { return false; }

    std::string describe(const OutputTarget &target) const override {
        return format(_("the file %1$s"), {target.path});
    }
    std::string announce(const OutputTarget &target) const override {
        return format(_("output: the file %1$s \u2014 nothing reaches a printer until it is sent"), {target.path});
    }
    std::string whereJobsGo(const OutputTarget &target) const override {
        return format(_("The jobs go to the file %1$s \u2014 nothing is printed unless the file is sent to a printer."),
                      {target.path});
    }
    std::string bar(const OutputTarget &target) const override {
        return format(_("Output: the file %1$s"), {target.path});
    }

    std::unique_ptr<PrinterOutput> open(const OutputTarget &target, const OpenSettings &, Error *error) const override {
        return openFileOutput(target.path, error);
    }
};

}  // namespace

const OutputKind &fileKind() {
    static const FileKind kind;
    return kind;
}

}  // namespace vorl::host
