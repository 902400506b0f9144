/*
 * Reads the status of an output by finding its kind in kReaders and calling the function in that
 * row. A reader ends in one of three ways: a status with data, a status holding just a note when
 * there is nothing to read, or nullopt when the attempt itself failed. Callers must therefore not
 * take a returned value as proof that the printer answered. The one piece of shared state is
 * lpStatusCall, which readDevice loads at each read, so a replacement takes effect from the next
 * read on.
 */
#include "hostlib/status/status_readers.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "hostlib/cups/cups_module.h"
#include "hostlib/outputs/socket_output.h"
#include "hostlib/status/network_status.h"
#include "hostlib/text/i18n.h"

namespace vorl::host {

namespace {

int lpStatusIoctl(int fd, int *bits) { return ::ioctl(fd, LPGETSTATUS, bits); }

std::atomic<LpStatusCall> lpStatusCall{lpStatusIoctl};

// Source stays none and state stays unknown, the defaults of PrinterStatus; the note alone tells
// the reader why.
PrinterStatus noStatus(std::string note) {
    PrinterStatus status;
    status.readAt = std::chrono::system_clock::now();
    status.notes.push_back(std::move(note));
    return status;
}

PrinterStatus noStatusOf(const OutputTarget &target) {
    return noStatus(format(_("%1$s has no status to read"), {describeTarget(target)}));
}

// Never fails. The levels build the whole status first and the state text is then applied to it,
// so the order cannot be swapped: virtualPrinterStatus returns a fresh status that would drop the
// state.
std::optional<PrinterStatus> readVirtual(const OutputTarget &, const StatusAsk &, Error *) {
    const char *levels = std::getenv(kVirtualLevelsVariable);
    PrinterStatus status = virtualPrinterStatus(levels != nullptr ? levels : "");
    if (const char *state = std::getenv(kVirtualStateVariable); state != nullptr) applyVirtualState(state, &status);
    return status;
}

// Splits failures in two: these numbers mean that the device is gone or fails and become an error;
// any other, such as EACCES, becomes a note on a status.
bool unreachableErrno(int number) {
    return number == ENOENT || number == ENODEV || number == ENXIO || number == EIO || number == ENOTCONN;
}

std::optional<PrinterStatus> readDevice(const OutputTarget &target, const StatusAsk &, Error *error) {
    const int fd = ::open(target.path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // Copied at once, since the calls that build the message may change errno.
        const int number = errno;
        if (number == EBUSY) {
            // usblp lets one program have the printer open at a time.
            PrinterStatus status;
            // Unlike in noStatus the source is set: the busy device is still reported as a usblp
            // printer, with its state unknown.
            status.source = StatusSource::usblp;
            status.readAt = std::chrono::system_clock::now();
            status.notes.push_back(format(_("%1$s is in use by another program: its status cannot be read now"),
                                          {describeTarget(target)}));
            return status;
        }
        if (unreachableErrno(number)) {
            fail(error, ErrorKind::printer,
                 format(_("%1$s cannot be reached: %2$s"), {describeTarget(target), std::strerror(number)}));
            return std::nullopt;
        }
        return noStatus(
            format(_("the status of %1$s cannot be read: %2$s"), {describeTarget(target), std::strerror(number)}));
    }
    struct stat info {};
    // Stays empty just in the unreachable branch below, which fills *error instead; every other
    // branch assigns it. All of them meet at the close, so an early return added here would leak
    // fd.
    std::optional<PrinterStatus> status;
    // The object checked is the object opened; a terminal is never a printer.
    if (::fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode) || ::isatty(fd) == 1) {
        status = noStatusOf(target);
    } else {
        int bits = 0;
        // The bits are used only when the call returns 0. On failure errno is read before anything
        // else runs: ENODEV, say, for a printer unplugged after the open, gives an error, while
        // ENOTTY gives a note.
        if (lpStatusCall.load()(fd, &bits) == 0) {
            status = statusFromLpStatus(bits);
        } else if (const int number = errno; unreachableErrno(number)) {
            fail(error, ErrorKind::printer,
                 format(_("%1$s cannot be reached: %2$s"), {describeTarget(target), std::strerror(number)}));
        } else {
            // Not a printer's driver (ENOTTY, EINVAL): it reports nothing.
            status = noStatus(format(_("%1$s does not report a status"), {describeTarget(target)}));
        }
    }
    ::close(fd);
    return status;
}

// Either step can end the read with nullopt: no CUPS functions to call, or no attributes for the
// queue. For this kind target.path holds the queue's name, not a file path.
std::optional<PrinterStatus> readQueue(const OutputTarget &target, const StatusAsk &, Error *error) {
    const CupsFunctions *cups = cupsFunctions(error);
    if (cups == nullptr) return std::nullopt;
    const std::optional<QueueAttributes> attributes = cups->readQueueAttributes(target.path, error);
    if (!attributes) return std::nullopt;
    return statusFromAttributes(*attributes);
}

// A printer on the network is asked itself: IPP at its port 631, else SNMP.
std::optional<PrinterStatus> readNetworkPrinter(const OutputTarget &target, const StatusAsk &ask, Error *error) {
    const std::optional<SocketAddress> address = parseSocketValue(target.path, nullptr);
    // A value that does not parse gives a note and not an error, and the parser's own reason is
    // dropped (it is handed null).
    if (!address) return noStatusOf(target);
    NetworkStatusQuery query = statusQueryForHost(address->host, ask.networkLimit);
    // An empty community leaves the one statusQueryForHost chose.
    if (!ask.community.empty()) query.community = ask.community;
    return readNetworkStatus(query, error);
}

// Which reader a kind of output has (OutputKind::name); null: none. A new
// kind of output with a status adds its row.
struct StatusReader {
    std::string_view kind;
    std::optional<PrinterStatus> (*read)(const OutputTarget &target, const StatusAsk &ask, Error *error);
};
constexpr StatusReader kReaders[] = {
    {"virtual", readVirtual}, {"device", readDevice}, {"cups", readQueue},  {"fifo", nullptr},
    {"file", nullptr},        {"stdout", nullptr},    {"discard", nullptr}, {"socket", readNetworkPrinter},
};

}  // namespace

std::optional<PrinterStatus> readPrinterStatus(const OutputTarget &target, Error *error) {
    return readPrinterStatus(target, StatusAsk{}, error);
}

std::optional<PrinterStatus> readPrinterStatus(const OutputTarget &target, const StatusAsk &ask, Error *error) {
    for (const StatusReader &reader : kReaders) {
        if (reader.kind == target.kind->name()) {
            return reader.read != nullptr ? reader.read(target, ask, error) : noStatusOf(target);
        }
    }
    // Reached by a kind without a row, which is treated like a row whose reader is null.
    return noStatusOf(target);
}

void setLpStatusCall(LpStatusCall call) { lpStatusCall.store(call != nullptr ? call : lpStatusIoctl); }

}  // namespace vorl::host
