/*
 * Sorts an output target into the kinds the web pages tell apart and words each kind for the user.
 * The classification comes first; both wording functions then work from the resulting place alone,
 * one giving a full sentence and the other a short label. The wording goes through the translation
 * lookup at each call.
 */
#include "apps/serve/output_place.h"

#include "hostlib/text/i18n.h"

namespace vorl::serve {

OutputPlace outputPlace(const host::OutputTarget &target) {
    using Kind = OutputPlace::Kind;
    switch (target.kind) {
        case host::TargetKind::queue:
            return {Kind::queue, target.path, {}};
        case host::TargetKind::device:
            return {Kind::device, target.path, {}};
        case host::TargetKind::fifo:
            return {Kind::pipe, target.path, {}};
        case host::TargetKind::file:
            return {Kind::file, target.path, {}};
        // Every other target kind counts as the virtual printer. Its path goes into capture and
        // name stays empty, because the path is where bytes are kept and not where jobs are sent.
        default:
            return {Kind::virtualPrinter, {}, target.path};
    }
}

std::string whereJobsGo(const OutputPlace &place) {
    // The switch has no default, so a new Kind would fall through to the file wording below unless
    // it gets a case of its own.
    switch (place.kind) {
        case OutputPlace::Kind::virtualPrinter:
            // The placeholder is numbered, so a translation can put the path elsewhere in the
            // sentence.
            return host::format(_("The jobs go to the virtual printer \u2014 nothing reaches a printer; the last "
                                  "wizard's bytes are kept in %1$s."),
                                {place.capture});
        case OutputPlace::Kind::queue:
            return host::format(_("The jobs go to the CUPS queue %1$s."), {place.name});
        case OutputPlace::Kind::device:
            return host::format(_("The jobs go to the printer at %1$s."), {place.name});
        case OutputPlace::Kind::pipe:
            return host::format(_("The jobs go to the pipe %1$s (whatever reads it gets the jobs)."), {place.name});
        case OutputPlace::Kind::file:
            break;
    }
    return host::format(
        _("The jobs go to the file %1$s \u2014 nothing is printed unless the file is sent to a printer."),
        {place.name});
}

std::string outputBar(const OutputPlace &place) {
    switch (place.kind) {
        case OutputPlace::Kind::virtualPrinter:
            // The label leaves out the capture path, so it needs no format call; whereJobsGo is
            // the one that shows it.
            return _("Output: the virtual printer \u2014 nothing reaches a printer");
        case OutputPlace::Kind::queue:
            return host::format(_("Output: the CUPS queue %1$s"), {place.name});
        case OutputPlace::Kind::device:
            return host::format(_("Output: the printer at %1$s"), {place.name});
        case OutputPlace::Kind::pipe:
            return host::format(_("Output: the pipe %1$s"), {place.name});
        case OutputPlace::Kind::file:
            break;
    }
    return host::format(_("Output: the file %1$s"), {place.name});
}

}  // namespace vorl::serve
