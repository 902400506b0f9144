/*
 * Asks the CUPS scheduler for its queues in one IPP request and turns the flat attribute list of
 * the answer into CupsQueue records. The listing for outside callers opens a connection, runs the
 * request over it, closes it and words the error; requestQueues does the middle step alone, for a
 * caller that already holds a connection and goes on using it. Failure texts come from libcups'
 * record of the last request, so they have to be fetched before another request replaces it.
 */
#include "hostlib/cups/cups_queues.h"

#include <algorithm>
#include <string_view>

#include "hostlib/cups/cups_scheduler.h"
#include "hostlib/text/i18n.h"

namespace vorl::host {

namespace {

// IPP's printer states 3..5 by name.
const char *stateName(int state) {
    static const char *const kNames[] = {"idle", "processing", "stopped"};
    // The range check keeps the index inside kNames: state 4 gives index 4 - 3 = 1, "processing",
    // while 0 or 6 gives "unknown".
    return state >= IPP_PSTATE_IDLE && state <= IPP_PSTATE_STOPPED ? kNames[state - IPP_PSTATE_IDLE] : "unknown";
}

std::string text(ipp_attribute_t *attribute) {
    const char *value = ippGetString(attribute, 0, nullptr);
    return value != nullptr ? value : "";
}

}  // namespace

std::string schedulerName() {
    // A server name that starts with a slash is a domain socket's path, which has no port to show.
    return std::string(cupsServer()) + (cupsServer()[0] == '/' ? "" : ":" + std::to_string(ippPort()));
}

http_t *connectScheduler() {
    return httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 5000, nullptr);
}

std::string lastCupsError() {
    const char *text = cupsLastErrorString();
    return text != nullptr && *text != '\0' ? text : ippErrorString(cupsLastError());
}

std::optional<std::vector<CupsQueue>> requestQueues(http_t *http, std::string *why) {
    // printer-type carries the scheduler's default destination as a bit.
    static const char *const kAttributes[] = {"printer-name", "device-uri",    "printer-make-and-model",
                                              "printer-info", "printer-state", "printer-is-accepting-jobs",
                                              "printer-type"};
    ipp_t *request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(std::size(kAttributes)), nullptr, kAttributes);
    // cupsDoRequest frees the request whatever the outcome, so only the response is deleted here.
    ipp_t *response = cupsDoRequest(http, request, "/");
    // A scheduler without queues answers "not found".
    if (cupsLastError() > IPP_STATUS_OK_CONFLICTING && cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) {
        *why = lastCupsError();
        ippDelete(response);
        return std::nullopt;
    }
    std::vector<CupsQueue> queues;
    CupsQueue current;
    // The queues' attributes follow each other, one group a queue.
    auto flush = [&] {
        // A group without a printer-name, such as the operation attributes that open a response,
        // leaves the name empty and is dropped.
        if (!current.name.empty()) queues.push_back(current);
        current = CupsQueue{};
    };
    for (ipp_attribute_t *a = ippFirstAttribute(response); a != nullptr; a = ippNextAttribute(response)) {
        const char *name = ippGetName(a);
        // libcups marks the boundary between two groups with a nameless attribute, which is what
        // ends one queue's record and starts the next.
        if (name == nullptr) {
            flush();
            continue;
        }
        const std::string_view key = name;
        if (key == "printer-name") current.name = text(a);
        if (key == "device-uri") current.deviceUri = text(a);
        if (key == "printer-make-and-model") current.makeAndModel = text(a);
        if (key == "printer-info") current.info = text(a);
        if (key == "printer-state") current.state = stateName(ippGetInteger(a, 0));
        if (key == "printer-is-accepting-jobs") current.accepting = ippGetBoolean(a, 0) != 0;
        if (key == "printer-type") current.isDefault = (ippGetInteger(a, 0) & CUPS_PRINTER_DEFAULT) != 0;
    }
    // No separator need follow the last group, so its queue is stored here; after a trailing
    // separator the name is empty and nothing is added twice.
    flush();
    ippDelete(response);
    return queues;
}

std::optional<std::vector<CupsQueue>> listCupsQueues(Error *error) {
    http_t *http = connectScheduler();
    if (http == nullptr) {
        // libcups leaves no reliable reason behind (errno is its own close's).
        fail(error, ErrorKind::printer, format(_("no CUPS scheduler answers at %1$s"), {schedulerName()}));
        return std::nullopt;
    }
    std::string why;
    std::optional<std::vector<CupsQueue>> queues = requestQueues(http, &why);
    // The reason is already copied into why, so closing the connection first cannot change the
    // message.
    httpClose(http);
    if (!queues) {
        fail(error, ErrorKind::printer,
             format(_("the CUPS scheduler at %1$s cannot list its queues: %2$s"), {schedulerName(), why}));
        return std::nullopt;
    }
    return queues;
}

}  // namespace vorl::host
