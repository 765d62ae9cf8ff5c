#include "SnmpRequest.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <vector>

#include <poll.h>

#include <net-snmp/library/large_fd_set.h>

#include "V3Session.h"

namespace {

// An answer is taken only in the session's own SNMP version and, for v3, at
// no lower a security level than the session's: a v2c answer, or an
// unauthenticated one, to an authenticated request is anyone's.
bool trusted(const netsnmp_session& session, const netsnmp_pdu& pdu) {
    if (session.version != SNMP_VERSION_3) return true;
    return pdu.version == SNMP_VERSION_3 && pdu.securityLevel >= session.securityLevel;
}

// What snmp_sess_synch_response's own callback does with an answer, a
// time-out or a closed session, for the one request that waits.
int onRequestEvent(int op, netsnmp_session* session, int reqid, netsnmp_pdu* pdu, void* magic) {
    auto* pending = static_cast<WalkSession::Pending*>(magic);
    if (reqid != pending->reqid && pdu != nullptr && pdu->command != SNMP_MSG_REPORT) return 0;
    if (op == NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE && pdu != nullptr &&
        pdu->command == SNMP_MSG_RESPONSE && !trusted(*session, *pdu)) {
        ++pending->untrusted;
        return 0;  // the request waits on for its own answer
    }
    if (op == NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE && pdu != nullptr &&
        pdu->command == SNMP_MSG_REPORT) {
        pending->report = snmpv3_get_report_type(pdu);
        // net-snmp sends the request again, with the agent's boots and time
        // from the report, and tells of a last failure as a security error.
        if (pending->report == SNMPERR_NOT_IN_TIME_WINDOW) return 1;
    }
    pending->waiting = false;
    if (op == NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE && pdu != nullptr) {
        if (pdu->command == SNMP_MSG_RESPONSE) {
            pending->response = snmp_clone_pdu(pdu);
            pending->status = STAT_SUCCESS;
            session->s_snmp_errno = SNMPERR_SUCCESS;
        } else if (pdu->command == SNMP_MSG_REPORT) {
            pending->status = STAT_ERROR;
            session->s_snmp_errno = pending->report != SNMPERR_UNKNOWN_REPORT ? pending->report
                                                                               : SNMPERR_GENERR;
        } else {
            pending->status = STAT_ERROR;
            session->s_snmp_errno = SNMPERR_PROTOCOL;
            return 0;
        }
    } else if (op == NETSNMP_CALLBACK_OP_TIMED_OUT) {
        pending->status = STAT_TIMEOUT;
        session->s_snmp_errno = SNMPERR_TIMEOUT;
    } else if (op == NETSNMP_CALLBACK_OP_SEC_ERROR) {
        if (pending->status == STAT_SUCCESS) {
            pending->status = STAT_ERROR;
            session->s_snmp_errno = pending->report != 0 && pending->report != SNMPERR_UNKNOWN_REPORT
                                        ? pending->report
                                        : SNMPERR_GENERR;
        }
    } else if (op == NETSNMP_CALLBACK_OP_DISCONNECT) {
        pending->status = STAT_ERROR;
        session->s_snmp_errno = SNMPERR_ABORT;
    }
    return 1;
}

// net-snmp's counters of answers it read and dropped.
constexpr int kDropCounters[] = {STAT_SNMPINASNPARSEERRS, STAT_SNMPINBADVERSIONS,
                                 STAT_SNMPINVALIDMSGS, STAT_SNMPUNKNOWNSECURITYMODELS,
                                 STAT_SNMPUNKNOWNPDUHANDLERS};
constexpr std::size_t kDropCounterCount = sizeof(kDropCounters) / sizeof(kDropCounters[0]);

struct DropCounts {
    u_int value[kDropCounterCount];
};

DropCounts readDropCounts() {
    DropCounts c{};
    for (std::size_t i = 0; i < kDropCounterCount; ++i)
        c.value[i] = snmp_get_statistic(kDropCounters[i]);
    return c;
}

DroppedAnswers droppedSince(const DropCounts& before) {
    const DropCounts now = readDropCounts();
    u_int d[kDropCounterCount];
    for (std::size_t i = 0; i < kDropCounterCount; ++i) d[i] = now.value[i] - before.value[i];
    DroppedAnswers out;
    out.parseErrors = d[0];
    out.badVersions = d[1];
    out.invalid = d[2] + d[3];
    out.unmatched = d[4];
    return out;
}

timespec toTimespec(const timeval& tv) {
    timespec ts;
    ts.tv_sec = tv.tv_sec;
    ts.tv_nsec = static_cast<long>(tv.tv_usec) * 1000;
    return ts;
}

}  // namespace

