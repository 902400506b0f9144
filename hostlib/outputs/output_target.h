// The output model: what a host's -o, --queue or cups:NAME (or a configured
// default) names is parsed once, here, into one OutputTarget, by the kinds
// of output registered in output_kind.h, and opened here. The target's kind
// answers every question about it (its role, whether it may wait, how it is
// named in the run's language, how it opens); hosts ask it, never the
// option's text.
//
// The rules every host gets from here:
// - Nothing is ever created under /dev: a path there must already be a
//   character device or a FIFO; a missing one is refused before any page,
//   with what to check (the printer is plugged in and on, ls /dev/usb, the
//   usblp driver, --queue for a CUPS queue).
// - The object checked is the object opened: the path is opened first
//   (O_NONBLOCK, never creating), then the descriptor is examined with
//   fstat; a new file is created with O_EXCL|O_NOFOLLOW, never through a
//   symbolic link.
// - No open or wait is deaf to a stop request: a FIFO nobody reads is waited
//   for in steps that look at stop_request.h.
// - The output is locked (output_lock.h) before the first byte.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "hostlib/core/error.h"
#include "hostlib/outputs/file_output.h"
#include "hostlib/outputs/output_kind.h"
#include "hostlib/outputs/printer_output.h"
#include "hostlib/session/resources.h"

namespace vorl::host {

struct OutputTarget {
    // Never null in a target parseOutput gave.
    const OutputKind *kind = &virtualPrinterKind();
    // The device's, FIFO's or file's path, "-" for standard output, the
    // queue's name, the virtual printer's capture.
    std::string path;
    std::string listing;
    // Where the choice came from, for the announcement ("the default from
    // ~/.config/vorl/config"); empty when the command line named it.
    std::string origin;
    // A hint worth saying before the first page ("-o lp0 is not a device").
    std::string note;
};

// What a host's command line gave.
struct OutputRequest {
    std::optional<std::string> output;  // -o: a path, "-" for stdout, or cups:NAME
    std::optional<std::string> queue;   // --queue NAME
    std::string capture;                // the virtual printer's capture when neither is given
};

// The one place that decides what an output is. Nullopt with *error (kind
// usage) for a name that cannot be an output: -o and --queue both given,
// an empty queue name, a directory, a block device or socket, a path under
// /dev that is no character device or FIFO (kind printer: the printer is
// missing), a dangling symbolic link.
std::optional<OutputTarget> parseOutput(const OutputRequest &request, Error *error);

// The same for one value ("/dev/usb/lp0", "cups:NAME", "-"), as the
// environment or the config file gives it: checked by its kind's rule for
// that source (checkOutputValue), then looked at.
std::optional<OutputTarget> parseOutputValue(std::string_view value, OutputSource source, Error *error);

// A value checked by its text alone, nothing looked at, by the rule of the
// kind that takes it for that source: the config file's reader and
// `vorl config printer` use it. False with *error (kind usage).
bool checkOutputValue(std::string_view value, OutputSource source, Error *error);

// "a device such as /dev/usb/lp0, a FIFO, a file, - for standard output or
// cups:QUEUE": the values -o takes, from the registered kinds, in the run's
// language; withStandardOutput false leaves out the kinds that are standard
// output (a host that writes its own on it).
std::string outputValuesHelp(bool withStandardOutput);

// The virtual printer's listing beside its capture: "vorl-capture.prn" ->
// "vorl-capture.txt"; a capture that is itself a .txt gets
// "NAME.listing.txt", so the two never meet.
std::string listingPathFor(const std::string &capture);

// What the stand-in rule and the messages take the target for: a printer
// (device, FIFO, queue, a standard output that is not a regular file), a
// file, the virtual printer or nowhere. Standard output is looked at now.
OutputRole plannedRole(const OutputTarget &target);

// True when opening or writing may wait for something outside the program
// (a FIFO's reader, a printer, a queue).
bool mayWait(const OutputTarget &target);

// "the printer at /dev/usb/lp0", "the CUPS queue office", "the file
// job.prn", "the virtual printer": the target named in the run's language.
std::string describeTarget(const OutputTarget &target);
// The line that says, before the first page, where the bytes go, in the
// run's language: "output: the file job.prn — nothing reaches a printer
// until it is sent", with where the choice came from.
std::string announceTarget(const OutputTarget &target);
// The name --json and the history give the target: the path, "-",
// "cups:NAME", or the capture for the virtual printer.
std::string targetName(const OutputTarget &target);

// The target's files that must not be one of the resources (the output
// path, or the capture and its listing): false with *error (kind usage)
// when one is. Standard output is compared by its descriptor.
bool checkTargetNotResource(const OutputTarget &target, const Resources &resources, Error *error);

// The same for the program's own files (the history, the config, the
// plug-in): an output is never one of them.
bool checkTargetNotOwnFile(const OutputTarget &target, std::span<const OwnFile> files, Error *error);

struct OpenSettings {
    std::string title;                            // a queue job's title
    std::chrono::milliseconds queueWait{120000};  // how long a queue job may take to end
};

// Opens and locks the target. Null with *error: kind printer when it cannot
// be opened or locked, cancelled when a stop was asked for while waiting.
std::unique_ptr<PrinterOutput> openTarget(const OutputTarget &target, const OpenSettings &settings, Error *error);

// How long opening a FIFO waits for a reader.
inline constexpr int kReaderWaitSeconds = 60;

// Opens a CUPS queue: the queue kind (kinds/queue_kind.cpp) opens through
// what the toolkit's CUPS part (cups_module.h, registerCupsModule)
// registers in builds with libcups, loading libcups only then. Without it,
// a queue target is refused when it is opened.
using QueueOpener = std::unique_ptr<PrinterOutput> (*)(const std::string &queue, const OpenSettings &settings,
                                                       Error *error);
void registerQueueOpener(QueueOpener opener);

// Standard output as the program found it: guardStandardStreams() opens
// /dev/null on whichever of descriptors 0, 1 and 2 is closed, so that no
// file the program opens takes their place, and remembers that stdout was
// closed: an output on it is then refused before anything is sent.
void guardStandardStreams();
bool standardOutputWasClosed();

}  // namespace vorl::host
