// Nowhere: every byte counted and dropped (a rehearsal, a measurement). No
// value names it.
#include "hostlib/outputs/output_kind.h"
#include "hostlib/text/i18n.h"

namespace vorl::host {

namespace {

// Holds no state and ignores the target in nearly every method, as there is no path or device to
// look at.
class DiscardKind final : public OutputKind {
public:
    std::string_view name() const override { return "discard"; }

    OutputRole role(const OutputTarget &) const override { return OutputRole::nowhere; }
    bool mayWait() const override { return false; }

    std::string describe(const OutputTarget &) const override { return _("nowhere"); }
    std::string announce(const OutputTarget &target) const override {
        // Reuses describe, so the translated word for nowhere is the same in both messages.
        return format(_("output: %1$s \u2014 nothing reaches a printer"), {describe(target)});
    }

    // With nothing written anywhere, the output cannot clash with a resource or one of the
    // program's own files, so both checks pass.
    bool checkNotResource(const OutputTarget &, const Resources &, Error *) const override { return true; }
    bool checkNotOwnFile(const OutputTarget &, std::span<const OwnFile>, Error *) const override { return true; }

    std::unique_ptr<PrinterOutput> open(const OutputTarget &, const OpenSettings &, Error *) const override {
        return openNullOutput();
    }
};

}  // namespace

// One shared object, made at the first call.
const OutputKind &discardKind() {
    static const DiscardKind kind;
    return kind;
}

}  // namespace vorl::host