// The callback is the session's, as snmp_sess_synch_response sets it, not
// the request's: net-snmp tells a request's own callback of every resend,
// the session's callback only of answers and time-outs.
WalkSession::WalkSession(void* handle) : handle_(handle) {
    netsnmp_large_fd_set_init(&fds_, FD_SETSIZE);
    netsnmp_session* session = snmp_sess_session(handle_);
    if (session != nullptr) {
        session->callback = onRequestEvent;
        session->callback_magic = &pending_;
        v3_ = session->version == SNMP_VERSION_3;
    }
}

WalkSession::~WalkSession() {
    // Closing frees a request still outstanding (an abandoned one) and tells
    // its callback, which writes pending_: it lives until after this.
    {
        lvc::UsmGuard usm(v3_);
        snmp_sess_close(handle_);
    }
    if (pending_.response != nullptr) snmp_free_pdu(pending_.response);
    netsnmp_large_fd_set_cleanup(&fds_);
}

RequestResult WalkSession::request(netsnmp_pdu* pdu, netsnmp_pdu** response,
                                   const StopSignal& stop) {
    RequestResult result;
    *response = nullptr;
    const DropCounts before = readDropCounts();
    pending_ = Pending{};
    int reqid = 0;
    {
        lvc::UsmGuard usm(v3_);
        reqid = snmp_sess_async_send(handle_, pdu, nullptr, nullptr);
    }
    if (reqid == 0) {
        snmp_free_pdu(pdu);
        result.status = STAT_ERROR;
        return result;
    }
    pending_.waiting = true;
    pending_.reqid = reqid;

    std::vector<pollfd> polled;
    while (pending_.waiting) {
        if (stop.raised()) {
            result.abandoned = true;
            break;
        }
        int numfds = 0;
        int block = 1;
        timeval tv{0, 0};
        NETSNMP_LARGE_FD_ZERO(&fds_);
        {
            lvc::UsmGuard usm(v3_);
            snmp_sess_select_info2(handle_, &numfds, &fds_, &tv, &block);
        }
        polled.clear();
        for (int fd = 0; fd < numfds; ++fd)
            if (NETSNMP_LARGE_FD_ISSET(fd, &fds_)) polled.push_back(pollfd{fd, POLLIN, 0});
        const std::size_t sockets = polled.size();
        polled.push_back(pollfd{stop.fd(), POLLIN, 0});  // ignored by ppoll when -1

        timespec wait = toTimespec(tv);
        timespec* waitFor = block == 1 ? nullptr : &wait;
        if (stop.fd() < 0) {
            // No descriptor to wake the wait: cut it into slices. An early
            // snmp_sess_timeout does nothing to a request that has not expired.
            const timespec slice{0, static_cast<long>(StopSignal::kSlice.count()) * 1000000L};
            if (waitFor == nullptr || wait.tv_sec > 0 || wait.tv_nsec > slice.tv_nsec) wait = slice;
            waitFor = &wait;
        }

        const int count = ppoll(polled.data(), polled.size(), waitFor, nullptr);
        if (count < 0) {
            if (errno == EINTR) continue;
            netsnmp_session* session = snmp_sess_session(handle_);
            if (session != nullptr) {
                session->s_snmp_errno = SNMPERR_GENERR;
                session->s_errno = errno;
            }
            pending_.status = STAT_ERROR;
            pending_.waiting = false;
            break;
        }
        NETSNMP_LARGE_FD_ZERO(&fds_);
        bool readable = false;
        for (std::size_t i = 0; i < sockets; ++i) {
            if (polled[i].revents != 0) {
                NETSNMP_LARGE_FD_SET(polled[i].fd, &fds_);
                readable = true;
            }
        }
        if (readable) {
            lvc::UsmGuard usm(v3_);
            snmp_sess_read2(handle_, &fds_);
        } else if (polled[sockets].revents == 0) {
            lvc::UsmGuard usm(v3_);
            snmp_sess_timeout(handle_);
        }
    }

    result.dropped = droppedSince(before);
    result.report = pending_.report;
    result.untrusted = pending_.untrusted;
    if (result.abandoned) return result;
    result.status = pending_.status;
    *response = pending_.response;
    pending_.response = nullptr;
    return result;
}

std::string WalkSession::lastError() const {
    int sysErrno = 0;
    int snmpErrno = 0;
    char* text = nullptr;
    snmp_sess_error(handle_, &sysErrno, &snmpErrno, &text);
    std::string out = text != nullptr ? text : "";
    std::free(text);
    return out;
}
