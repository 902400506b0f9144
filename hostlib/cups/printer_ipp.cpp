/*
 * Asks a network printer directly for its state and supplies over IPP, with one deadline covering
 * both the connection and the answer. The address is checked first, then connecting is tried in
 * short steps until it succeeds, the time runs out or a stop is requested. The request that
 * follows is watched by keepWaiting against the same deadline. Once connected, every outcome runs
 * through the cleanup at the end, where an empty optional means that the error has been set.
 */
#include "hostlib/cups/printer_ipp.h"

#include <cups/cups.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string_view>

#include "hostlib/core/stop_request.h"
#include "hostlib/cups/ipp_attributes.h"
#include "hostlib/text/i18n.h"

namespace vorl::host {

namespace {

using Clock = std::chrono::steady_clock;

// printer-supply is an octetString: its bytes, whatever they are.
std::vector<std::string> octets(ipp_attribute_t *attribute) {
    // Some answers may carry the supplies under another value tag; those are read as ordinary
    // strings.
    if (ippGetValueTag(attribute) != IPP_TAG_STRING) return ippStrings(attribute);
    std::vector<std::string> values;
    for (int i = 0; i < ippGetCount(attribute); ++i) {
        int length = 0;
        const void *data = ippGetOctetString(attribute, i, &length);
        // Octet strings carry their own length and need not end in a zero byte, so the string is
        // built from pointer and length.
        values.emplace_back(data != nullptr && length > 0
                                ? std::string(static_cast<const char *>(data), static_cast<size_t>(length))
                                : std::string());
    }
    return values;
}

// Rounds up to whole seconds, so a short limit is not shown as 0: 1500 ms gives (1500 + 999) /
// 1000 = 2, and 2000 ms also gives 2.
std::string seconds(std::chrono::milliseconds limit) { return std::to_string((limit.count() + 999) / 1000); }

}  // namespace

std::optional<IppPrinterAttributes> readPrinterAttributes(const std::string &uri, std::chrono::milliseconds timeLimit,
                                                          Error *error) {
    char scheme[32];
    char user[256];
    char host[256];
    char resource[1024];
    int port = 0;
    if (httpSeparateURI(HTTP_URI_CODING_ALL, uri.c_str(), scheme, sizeof(scheme), user, sizeof(user), host,
                        sizeof(host), &port, resource, sizeof(resource)) < HTTP_URI_STATUS_OK ||
        (std::strcmp(scheme, "ipp") != 0 && std::strcmp(scheme, "ipps") != 0) || host[0] == '\0') {
        fail(error, ErrorKind::usage, format(_("%1$s is no ipp:// or ipps:// address of a printer"), {uri}));
        return std::nullopt;
    }
    const bool tls = std::strcmp(scheme, "ipps") == 0;
    // The deadline is fixed once, so time spent on connecting shortens what is left for the
    // answer.
    const AnswerWait wait{Clock::now() + timeLimit};
    const auto stopped = [&] {
        fail(error, ErrorKind::cancelled, format(_("stopped before the printer at %1$s answered"), {uri}));
        return std::nullopt;
    };
    const auto silent = [&] {
        fail(error, ErrorKind::printer,
             format(_("no printer answers at %1$s within %2$s s; is it on and on this network?"),
                    {uri, seconds(timeLimit)}));
        return std::nullopt;
    };
    http_t *http = nullptr;
    while (http == nullptr) {
        if (stopRequested() != StopLevel::none) return stopped();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(wait.deadline - Clock::now());
        if (left.count() <= 0) return silent();
        // An attempt lasts at most 250 ms so that the loop gets back to the stop check; with 80 ms
        // left it lasts only 80.
        const auto step = static_cast<int>(std::min<long>(left.count(), 250));
        http = httpConnect2(host, port, nullptr, AF_UNSPEC, tls ? HTTP_ENCRYPTION_ALWAYS : HTTP_ENCRYPTION_IF_REQUESTED,
                            1, step, nullptr);
        // A refused connection returns at once: not again at once.
        if (http == nullptr && Clock::now() + std::chrono::milliseconds(step) < wait.deadline) {
            // The pause of 100 ms is skipped when the remaining time is no longer than one step,
            // which leaves it for a last attempt.
            const timespec pause{0, 100 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
    }
    // After each 0.25 s without data libcups calls keepWaiting. It is given a pointer to the local
    // wait, which therefore has to outlive the connection; httpClose below runs before wait goes
    // out of scope.
    httpSetTimeout(http, 0.25, keepWaiting, const_cast<AnswerWait *>(&wait));
    static const char *const kAttributes[] = {"printer-state",         "printer-state-reasons",
                                              "printer-state-message", "printer-is-accepting-jobs",
                                              "printer-supply",        "printer-supply-description",
                                              "marker-names",          "marker-colors",
                                              "marker-types",          "marker-levels",
                                              "marker-low-levels",     "marker-high-levels"};
    ipp_t *request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(std::size(kAttributes)), nullptr, kAttributes);
    ipp_t *response = cupsDoRequest(http, request, resource[0] != '\0' ? resource : "/");
    // Taken right after the request, so the branches below judge this request's status.
    const ipp_status_t status = cupsLastError();
    std::optional<IppPrinterAttributes> attributes;
    // The stop check comes first because a wait that was given up also leaves a null response,
    // which would otherwise be reported as a silent or refusing printer. An answer that arrived
    // together with the stop is discarded.
    if (stopRequested() != StopLevel::none) {
        stopped();
    } else if (response == nullptr && Clock::now() >= wait.deadline) {
        // No response once the deadline has passed means that the wait ran out; a null response
        // before it is reported with libcups' own reason.
        silent();
    } else if (response == nullptr || status > IPP_STATUS_OK_CONFLICTING) {
        const char *why = cupsLastErrorString();
        fail(error, ErrorKind::printer,
             format(_("the printer at %1$s cannot say its state: %2$s"),
                    {uri, why != nullptr && *why != '\0' ? std::string(why) : std::string(ippErrorString(status))}));
    } else {
        attributes.emplace();
        for (ipp_attribute_t *a = ippFirstAttribute(response); a != nullptr; a = ippNextAttribute(response)) {
            const char *name = ippGetName(a);
            // Group separators are skipped, as the answer describes a single printer.
            if (name == nullptr) continue;
            const std::string_view key = name;
            readStateAttribute(a, key, &attributes->state);
            if (key == "printer-supply") attributes->supplies = octets(a);
            if (key == "printer-supply-description") attributes->supplyDescriptions = ippStrings(a);
        }
    }
    // Reached with a null response too, which ippDelete accepts.
    ippDelete(response);
    httpClose(http);
    return attributes;
}

}  // namespace vorl::host
