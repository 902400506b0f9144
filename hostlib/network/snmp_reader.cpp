// The Printer MIB and the host MIB's printer rows, read with net-snmp's
// single-session API: every request is sent without waiting, and the
// answer is waited for in steps of at most 100 ms, each of which looks at
// the stop request and the query's time limit. SNMPv1 GETNEXT walks, one
// column at a time: what every printer's agent answers. The session's
// socket is connected to the agent's address, so that a host that says no
// agent listens there (ICMP port unreachable) ends the query at once
// instead of at its time limit.
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <sys/select.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

#include "hostlib/core/stop_request.h"
#include "hostlib/network/network_reader.h"
#include "hostlib/text/i18n.h"

namespace vorl::host {

namespace {

using Clock = std::chrono::steady_clock;

// prtMarkerSuppliesEntry, prtMarkerColorantValue, hrPrinterEntry.
constexpr oid kSuppliesEntry[] = {1, 3, 6, 1, 2, 1, 43, 11, 1, 1};
constexpr oid kColorantValue[] = {1, 3, 6, 1, 2, 1, 43, 12, 1, 1, 4};
constexpr oid kPrinterEntry[] = {1, 3, 6, 1, 2, 1, 25, 3, 5, 1};
constexpr oid kColorantIndexColumn = 3;
constexpr oid kTypeColumn = 5;
constexpr oid kDescriptionColumn = 6;
constexpr oid kMaxCapacityColumn = 8;
constexpr oid kLevelColumn = 9;
constexpr size_t kTextLimit = 1023;

void initOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        // No configuration files, no MIB files, nothing saved on this machine.
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_LOAD_HOST_FILES, 1);
        // No MIB files either (the numbers are all it needs), and nothing
        // said on stderr: every failure is said by the caller.
        netsnmp_set_mib_directory("");
        // With no handler of its own the library logs to stderr ("Cannot
        // find module ..." for each MIB it did not load): one that drops.
        snmp_disable_log();
        netsnmp_register_loghandler(NETSNMP_LOGHANDLER_NONE, LOG_DEBUG);
        init_snmp("vorl");
    });
}

// Connects the session's UDP socket to the agent's address, where the
// transport holds one as net-snmp's UDP transports do; -1 when it cannot
// (the session then works unconnected, every silence waited out).
int connectedSocket(void *session) {
    const netsnmp_transport *transport = snmp_sess_transport(session);
    if (transport == nullptr || transport->sock < 0 || transport->data == nullptr ||
        transport->data_length < static_cast<int>(sizeof(netsnmp_indexed_addr_pair))) {
        return -1;
    }
    const auto *pair = static_cast<const netsnmp_indexed_addr_pair *>(transport->data);
    const sockaddr *peer = &pair->remote_addr.sa;
    socklen_t length = 0;
    if (peer->sa_family == AF_INET) length = sizeof(sockaddr_in);
#ifdef NETSNMP_ENABLE_IPV6
    if (peer->sa_family == AF_INET6) length = sizeof(sockaddr_in6);
#endif
    if (length == 0 || ::connect(transport->sock, peer, length) != 0) return -1;
    return transport->sock;
}

enum class Step { value, end, failed };

struct Answer {
    bool arrived = false;
    bool timedOut = false;
    netsnmp_pdu *pdu = nullptr;
};

int onAnswer(int operation, netsnmp_session *, int, netsnmp_pdu *pdu, void *magic) {
    auto *answer = static_cast<Answer *>(magic);
    answer->arrived = true;
    if (operation == NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE && pdu != nullptr) {
        answer->pdu = snmp_clone_pdu(pdu);
    } else {
        answer->timedOut = true;
    }
    return 1;
}

class Agent {
public:
    Agent(void *session, const SnmpQuery &query) : session_(session), query_(query) {
        deadline_ = Clock::now() + query.timeLimit;
        socket_ = connectedSocket(session);
    }

