// A queue's state and supplies, asked of the scheduler with
// Get-Printer-Attributes. Nothing here waits deaf to a stop request:
// connecting is tried in short steps, and the answer is waited for with a
// timeout callback that gives up on a stop request or after 10 s.
#include <chrono>
#include <string_view>

#include "hostlib/core/stop_request.h"
#include "hostlib/cups/cups_queues.h"
#include "hostlib/cups/cups_scheduler.h"
#include "hostlib/cups/ipp_attributes.h"
#include "hostlib/text/i18n.h"

namespace vorl::host {

namespace {

// The tries follow each other without a pause, so the limit is about 5 s when each one uses its
// full 250 ms. A refused connection comes back sooner.
constexpr int kConnectSteps = 20;  // 250 ms each
constexpr auto kAnswerWait = std::chrono::seconds(10);

// Looks for a stop request before each try, so one is noticed after about 250 ms at most while
// connecting. *stopped is written only on a stop, so the caller must set it to false first. The
// caller owns the connection returned and must close it.
http_t *connectStopAware(bool *stopped) {
    for (int step = 0; step < kConnectSteps; ++step) {
        if (stopRequested() != StopLevel::none) {
            *stopped = true;
            return nullptr;
        }
        http_t *http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 250, nullptr);
        if (http != nullptr) return http;
    }
    return nullptr;
}

}  // namespace

std::optional<QueueAttributes> readQueueAttributes(const std::string &queue, Error *error) {
    bool stopped = false;
    http_t *http = connectStopAware(&stopped);
    if (http == nullptr) {
        // A null connection has two causes, and the flag tells a stop from a scheduler that did
        // not answer.
        if (stopped) {
            fail(error, ErrorKind::cancelled, _("stopped before the CUPS scheduler answered"));
        } else {
            fail(error, ErrorKind::printer, format(_("no CUPS scheduler answers at %1$s"), {schedulerName()}));
        }
        return std::nullopt;
    }
    // The 10 s start once the connection stands, so time spent connecting is not taken from them.
    // libcups keeps the pointer to this local, which therefore has to outlive the connection
    // closed below.
    AnswerWait wait{std::chrono::steady_clock::now() + kAnswerWait};
    httpSetTimeout(http, 0.25, keepWaiting, &wait);
    static const char *const kAttributes[] = {
        "printer-state",     "printer-state-reasons", "printer-state-message", "printer-is-accepting-jobs",
        "marker-names",      "marker-colors",         "marker-types",          "marker-levels",
        "marker-low-levels", "marker-high-levels"};
    char uri[HTTP_MAX_URI];
    // The assembling call percent-encodes the queue name, so "front desk" becomes
    // /printers/front%20desk. "localhost" does not choose the scheduler: the request goes over the
    // connection already made.
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof(uri), "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                     queue.c_str());
    ipp_t *request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(std::size(kAttributes)), nullptr, kAttributes);
    // cupsDoRequest frees the request, so just the response is left to delete.
    ipp_t *response = cupsDoRequest(http, request, "/");
    const ipp_status_t status = cupsLastError();
    std::optional<QueueAttributes> attributes;
    // A stop is tested before the status, since giving up makes the request fail too and would
    // otherwise read as a printer error. An answer that arrived together with a stop is dropped.
    if (stopRequested() != StopLevel::none) {
        fail(error, ErrorKind::cancelled, _("stopped before the CUPS scheduler answered"));
    } else if (status == IPP_STATUS_ERROR_NOT_FOUND) {
        fail(error, ErrorKind::printer,
             format(_("the CUPS scheduler at %1$s has no queue %2$s"), {schedulerName(), queue}));
    } else if (response == nullptr || status > IPP_STATUS_OK_CONFLICTING) {
        fail(error, ErrorKind::printer,
             format(_("the CUPS scheduler at %1$s cannot say the state of queue %2$s: %3$s"),
                    {schedulerName(), queue, lastCupsError()}));
    } else {
        attributes.emplace();
        for (ipp_attribute_t *a = ippFirstAttribute(response); a != nullptr; a = ippNextAttribute(response)) {
            const char *name = ippGetName(a);
            // Attributes without a name are the separators between groups.
            if (name == nullptr) continue;
            readStateAttribute(a, name, &*attributes);
        }
    }
    ippDelete(response);
    httpClose(http);
    return attributes;
}

}  // namespace vorl::host
