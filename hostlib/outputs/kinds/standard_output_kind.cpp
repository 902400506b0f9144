// The program's standard output, "-": whatever it is redirected to (a
// file, a pipe to lp -o raw, a printer's device), never the terminal. The
// host then writes its pages and messages on standard error.
#include <sys/stat.h>
#include <unistd.h>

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
    bool takesText(std::string_view value) const override { return value == "-"; }
    bool checkValue(std::string_view, OutputSource, Error *) const override { return true; }
    bool parseText(std::string_view value, OutputTarget *target, Error *) const override {
        target->path = std::string(value);
        return true;
    }

    // A regular file behind it is a file; anything else may be a printer.
    OutputRole role(const OutputTarget &) const override {
        struct stat info {};
        return ::fstat(STDOUT_FILENO, &info) == 0 && S_ISREG(info.st_mode) ? OutputRole::file : OutputRole::printer;
    }
    bool mayWait() const override { return true; }
    bool isStandardOutput() const override { return true; }

    std::string describe(const OutputTarget &) const override { return _("standard output"); }
    std::string announce(const OutputTarget &target) const override {
        return role(target) == OutputRole::file
                   ? format(_("output: the file %1$s \u2014 nothing reaches a printer until it is sent"),
                            {std::string("stdout")})
                   : format(_("output: %1$s \u2014 the printer behind it receives the jobs"), {std::string("stdout")});
    }

    bool checkNotResource(const OutputTarget &, const Resources &resources, Error *error) const override {
        return checkOutputNotResource("the output", STDOUT_FILENO, resources, error);
    }

    std::unique_ptr<PrinterOutput> open(const OutputTarget &, const OpenSettings &, Error *error) const override {
        return openStandardOutput(error);
    }
};

}  // namespace

const OutputKind &standardOutputKind() {
    static const StandardOutputKind kind;
    return kind;
}

}  // namespace vorl::host