    // The variable after name (GETNEXT): its name and value in *found.
    Step next(const oid *name, size_t length, netsnmp_pdu **found, Error *error) {
        // The answer lives as long as the session: closing a session with a
        // request still out may call its callback.
        Answer &answer = answer_;
        answer = Answer{};
        // Sent again each time the session gives up on a try, until the
        // query's time limit.
        while (!answer.arrived || answer.timedOut) {
            const auto left = deadline_ - Clock::now();
            if (left <= Clock::duration::zero()) return failWith(error, ErrorKind::printer, noAnswer());
            if (answer.pdu != nullptr) snmp_free_pdu(answer.pdu);
            answer = Answer{};
            netsnmp_pdu *request = snmp_pdu_create(SNMP_MSG_GETNEXT);
            snmp_add_null_var(request, name, length);
            if (snmp_sess_async_send(session_, request, onAnswer, &answer_) == 0) {
                snmp_free_pdu(request);
                return failWith(error, ErrorKind::printer, noAnswer());
            }
            if (!wait(&answer, error)) return Step::failed;
        }
        if (answer.timedOut || answer.pdu == nullptr) return failWith(error, ErrorKind::printer, noAnswer());
        netsnmp_pdu *pdu = answer.pdu;
        answer.pdu = nullptr;
        // SNMPv1 ends a walk with noSuchName; a wrong community gets no answer.
        if (pdu->errstat == SNMP_ERR_NOSUCHNAME || pdu->variables == nullptr) {
            snmp_free_pdu(pdu);
            return Step::end;
        }
        if (pdu->errstat != SNMP_ERR_NOERROR) {
            const std::string why = snmp_errstring(static_cast<int>(pdu->errstat));
            snmp_free_pdu(pdu);
            return failWith(error, ErrorKind::printer,
                            format(_("the printer at %1$s refuses its SNMP values: %2$s"), {query_.host, why}));
        }
        *found = pdu;
        return Step::value;
    }

private:
    // Until the answer or the session's time-out of this try; false with
    // *error on a stop request or at the time limit.
    bool wait(Answer *answer, Error *error) {
        while (!answer->arrived) {
            if (stopRequested() != StopLevel::none) {
                // The request stays with the session, which is closed next.
                failWith(error, ErrorKind::cancelled,
                         format(_("stopped before the printer at %1$s answered"), {query_.host}));
                return false;
            }
            const auto left = deadline_ - Clock::now();
            if (left <= Clock::duration::zero()) {
                failWith(error, ErrorKind::printer, noAnswer());
                return false;
            }
            int fds = 0;
            int block = 1;
            fd_set set;
            FD_ZERO(&set);
            timeval wait{};
            snmp_sess_select_info(session_, &fds, &set, &wait, &block);
            const auto step = std::min<Clock::duration>({left, std::chrono::milliseconds(100)});
            const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(step).count();
            if (block != 0 || wait.tv_sec * 1000000 + wait.tv_usec > micros) {
                wait.tv_sec = static_cast<time_t>(micros / 1000000);
                wait.tv_usec = static_cast<suseconds_t>(micros % 1000000);
            }
            const int ready = ::select(fds, &set, nullptr, nullptr, &wait);
            if (ready > 0 && refused()) {
                failWith(error, ErrorKind::printer,
                         format(_("no SNMP agent at %1$s (%2$s)"),
                                {query_.host + ":" + std::to_string(query_.port), std::strerror(ECONNREFUSED)}));
                return false;
            }
            if (ready > 0) {
                snmp_sess_read(session_, &set);
            } else if (ready == 0) {
                snmp_sess_timeout(session_);
            }
        }
        return true;
    }

    // Whether the host said that no agent listens (an error queued on the
    // connected socket); an answer stays queued for the session to read.
    bool refused() const {
        if (socket_ < 0) return false;
        char byte = 0;
        return ::recv(socket_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) < 0 && errno == ECONNREFUSED;
    }

    std::string noAnswer() const {
        return format(
            _("no SNMP agent answers at %1$s within %2$s s"),
            {query_.host + ":" + std::to_string(query_.port), std::to_string((query_.timeLimit.count() + 999) / 1000)});
    }
    static Step failWith(Error *error, ErrorKind kind, std::string message) {
        fail(error, kind, std::move(message));
        return Step::failed;
    }

    void *session_;
    int socket_ = -1;  // the session's socket, connected to the agent; -1: not connected
    Answer answer_;
    const SnmpQuery &query_;
    Clock::time_point deadline_;
};

bool under(const netsnmp_variable_list *variable, const oid *base, size_t length) {
    return variable->name_length > length && std::equal(base, base + length, variable->name);
}

std::string text(const netsnmp_variable_list *variable) {
    if (variable->type != ASN_OCTET_STR || variable->val.string == nullptr) return "";
    const size_t length = std::min(variable->val_len, kTextLimit);
    return std::string(reinterpret_cast<const char *>(variable->val.string), length);
}

std::optional<int> integer(const netsnmp_variable_list *variable) {
    if (variable->type != ASN_INTEGER || variable->val.integer == nullptr) return std::nullopt;
    const long value = *variable->val.integer;
    return static_cast<int>(std::clamp<long>(value, -0x7fffffffL, 0x7fffffffL));
}

// Calls take(index, variable) for each row of the column below base, at most
// kSnmpRowLimit of them; false with *error when the agent fails.
template <typename Take>
bool walkColumn(Agent &agent, const std::vector<oid> &base, bool *more, Take take, Error *error) {
    std::vector<oid> name = base;
    for (size_t rows = 0;; ++rows) {
        netsnmp_pdu *pdu = nullptr;
        const Step step = agent.next(name.data(), name.size(), &pdu, error);
        if (step == Step::failed) return false;
        if (step == Step::end) return true;
        const netsnmp_variable_list *variable = pdu->variables;
        const bool inColumn = under(variable, base.data(), base.size()) && variable->type != SNMP_ENDOFMIBVIEW;
        if (inColumn && rows >= kSnmpRowLimit) *more = true;
        if (inColumn && rows < kSnmpRowLimit) {
            take(static_cast<int>(variable->name[variable->name_length - 1] & 0x7fffffff), variable);
            name.assign(variable->name, variable->name + variable->name_length);
        }
        snmp_free_pdu(pdu);
        if (!inColumn || rows >= kSnmpRowLimit) return true;
    }
}

