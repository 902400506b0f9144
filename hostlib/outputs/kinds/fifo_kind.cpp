// A FIFO that some program reads (a pipe to a printer's program): opening
// it waits for a reader, in steps that hear a stop request.
#include "hostlib/outputs/output_kind.h"
#include "hostlib/outputs/path_output.h"
#include "hostlib/text/i18n.h"

namespace vorl::host {

namespace {

// Claims an existing path that is a FIFO and answers for it as a printer that may wait. parsePath
// decides from the facts the registry gathered and leaves the target alone, since the caller has
// already filled in kind and path. open then hands that target on to openPath.
class FifoKind final : public OutputKind {
public:
    std::string_view name() const override { return "fifo"; }
    const char *valueHelp() const override { return N_("a FIFO"); }
    bool takesPaths() const override { return true; }

    Claim parsePath(const std::string &, const PathFacts &facts, OutputTarget *, Error *) const override {
        // info is filled only when exists is set, so exists is tested first. A link to a FIFO is
        // taken too, since info then describes the object behind it. A missing path gets Claim::no
        // and goes on to the next path kind.
        return facts.exists && S_ISFIFO(facts.info.st_mode) ? Claim::taken : Claim::no;
    }

    OutputRole role(const OutputTarget &) const override { return OutputRole::printer; }
    bool mayWait() const override { return true; }

    std::string describe(const OutputTarget &target) const override {
        return format(_("the pipe %1$s"), {target.path});
    }
    std::string announce(const OutputTarget &target) const override {
        return format(_("output: %1$s \u2014 the printer behind it receives the jobs"), {target.path});
    }
    std::string whereJobsGo(const OutputTarget &target) const override {
        return format(_("The jobs go to the pipe %1$s (whatever reads it gets the jobs)."), {target.path});
    }
    std::string bar(const OutputTarget &target) const override {
        return format(_("Output: the pipe %1$s"), {target.path});
    }

    std::string printerIdentity(const OutputTarget &target) const override { return "fifo:" + target.path; }

    std::unique_ptr<PrinterOutput> open(const OutputTarget &target, const OpenSettings &, Error *error) const override {
        return openPath(target, PathKind::fifo, error);
    }
};

}  // namespace

const OutputKind &fifoKind() {
    // Built on the first call and kept until the program ends, so the registry can hold its
    // address.
    static const FifoKind kind;
    return kind;
}

}  // namespace vorl::host
