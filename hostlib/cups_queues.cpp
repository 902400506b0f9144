/*
 * Asks the CUPS scheduler for its print queues and returns them sorted by name, with the default
 * one marked. One connection carries two requests, first for the queues and then for the default
 * destination. The first answer is a flat run of attributes, which is cut into one CupsQueue per
 * group. A failed connection or listing gives nullopt and fills the error, while a scheduler
 * without queues gives an empty list.
 */
#include "hostlib/cups_queues.h"

#include <cups/cups.h>

#include <algorithm>
#include <string_view>

#include "hostlib/i18n.h"

namespace vorl::host {

namespace {

// IPP numbers the states from 3 (idle), so state 4 gives index 1, "processing". A value outside
// the three gives "unknown".
const char *stateName(int state) {
    static const char *const kNames[] = {"idle", "processing", "stopped"};
    return state >= IPP_PSTATE_IDLE && state <= IPP_PSTATE_STOPPED ? kNames[state - IPP_PSTATE_IDLE] : "unknown";
}

// A server that starts with '/' is a local socket path and has no port to show.
std::string server() {
    return std::string(cupsServer()) + (cupsServer()[0] == '/' ? "" : ":" + std::to_string(ippPort()));
}

std::string text(ipp_attribute_t *attribute) {
    const char *value = ippGetString(attribute, 0, nullptr);
    return value != nullptr ? value : "";
}

// The scheduler's default destination, or "" when it names none.
std::string defaultQueue(http_t *http) {
    // A failed request may leave the response null. ippFindAttribute then finds nothing and the
    // name stays empty.
    ipp_t *response = cupsDoRequest(http, ippNewRequest(IPP_OP_CUPS_GET_DEFAULT), "/");
    std::string name;
    if (ipp_attribute_t *attribute = ippFindAttribute(response, "printer-name", IPP_TAG_NAME)) name = text(attribute);
    ippDelete(response);
    return name;
}

}  // namespace

std::optional<std::vector<CupsQueue>> listCupsQueues(Error *error) {
    http_t *http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 5000, nullptr);
    if (http == nullptr) {
        // libcups leaves no reliable reason behind (errno is its own close's).
        fail(error, ErrorKind::printer, format(_("no CUPS scheduler answers at %1$s"), {server()}));
        return std::nullopt;
    }
    static const char *const kAttributes[] = {"printer-name", "device-uri", "printer-make-and-model", "printer-state",
                                              "printer-is-accepting-jobs"};
    ipp_t *request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(std::size(kAttributes)), nullptr, kAttributes);
    ipp_t *response = cupsDoRequest(http, request, "/");
    // Not found is let through because CUPS answers so when it has no queues at all. The loop
    // below then collects nothing.
    if (cupsLastError() > IPP_STATUS_OK_CONFLICTING && cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) {
        // The text is copied before the clean-up calls, which may replace the last error.
        const std::string why = cupsLastErrorString() != nullptr ? cupsLastErrorString() : "";
        ippDelete(response);
        httpClose(http);
        fail(error, ErrorKind::printer,
             format(_("the CUPS scheduler at %1$s cannot list its queues: %2$s"), {server(), why}));
        return std::nullopt;
    }
    std::vector<CupsQueue> queues;
    CupsQueue current;
    // The group ahead of the first printer has no printer-name and is dropped here. Resetting
    // current keeps one queue's values out of the next.
    auto flush = [&] {
        if (!current.name.empty()) queues.push_back(current);
        current = CupsQueue{};
    };
    for (ipp_attribute_t *a = ippFirstAttribute(response); a != nullptr; a = ippNextAttribute(response)) {
        const char *name = ippGetName(a);
        if (name == nullptr) {
            flush();
            continue;
        }
        const std::string_view key = name;
        if (key == "printer-name") current.name = text(a);
        if (key == "device-uri") current.deviceUri = text(a);
        if (key == "printer-make-and-model") current.makeAndModel = text(a);
        if (key == "printer-state") current.state = stateName(ippGetInteger(a, 0));
        if (key == "printer-is-accepting-jobs") current.accepting = ippGetBoolean(a, 0) != 0;
    }
    // No separator follows the last group, so its queue is added here.
    flush();
    ippDelete(response);
    const std::string fallback = defaultQueue(http);
    httpClose(http);
    // Without a default the name is empty and matches no queue, since flush keeps just the named
    // ones.
    for (CupsQueue &queue : queues) queue.isDefault = queue.name == fallback;
    std::sort(queues.begin(), queues.end(), [](const CupsQueue &a, const CupsQueue &b) { return a.name < b.name; });
    return queues;
}

}  // namespace vorl::host
