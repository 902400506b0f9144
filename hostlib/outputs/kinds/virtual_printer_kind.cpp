// The virtual printer: every byte into a capture file and its decoded
// listing beside it; nothing reaches a printer. No value names it: it is
// what a run that chose no printer rehearses on.
#include "hostlib/outputs/file_output.h"
#include "hostlib/outputs/output_kind.h"
#include "hostlib/outputs/output_target.h"
#include "hostlib/session/resources.h"
#include "hostlib/text/i18n.h"

namespace vorl::host {

namespace {

// Stands for an output that writes two files, the capture at target.path and the listing at
// target.listing, with no printer behind it. Matching and parsing stay at the base class's
// answers, so no value leads here. The program has to build the target itself, with both paths set
// before the checks and open use them.
class VirtualPrinterKind final : public OutputKind {
public:
    // valueHelp is left at null, which keeps this kind out of the list that outputValuesHelp
    // builds.
    std::string_view name() const override { return "virtual"; }

    OutputRole role(const OutputTarget &) const override { return OutputRole::virtualPrinter; }
    bool mayWait() const override { return false; }

    std::string describe(const OutputTarget &) const override { return _("the virtual printer"); }
    std::string announce(const OutputTarget &target) const override {
        return format(_("output: virtual printer \u2014 nothing reaches a printer (use -o /dev/usb/lp0 or "
                        "--queue NAME); capture %1$s"),
                      {target.path});
    }
    std::string whereJobsGo(const OutputTarget &target) const override {
        return format(_("The jobs go to the virtual printer \u2014 nothing reaches a printer; the last "
                        "wizard's bytes are kept in %1$s."),
                      {target.path});
    }
    std::string bar(const OutputTarget &) const override {
        return _("Output: the virtual printer \u2014 nothing reaches a printer");
    }

    bool checkNotResource(const OutputTarget &target, const Resources &resources, Error *error) const override {
        // The capture is looked at first and && stops at a failure, so *error speaks of the
        // capture when both files clash.
        return checkOutputNotResource("the capture", target.path, resources, error) &&
               checkOutputNotResource("the listing", target.listing, resources, error);
    }
    bool checkNotOwnFile(const OutputTarget &target, std::span<const OwnFile> files, Error *error) const override {
        // host:: is needed: inside the class the bare name finds this member function, which hides
        // the free one.
        return host::checkNotOwnFile("the capture", target.path, files, error) &&
               host::checkNotOwnFile("the listing", target.listing, files, error);
    }

    std::unique_ptr<PrinterOutput> open(const OutputTarget &target, const OpenSettings &, Error *error) const override {
        return openVirtualPrinter(target.path, target.listing, error);
    }
};

}  // namespace

const OutputKind &virtualPrinterKind() {
    static const VirtualPrinterKind kind;
    return kind;
}

}  // namespace vorl::host
