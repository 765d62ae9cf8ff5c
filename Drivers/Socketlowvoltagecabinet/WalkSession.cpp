#include "WalkSession.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>

#include <net-snmp/library/large_fd_set.h>

#include "LineOutput.h"
#include "NetSnmpLock.h"
#include "UsmUsers.h"
#include "V3Session.h"

namespace lvc {
namespace {

// A v3 session takes an answer only in SNMPv3 and at no lower a security
// level than its own: a v2c answer, or an unauthenticated one, to an
// authenticated request is anyone's.
bool trusted(const netsnmp_session& session, const netsnmp_pdu& pdu) {
    if (session.version != SNMP_VERSION_3) return true;
    return pdu.version == SNMP_VERSION_3 && pdu.securityLevel >= session.securityLevel;
}

// A report to an authenticated request counts only when it is authenticated
// too: the agent's unknown-user, wrong-digest and unknown-engine reports
// never are, so they end a walk only at its time-out.
bool reportVouchedFor(const netsnmp_session& session, const netsnmp_pdu& pdu) {
    if (session.version != SNMP_VERSION_3 || session.securityLevel <= SNMP_SEC_LEVEL_NOAUTH)
        return true;
    return pdu.securityLevel >= SNMP_SEC_LEVEL_AUTHNOPRIV &&
           session.s_snmp_errno != SNMPERR_USM_AUTHENTICATIONFAILURE;
}

int reportErrno(int report) {
    return report != 0 && report != SNMPERR_UNKNOWN_REPORT ? report : SNMPERR_GENERR;
}

// Moves the answer's header and variables into `to`, which the session
// keeps: net-snmp frees `from` once the callback returns, whatever it returns.
void takeAnswer(netsnmp_pdu& to, netsnmp_pdu& from) {
    if (to.variables != nullptr) snmp_free_varbind(to.variables);
    to.command = from.command;
    to.reqid = from.reqid;
    to.errstat = from.errstat;
    to.errindex = from.errindex;
    to.variables = from.variables;
    from.variables = nullptr;
}

// What snmp_sess_synch_response's own callback does with an answer, a
// time-out or a closed session, for the one request that waits.
int onRequestEvent(int op, netsnmp_session* session, int reqid, netsnmp_pdu* pdu, void* magic) {
    auto* pending = static_cast<WalkSession::Pending*>(magic);
    if (reqid != pending->reqid && pdu != nullptr && pdu->command != SNMP_MSG_REPORT) return 0;
    // net-snmp also hands the session's callback an answer whose digest it
    // found wrong (telling so in s_snmp_errno): that answer is anyone's. So
    // is a message of another command with the request's id (net-snmp
    // hands the session's callback every PDU that is no answer), unless it
    // is as trusted as an answer: it would end the request.
    if (op == NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE && pdu != nullptr &&
        pdu->command != SNMP_MSG_REPORT &&
        (!trusted(*session, *pdu) || session->s_snmp_errno == SNMPERR_USM_AUTHENTICATIONFAILURE)) {
        ++pending->untrusted;
        return 0;  // the request waits on for its own answer
    }
    if ((op == NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE || op == NETSNMP_CALLBACK_OP_SEC_ERROR) &&
        pdu != nullptr && pdu->command == SNMP_MSG_REPORT && !reportVouchedFor(*session, *pdu)) {
        // Anyone on the path can send it: a stray datagram, but remembered
        // as the cause should the request get nothing better.
        pending->strayReport = snmpv3_get_report_type(pdu);
        if (op == NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE) ++pending->untrusted;
        return 0;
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
            takeAnswer(*pending->answer, *pdu);
            pending->answered = true;
            pending->status = STAT_SUCCESS;
            session->s_snmp_errno = SNMPERR_SUCCESS;
        } else if (pdu->command == SNMP_MSG_REPORT) {
            pending->status = STAT_ERROR;
            session->s_snmp_errno = reportErrno(pending->report);
        } else {
            pending->status = STAT_ERROR;
            session->s_snmp_errno = SNMPERR_PROTOCOL;
            return 0;
        }
    } else if (op == NETSNMP_CALLBACK_OP_TIMED_OUT && pending->strayReport != 0) {
        // The only answers were unauthenticated reports: their cause is the
        // walk's, told as a report would have told it.
        pending->report = pending->strayReport;
        pending->status = STAT_ERROR;
        session->s_snmp_errno = reportErrno(pending->report);
    } else if (op == NETSNMP_CALLBACK_OP_TIMED_OUT) {
        pending->status = STAT_TIMEOUT;
        session->s_snmp_errno = SNMPERR_TIMEOUT;
    } else if (op == NETSNMP_CALLBACK_OP_SEC_ERROR) {
        if (pending->status == STAT_SUCCESS) {
            pending->status = STAT_ERROR;
            session->s_snmp_errno = reportErrno(pending->report);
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
static_assert(kDropCounterCount == sizeof(WalkSession::DropCounts::value) / sizeof(u_int),
              "one count per counter");

}  // namespace

// In the caller's SessionMessageGuard. net-snmp counts for the whole process
// and without a lock: other sessions' reads move these counters too.
WalkSession::DropCounts WalkSession::readDropCounts() {
    DropCounts c{};
    for (std::size_t i = 0; i < kDropCounterCount; ++i)
        c.value[i] = snmp_get_statistic(kDropCounters[i]);
    return c;
}

namespace {

DroppedAnswers droppedBetween(const WalkSession::DropCounts& before,
                              const WalkSession::DropCounts& now) {
    u_int d[kDropCounterCount];
    for (std::size_t i = 0; i < kDropCounterCount; ++i) d[i] = now.value[i] - before.value[i];
    DroppedAnswers out;
    out.parseErrors = d[0];
    out.badVersions = d[1];
    out.invalid = d[2] + d[3];
    out.unmatched = d[4];
    return out;
}

}  // namespace

void prepareNetSnmp() {
    // snmp_sess_init runs net-snmp's one-time set-up on its first call,
    // unguarded; devices made on several host threads at once would run it
    // together. A function-local static is made once while other threads
    // wait (std::call_once would bring in the dynamic loader's TLS calls as a
    // needed library).
    static const bool ready = [] {
        bool seeded = true;
        {
            const NetSnmpGuard lock;
            routeNetSnmpLog();  // first: the set-up's own lines come through it
            seeded = registerV3Library();
            snmp_session first;
            snmp_sess_init(&first);
            initV3Library();
        }
        if (!seeded)
            errorLine(
                "lowvoltagecabinet: SNMPv3 privacy salts could not be seeded in this "
                "process (another module registered on net-snmp's configuration step "
                "first)");
        return true;
    }();
    static_cast<void>(ready);
}

// Through net-snmp's single-session calls: the traditional ones keep every
// open session in one process-wide list that they walk and change without a
// lock, which devices sampling on their own threads would do at the same time.
std::unique_ptr<WalkSession> WalkSession::open(const SessionSettings& settings) {
    prepareNetSnmp();
    snmp_session made;
    snmp_sess_init(&made);
    made.version = settings.version;
    made.retries = settings.retries;
    made.timeout = settings.timeoutMicros;
    // net-snmp 5.8 would advertise 1472 bytes in SNMPv3, which a bulk answer
    // soon outgrows; snmpd then answers genError, not tooBig.
    made.rcvMsgMaxSize = static_cast<size_t>(settings.maxMessageSize);
    // snmp_sess_open copies both texts; it writes to neither.
    made.community = reinterpret_cast<u_char*>(const_cast<char*>(settings.community.data()));
    made.community_len = settings.community.size();
    made.peername = const_cast<char*>(settings.peer.c_str());
    const bool v3 = settings.version == SNMP_VERSION_3;
    if (v3) applyV3Settings(settings.security.security, made);
    void* handle = nullptr;
    if (v3) {
        handle = openV3Session(made);
    } else {
        // The open runs the session-init callbacks under net-snmp's callback
        // lock, which cannot wait for another thread's open.
        const NetSnmpGuard lock;
        handle = snmp_sess_open(&made);
    }
    wipeSessionKeys(made);
    if (handle == nullptr) {
        snmp_sess_perror("snmpbulkwalk", &made);
        writeNetSnmpLines();
        return nullptr;
    }
    auto session = std::make_unique<WalkSession>(handle);
    session->session()->timeout = settings.timeoutMicros;
    return session;
}

// The callback is the session's, as snmp_sess_synch_response sets it, not
// the request's: net-snmp tells a request's own callback of every resend,
// the session's callback only of answers and time-outs.
WalkSession::WalkSession(void* handle)
    : handle_(handle),
      answer_(snmp_pdu_create(SNMP_MSG_RESPONSE)),
      socket_(-1),
      messagesShareState_(true) {
    netsnmp_large_fd_set_init(&fds_, FD_SETSIZE);
    netsnmp_session* session = snmp_sess_session(handle_);
    if (session != nullptr) {
        messagesShareState_ = session->version == SNMP_VERSION_3;
        session->callback = onRequestEvent;
        session->callback_magic = &pending_;
    }
    const netsnmp_transport* transport = snmp_sess_transport(handle_);
    if (transport != nullptr) socket_ = transport->sock;
    // Sized for this socket once, here, rather than by a wait.
    if (socket_ >= 0) NETSNMP_LARGE_FD_SET(socket_, &fds_);
}

WalkSession::~WalkSession() {
    // Closing frees a request still outstanding (an abandoned one) and tells
    // its callback, which writes pending_: it lives until after this.
    {
        const NetSnmpGuard lock;
        netsnmp_session* session = snmp_sess_session(handle_);
        if (session != nullptr && session->version == SNMP_VERSION_3) forgetSessionKeys(*session);
        snmp_sess_close(handle_);
    }
    if (answer_ != nullptr) snmp_free_pdu(answer_);
    netsnmp_large_fd_set_cleanup(&fds_);
}

void WalkSession::releaseAnswer() {
    if (answer_ == nullptr || answer_->variables == nullptr) return;
    snmp_free_varbind(answer_->variables);
    answer_->variables = nullptr;
}

RequestResult WalkSession::request(netsnmp_pdu* pdu, const StopSignal& stop,
                                   Clock::time_point deadline) {
    RequestResult result;
    releaseAnswer();
    pending_ = Pending{};
    pending_.answer = answer_;
    int reqid = 0;
    DropCounts before{};
    if (answer_ != nullptr) {
        // One hold, for SNMPv3, for the counters, the send and the first
        // wait's plan: each hold that another thread meets is a sleep and a
        // wake-up.
        const SessionMessageGuard lock(messagesShareState_);
        before = readDropCounts();
        reqid = snmp_sess_async_send(handle_, pdu, nullptr, nullptr);
        if (reqid != 0) planWait();
    }
    latestCounts_ = before;
    if (reqid == 0) {
        snmp_free_pdu(pdu);
        result.status = STAT_ERROR;
        return result;
    }
    pending_.waiting = true;
    pending_.reqid = reqid;

    // Each pass ends on an answer, a time-out of a try, the stop or the
    // deadline, so the passes are bounded by the tries and the deadline.
    while (pending_.waiting) {
        if (stop.raised()) {
            result.abandoned = true;
            break;
        }
        if (Clock::now() >= deadline) {
            result.overtime = true;
            break;
        }
        waitOnce(stop, deadline);
    }

    result.dropped = droppedBetween(before, latestCounts_);
    result.report = pending_.report;
    result.untrusted = pending_.untrusted;
    if (result.abandoned || result.overtime) return result;
    result.status = pending_.status;
    if (pending_.answered) result.answer = answer_;
    return result;
}

void WalkSession::planWait() {
    int numfds = 0;
    int block = 1;
    timeval tv{0, 0};
    snmp_sess_select_info2_flags(handle_, &numfds, &fds_, &tv, &block, NETSNMP_SELECT_NOALARMS);
    nextTimeout_ = block == 1 ? Clock::time_point::max()
                              : Clock::now() + std::chrono::seconds(tv.tv_sec) +
                                    std::chrono::microseconds(tv.tv_usec);
}

void WalkSession::waitOnce(const StopSignal& stop, Clock::time_point deadline) {
    const WaitEnd end = waitReadable(socket_, stop, std::min(deadline, nextTimeout_));
    if (end == WaitEnd::Failed) {
        const int failure = errno;
        netsnmp_session* session = snmp_sess_session(handle_);
        if (session != nullptr) {
            session->s_snmp_errno = SNMPERR_GENERR;
            session->s_errno = failure;
        }
        pending_.status = STAT_ERROR;
        pending_.waiting = false;
        return;
    }
    if (end == WaitEnd::Readable) {
        NETSNMP_LARGE_FD_SET(socket_, &fds_);
        const SessionMessageGuard lock(messagesShareState_);
        snmp_sess_read2(handle_, &fds_);
        latestCounts_ = readDropCounts();
        planWait();
    } else if (end == WaitEnd::TimedOut) {
        // Also when the deadline came first: a request that has not expired
        // is left as it is, and the caller ends the walk.
        const SessionMessageGuard lock(messagesShareState_);
        snmp_sess_timeout(handle_);
        latestCounts_ = readDropCounts();
        planWait();
    }
}

std::string WalkSession::lastError() const {
    int sysErrno = 0;
    int snmpErrno = 0;
    char* text = nullptr;
    {
        // Its text may come from net-snmp's one static buffer.
        const NetSnmpGuard lock;
        snmp_sess_error(handle_, &sysErrno, &snmpErrno, &text);
    }
    std::string out = text != nullptr ? text : "";
    std::free(text);
    return out;
}

}  // namespace lvc
