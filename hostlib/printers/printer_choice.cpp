/*
 * Settles the output target of a run before anything is sent. choosePrinter lets the command line
 * win outright and consults the stored default only when the request names neither an output nor a
 * queue. With no default either, the caller's WithoutPrinter value decides between an error built
 * by noPrinterMessage and whatever parseOutput makes of the bare request.
 */
#include "hostlib/printers/printer_choice.h"

#include "hostlib/text/i18n.h"
#include "hostlib/printers/local_printers.h"
#include "hostlib/userfiles/user_config.h"
#include "hostlib/text/visible_text.h"

namespace vorl::host {

std::string noPrinterMessage() {
    std::string found;
    for (const LocalPrinter &printer : findLocalPrinters(systemRootsFromEnvironment())) {
        std::string name = printer.node;
        // The description stands in for a model the ID lacks; with neither it nor a manufacturer,
        // the node is listed without parentheses.
        const std::string model = printer.id.model.empty() ? printer.id.description : printer.id.model;
        if (!printer.id.manufacturer.empty() || !model.empty()) {
            name += " (" + visibleText(printer.id.manufacturer + (printer.id.manufacturer.empty() ? "" : " ") + model) +
                    ")";
        }
        found += (found.empty() ? "" : ", ") + name;
    }
    return format(found.empty()
                      ? _("no printer is chosen and this machine shows none (vorl devices lists what it finds); "
                          "choose one with -o /dev/usb/lp0 or --queue NAME, keep it with vorl config printer "
                          "VALUE, or rehearse on the virtual printer with --virtual; nothing was sent")
                      : _("no printer is chosen; this machine shows %1$s; choose one with -o DEVICE or --queue "
                          "NAME, keep it with vorl config printer VALUE, or rehearse on the virtual printer with "
                          "--virtual; nothing was sent"),
                  {found});
}

std::optional<OutputTarget> choosePrinter(const OutputRequest &request, WithoutPrinter without, Error *error) {
    if (request.output || request.queue) return parseOutput(request, error);
    // Nullopt here means the lookup failed; having no default is a successful answer, marked by
    // PrinterSource::none.
    const std::optional<DefaultPrinter> chosen = defaultPrinter(error);
    if (!chosen) return std::nullopt;
    if (chosen->source == PrinterSource::none) {
        if (without == WithoutPrinter::refuse) {
            fail(error, ErrorKind::usage, noPrinterMessage());
            return std::nullopt;
        }
        return parseOutput(request, error);
    }
    const std::string source = describePrinterSource(*chosen);
    const OutputSource from =
        chosen->source == PrinterSource::environment ? OutputSource::environment : OutputSource::configFile;
    std::optional<OutputTarget> target = parseOutputValue(chosen->value, from, error);
    if (!target) {
        // Wraps the message parseOutputValue left, so the person learns that the bad value came
        // from the default, not from the command line.
        if (error != nullptr) error->message = format(_("%1$s (the default from %2$s)"), {error->message, source});
        return std::nullopt;
    }
    target->origin = format(_("the default from %1$s"), {source});
    return target;
}

}  // namespace vorl::host
