// Which printer a run uses: the one the command line names (-o, --queue),
// else the environment's (VORL_PRINTER), else the person's configured
// default (user_config.h), else none. Where the choice came from goes with
// the target, so the announcement before the first page can say it ("the
// default from ~/.config/vorl/config").
#pragma once

#include <optional>
#include <string>

#include "hostlib/core/error.h"
#include "hostlib/outputs/output_target.h"

namespace vorl::host {

// What a run does when no printer is chosen anywhere.
enum class WithoutPrinter {
    virtualPrinter,  // rehearse on the virtual printer (vorl run, vorl serve)
    refuse,          // refuse before anything is sent (the one-shot commands)
};

// The target for request (parseOutput's rules), the default printer when it
// names none. Nullopt with *error: the request's or the default's errors
// (a bad line of the config file as FILE:LINE, kind usage), or, with
// WithoutPrinter::refuse and no printer anywhere, kind usage with the
// printers this machine shows and how to choose one.
std::optional<OutputTarget> choosePrinter(const OutputRequest &request, WithoutPrinter without, Error *error);

// "no printer is chosen: ..." with what `vorl devices` finds and how to
// choose one (-o, --queue, vorl config printer, --virtual).
std::string noPrinterMessage();

}  // namespace vorl::host