SnmpSupply &supplyAt(SnmpPrinterValues *values, int index) {
    for (SnmpSupply &supply : values->supplies)
        if (supply.index == index) return supply;
    SnmpSupply &supply = values->supplies.emplace_back();
    supply.index = index;
    return supply;
}

}  // namespace

std::optional<SnmpPrinterValues> readSnmpValues(const SnmpQuery &query, Error *error) {
    initOnce();
    const bool v6 = query.host.find(':') != std::string::npos;
    const std::string peer =
        (v6 ? "udp6:[" + query.host + "]" : "udp:" + query.host) + ":" + std::to_string(query.port);
    netsnmp_session settings;
    snmp_sess_init(&settings);
    settings.version = SNMP_VERSION_1;
    settings.peername = const_cast<char *>(peer.c_str());
    std::string community = query.community;
    settings.community = reinterpret_cast<u_char *>(community.data());
    settings.community_len = community.size();
    // A try lasts at most a second; Agent::next tries again until the limit.
    settings.retries = 0;
    settings.timeout = std::clamp<long>(static_cast<long>(query.timeLimit.count()) * 1000 / 3, 100000, 1000000);
    void *session = snmp_sess_open(&settings);
    if (session == nullptr) {
        fail(error, ErrorKind::printer,
             format(_("no SNMP agent answers at %1$s within %2$s s"),
                    {query.host + ":" + std::to_string(query.port),
                     std::to_string((query.timeLimit.count() + 999) / 1000)}));
        return std::nullopt;
    }
    Agent agent(session, query);
    SnmpPrinterValues values;
    const auto column = [](oid number) {
        std::vector<oid> base(std::begin(kSuppliesEntry), std::end(kSuppliesEntry));
        base.push_back(number);
        return base;
    };
    bool ok =
        walkColumn(
            agent, column(kDescriptionColumn), &values.moreRows,
            [&](int i, const netsnmp_variable_list *v) { supplyAt(&values, i).description = text(v); }, error) &&
        walkColumn(
            agent, column(kLevelColumn), &values.moreRows,
            [&](int i, const netsnmp_variable_list *v) { supplyAt(&values, i).level = integer(v).value_or(-2); },
            error) &&
        walkColumn(
            agent, column(kMaxCapacityColumn), &values.moreRows,
            [&](int i, const netsnmp_variable_list *v) { supplyAt(&values, i).maxCapacity = integer(v).value_or(-2); },
            error) &&
        walkColumn(
            agent, column(kColorantIndexColumn), &values.moreRows,
            [&](int i, const netsnmp_variable_list *v) { supplyAt(&values, i).colorantIndex = integer(v).value_or(0); },
            error) &&
        walkColumn(
            agent, column(kTypeColumn), &values.moreRows,
            [&](int i, const netsnmp_variable_list *v) { supplyAt(&values, i).type = integer(v).value_or(0); },
            error) &&
        walkColumn(
            agent, std::vector<oid>(std::begin(kColorantValue), std::end(kColorantValue)), &values.moreRows,
            [&](int i, const netsnmp_variable_list *v) {
                values.colorants.push_back({i, text(v)});
            },
            error);
    bool statusSeen = false;
    bool errorsSeen = false;
    std::vector<oid> printer(std::begin(kPrinterEntry), std::end(kPrinterEntry));
    printer.push_back(1);
    bool ignored = false;
    ok = ok && walkColumn(
                   agent, printer, &ignored,
                   [&](int, const netsnmp_variable_list *v) {
                       if (!statusSeen) values.printerStatus = integer(v);
                       statusSeen = true;
                   },
                   error);
    printer.back() = 2;
    ok = ok && walkColumn(
                   agent, printer, &ignored,
                   [&](int, const netsnmp_variable_list *v) {
                       if (!errorsSeen) values.errorState = text(v).substr(0, 8);
                       errorsSeen = true;
                   },
                   error);
    snmp_sess_close(session);
    if (!ok) return std::nullopt;
    std::sort(values.supplies.begin(), values.supplies.end(),
              [](const SnmpSupply &a, const SnmpSupply &b) { return a.index < b.index; });
    if (values.supplies.size() > kSnmpRowLimit) {
        values.supplies.resize(kSnmpRowLimit);
        values.moreRows = true;
    }
    return values;
}

}  // namespace vorl::host
