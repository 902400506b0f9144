#include "apps/serve/output_place.h"

#include <sys/stat.h>

#include "hostlib/i18n.h"

namespace vorl::serve {

OutputPlace outputPlace(const std::optional<std::string> &output, const std::optional<std::string> &queue,
                        const std::string &capture) {
    using Kind = OutputPlace::Kind;
    if (queue) return {Kind::queue, *queue, capture};
    if (!output) return {Kind::virtualPrinter, {}, capture};
    struct stat info {};
    const bool exists = ::stat(output->c_str(), &info) == 0;
    if (exists && S_ISCHR(info.st_mode)) return {Kind::device, *output, capture};
    if (exists && S_ISFIFO(info.st_mode)) return {Kind::pipe, *output, capture};
    return {Kind::file, *output, capture};
}

std::string whereJobsGo(const OutputPlace &place) {
    switch (place.kind) {
        case OutputPlace::Kind::virtualPrinter:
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
