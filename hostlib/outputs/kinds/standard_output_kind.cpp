// The program's standard output, "-", and the names of a descriptor it was
// given (/dev/stdout, /dev/fd/N, /proc/self/fd/N; descriptor_output.h):
// that descriptor is written as it is, whatever it is redirected to (a
// file, a pipe to lp -o raw, a printer's device), never the terminal. When
// it is descriptor 1 the host writes its pages and messages on standard
// error.
#include <sys/stat.h>
#include <unistd.h>

#include "hostlib/outputs/descriptor_output.h"
#include "hostlib/outputs/file_output.h"
#include "hostlib/outputs/output_kind.h"
#include "hostlib/outputs/path_output.h"
#include "hostlib/session/resources.h"
#include "hostlib/text/i18n.h"

namespace vorl::host {

namespace {

class StandardOutputKind final : public OutputKind {
public:
    std::string_view name() const override { return "stdout"; }
    const char *valueHelp() const override { return N_("- for standard output"); }
    bool takesText(std::string_view value) const override { return namedDescriptor(value).has_value(); }
    // Standard input and error carry the pages and messages.
    bool checkValue(std::string_view value, OutputSource, Error *error) const override {
        const std::optional<int> fd = namedDescriptor(value);
        return !fd || checkDescriptorOutput(*fd, error);
    }
    // "-" for descriptor 1 (also named /dev/stdout), "/dev/fd/N" otherwise.
    bool parseText(std::string_view value, OutputTarget *target, Error *error) const override {
        const std::optional<int> fd = namedDescriptor(value);
        if (!fd) return fail(error, ErrorKind::usage, format(_("no descriptor is named %1$s"), {value}));
        target->path = *fd == STDOUT_FILENO ? std::string("-") : descriptorName(*fd);
        return true;
    }

    // A regular file behind it is a file; anything else may be a printer.
    OutputRole role(const OutputTarget &target) const override { return descriptorRole(descriptorOf(target)); }
    bool mayWait() const override { return true; }
    bool isStandardOutput() const override { return true; }
    bool writesStandardOutput(const OutputTarget &target) const override {
        return descriptorOf(target) == STDOUT_FILENO;
    }

    std::string describe(const OutputTarget &target) const override {
        if (descriptorOf(target) != STDOUT_FILENO) return descriptorName(descriptorOf(target));
        return _("standard output");
    }
    std::string announce(const OutputTarget &target) const override {
        const std::string name = descriptorName(descriptorOf(target));
        return role(target) == OutputRole::file
                   ? format(_("output: the file %1$s \u2014 nothing reaches a printer until it is sent"), {name})
                   : format(_("output: %1$s \u2014 the printer behind it receives the jobs"), {name});
    }

    bool checkNotResource(const OutputTarget &target, const Resources &resources, Error *error) const override {
        return checkOutputNotResource("the output", descriptorOf(target), resources, error);
    }
    bool checkNotOwnFile(const OutputTarget &target, std::span<const OwnFile> files, Error *error) const override {
        return host::checkNotOwnFile("the output", descriptorOf(target), files, error);
    }

    std::unique_ptr<PrinterOutput> open(const OutputTarget &target, const OpenSettings &, Error *error) const override {
        return openStandardOutput(target, error);
    }
};

}  // namespace

const OutputKind &standardOutputKind() {
    static const StandardOutputKind kind;
    return kind;
}

}  // namespace vorl::host
