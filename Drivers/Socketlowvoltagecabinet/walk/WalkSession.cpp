#include "WalkSession.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <iterator>

#include <poll.h>

#include <net-snmp/library/large_fd_set.h>

#include "LineOutput.h"
#include "NetSnmpLock.h"
#include "NetSnmpSetUp.h"
#include "PeerSocket.h"
#include "SecretKeys.h"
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
void moveAnswer(netsnmp_pdu& to, netsnmp_pdu& from) {
    if (to.variables != nullptr) snmp_free_varbind(to.variables);
    to.command = from.command;
    to.reqid = from.reqid;
    to.errstat = from.errstat;
    to.errindex = from.errindex;
    to.variables = from.variables;
    from.variables = nullptr;
}

// A message that the waiting request does not take: counted, and the
// request waits on for its own answer.
bool passedOver(int op, const netsnmp_session& session, int reqid, netsnmp_pdu* pdu,
                WalkSession::Pending& pending) {
    const bool received = op == NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE;
    if (reqid != pending.reqid && pdu != nullptr && pdu->command != SNMP_MSG_REPORT) {
        if (received) ++pending.unmatched;
        return true;
    }
    // net-snmp also hands the session's callback an answer whose digest it
    // found wrong (telling so in s_snmp_errno): that answer is anyone's. So
    // is a message of another command with the request's id (net-snmp
    // hands the session's callback every PDU that is no answer), unless it
    // is as trusted as an answer: it would end the request.
    if (received && pdu != nullptr && pdu->command != SNMP_MSG_REPORT &&
        (!trusted(session, *pdu) || session.s_snmp_errno == SNMPERR_USM_AUTHENTICATIONFAILURE)) {
        ++pending.untrusted;
        return true;
    }
    if ((received || op == NETSNMP_CALLBACK_OP_SEC_ERROR) && pdu != nullptr &&
        pdu->command == SNMP_MSG_REPORT && !reportVouchedFor(session, *pdu)) {
        // Anyone on the path can send it: a stray datagram, but remembered
        // as the cause should the request get nothing better.
        pending.strayReport = snmpv3_get_report_type(pdu);
        if (received) ++pending.untrusted;
        return true;
    }
    return false;
}

// The request ends on a message with its id: an answer, a report, or a
// message of another command (a protocol error, for which the callback
// returns 0).
int endOnMessage(netsnmp_session& session, netsnmp_pdu& pdu, WalkSession::Pending& pending) {
    if (pdu.command == SNMP_MSG_RESPONSE) {
        moveAnswer(*pending.answer, pdu);
        pending.answered = true;
        pending.status = STAT_SUCCESS;
        session.s_snmp_errno = SNMPERR_SUCCESS;
        return 1;
    }
    pending.status = STAT_ERROR;
    if (pdu.command == SNMP_MSG_REPORT) {
        session.s_snmp_errno = reportErrno(pending.report);
        return 1;
    }
    session.s_snmp_errno = SNMPERR_PROTOCOL;
    return 0;
}

// The request ends without a message: its tries ran out, its security
// failed or the session closed.
void endWithoutMessage(int op, netsnmp_session& session, WalkSession::Pending& pending) {
    if (op == NETSNMP_CALLBACK_OP_TIMED_OUT && pending.strayReport != 0) {
        // The only answers were unauthenticated reports: their cause is the
        // walk's, told as a report would have told it.
        pending.report = pending.strayReport;
        pending.status = STAT_ERROR;
        session.s_snmp_errno = reportErrno(pending.report);
    } else if (op == NETSNMP_CALLBACK_OP_TIMED_OUT) {
        pending.status = STAT_TIMEOUT;
        session.s_snmp_errno = SNMPERR_TIMEOUT;
    } else if (op == NETSNMP_CALLBACK_OP_SEC_ERROR) {
        if (pending.status == STAT_SUCCESS) {
            pending.status = STAT_ERROR;
            session.s_snmp_errno = reportErrno(pending.report);
        }
    } else if (op == NETSNMP_CALLBACK_OP_DISCONNECT) {
        pending.status = STAT_ERROR;
        session.s_snmp_errno = SNMPERR_ABORT;
    }
}

// What snmp_sess_synch_response's own callback does with an answer, a
// time-out or a closed session, for the one request that waits.
int onRequestEvent(int op, netsnmp_session* session, int reqid, netsnmp_pdu* pdu, void* magic) {
    auto* pending = static_cast<WalkSession::Pending*>(magic);
    const bool received = op == NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE;
    if (received) ++pending->received;
    if (passedOver(op, *session, reqid, pdu, *pending)) return 0;
    if (received && pdu != nullptr && pdu->command == SNMP_MSG_REPORT) {
        pending->report = snmpv3_get_report_type(pdu);
        // net-snmp sends the request again, with the agent's boots and time
        // from the report, and tells of a last failure as a security error.
        if (pending->report == SNMPERR_NOT_IN_TIME_WINDOW) return 1;
    }
    pending->waiting = false;
    if (received && pdu != nullptr) return endOnMessage(*session, *pdu, *pending);
    endWithoutMessage(op, *session, *pending);
    return 1;
}

// What net-snmp's parse of a datagram that it then dropped left in the
// session's s_snmp_errno, and where the walk report counts it.
enum class DropKind { ParseError, BadVersion, Invalid, Security };
struct DropCause {
    int snmpErrno;
    DropKind kind;
};
constexpr DropCause kDropCauses[] = {
    {SNMPERR_BAD_VERSION, DropKind::BadVersion},
    {SNMPERR_UNKNOWN_SEC_MODEL, DropKind::Invalid},
    {SNMPERR_INVALID_MSG, DropKind::Invalid},
    {SNMPERR_UNKNOWN_ENG_ID, DropKind::Security},
    {SNMPERR_UNKNOWN_USER_NAME, DropKind::Security},
    {SNMPERR_AUTHENTICATION_FAILURE, DropKind::Security},
    {SNMPERR_NOT_IN_TIME_WINDOW, DropKind::Security},
    {SNMPERR_DECRYPTION_ERR, DropKind::Security},
    {SNMPERR_BAD_SEC_NAME, DropKind::Security},
    {SNMPERR_BAD_SEC_LEVEL, DropKind::Security},
    {SNMPERR_USM_GENERICERROR, DropKind::Security},
    {SNMPERR_USM_UNKNOWNSECURITYNAME, DropKind::Security},
    {SNMPERR_USM_UNSUPPORTEDSECURITYLEVEL, DropKind::Security},
    {SNMPERR_USM_ENCRYPTIONERROR, DropKind::Security},
    {SNMPERR_USM_AUTHENTICATIONFAILURE, DropKind::Security},
    {SNMPERR_USM_PARSEERROR, DropKind::Security},
    {SNMPERR_USM_UNKNOWNENGINEID, DropKind::Security},
    {SNMPERR_USM_NOTINTIMEWINDOW, DropKind::Security},
    {SNMPERR_USM_DECRYPTIONERROR, DropKind::Security},
};

// A datagram that reached no callback: net-snmp's parse refused it (and said
// why in s_snmp_errno), or it parsed (s_snmp_errno 0) and answers no request
// that waits.
void countDrop(DroppedAnswers& dropped, int snmpErrno) {
    if (snmpErrno == SNMPERR_SUCCESS) {
        ++dropped.unmatched;
        return;
    }
    const auto* cause =
        std::find_if(std::begin(kDropCauses), std::end(kDropCauses),
                     [snmpErrno](const DropCause& c) { return c.snmpErrno == snmpErrno; });
    const DropKind kind = cause != std::end(kDropCauses) ? cause->kind : DropKind::ParseError;
    switch (kind) {
    case DropKind::ParseError:
        ++dropped.parseErrors;
        break;
    case DropKind::BadVersion:
        ++dropped.badVersions;
        break;
    case DropKind::Invalid:
        ++dropped.invalid;
        break;
    case DropKind::Security:
        ++dropped.refusedBySecurity;
        break;
    }
}

}  // namespace

// Through net-snmp's single-session calls: the traditional ones keep every
// open session in one process-wide list that they walk and change without a
// lock, which devices sampling on their own threads would do at the same time.
std::unique_ptr<WalkSession> WalkSession::open(const SessionSettings& settings,
                                               const LearntEngine& learnt) {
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
    if (v3) applyV3Settings(settings.security.security, learnt, made);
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
    // Before any request goes out, SNMPv3's engine id discovery too: from here
    // on the kernel hands the socket only the agent's datagrams.
    const netsnmp_transport* transport = snmp_sess_transport(handle);
    std::string why = "it has no transport";
    if (transport == nullptr || !tieToPeer(*transport, why)) {
        errorLine("lowvoltagecabinet: the walk's socket could not be tied to ", settings.peer, " (",
                  why, "); not walked");
        return nullptr;
    }
    session->session()->timeout = settings.timeoutMicros;
    return session;
}

// The callback is the session's, as snmp_sess_synch_response sets it, not
// the request's: net-snmp tells a request's own callback of every resend,
// the session's callback only of answers and time-outs.
WalkSession::WalkSession(void* handle)
    : handle_(handle),
      // Under the lock for the ids it takes, as every PDU of ours is made.
      answer_([] {
          const NetSnmpGuard lock;
          return snmp_pdu_create(SNMP_MSG_RESPONSE);
      }()),
      socket_(-1),
      messagesShareState_(true),
      sends_(snmp_sess_transport(handle)),
      readAhead_(snmp_sess_transport(handle)) {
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
    dropped_ = DroppedAnswers{};
    int reqid = 0;
    if (answer_ != nullptr) {
        // The send encodes the message: for SNMPv3 with the user's keys, the
        // engine's boots and time and the next salt, all net-snmp's shared
        // state. Queueing the request on the session and the wait's plan
        // after it touch this session alone.
        {
            const SessionMessageGuard lock(messagesShareState_, LockHoldKind::Send);
            const DeferredSends::Keeping keep(sends_, messagesShareState_);
            reqid = snmp_sess_async_send(handle_, pdu, nullptr, nullptr);
        }
        if (reqid != 0 && !sends_.sendKept()) {
            // As net-snmp fails a send that the system refused; the request
            // it queued is ended when the session closes.
            const int failure = errno;
            netsnmp_session* s = session();
            if (s != nullptr) {
                s->s_snmp_errno = SNMPERR_BAD_SENDTO;
                s->s_errno = failure;
            }
            result.status = STAT_ERROR;
            return result;
        }
        if (reqid != 0) planWait();
    }
    if (reqid == 0) {
        snmp_free_pdu(pdu);
        result.status = STAT_ERROR;
        return result;
    }
    pending_.waiting = true;
    pending_.reqid = reqid;
    awaitAnswer(stop, deadline, result);

    result.dropped = dropped_;
    result.dropped.unmatched += pending_.unmatched;
    result.report = pending_.report;
    result.untrusted = pending_.untrusted;
    if (result.abandoned || result.overtime) return result;
    result.status = pending_.status;
    if (pending_.answered) result.answer = answer_;
    return result;
}

// Each pass ends on an answer, a time-out of a try, the stop or the
// deadline, so the passes are bounded by the tries and the deadline.
void WalkSession::awaitAnswer(const StopSignal& stop, Clock::time_point deadline,
                              RequestResult& result) {
    while (pending_.waiting) {
        if (stop.raised()) {
            result.abandoned = true;
            return;
        }
        if (Clock::now() >= deadline) {
            result.overtime = true;
            return;
        }
        waitOnce(stop, deadline);
    }
}

// Without the lock: given one session and no alarms, net-snmp's select
// looks at that session's socket and outstanding requests only (and the
// clock), which no other thread reaches.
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
    short revents = 0;
    const WaitEnd end = waitReadable(socket_, stop, std::min(deadline, nextTimeout_), revents);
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
        readDatagram((revents & POLLERR) != 0);
    } else if (end == WaitEnd::TimedOut && Clock::now() >= nextTimeout_) {
        // A try's timer ran out: net-snmp sends the request again, encoded
        // as a send is, or ends it. Held for v2c too: a resend takes a new
        // message id from net-snmp's unlocked counter, by which SNMPv3
        // sessions match their answers; a try that went unanswered is rare
        // enough for the hold to cost nothing. When the deadline came first,
        // nothing is due: the request is left as it is, and the caller ends
        // the walk.
        {
            const SessionMessageGuard lock(true, LockHoldKind::TimeOut);
            const DeferredSends::Keeping keep(sends_, messagesShareState_);
            snmp_sess_timeout(handle_);
        }
        sendKeptResends();
        planWait();
    }
}

void WalkSession::readDatagram(bool errorPending) {
    // Readable may also be a connected socket's error (the agent's port
    // refused a request), which poll tells as POLLERR and the peek takes:
    // net-snmp's read of a blocking socket with no datagram would wait for
    // the next one. Without an error the peek would only cost a system call
    // an answer.
    if (errorPending && peekDatagram(socket_) != Waiting::Datagram) return;
    NETSNMP_LARGE_FD_SET(socket_, &fds_);
    const unsigned received = pending_.received;
    if (messagesShareState_) readAhead_.receive();
    {
        // The parse of an SNMPv3 message finds its user and keys, checks
        // and sets the engine's boots and time and may resend on a report;
        // the callback that it calls runs inside it.
        const SessionMessageGuard lock(messagesShareState_, LockHoldKind::Read);
        const DeferredSends::Keeping keep(sends_, messagesShareState_);
        const ReadAhead::Handing hand(readAhead_, messagesShareState_);
        // net-snmp's read takes one datagram and sets s_snmp_errno afresh.
        snmp_sess_read2(handle_, &fds_);
    }
    const netsnmp_session* s = session();
    if (pending_.received == received && s != nullptr && s->s_snmp_errno != SNMPERR_BAD_RECVFROM)
        countDrop(dropped_, s->s_snmp_errno);
    sendKeptResends();
    planWait();
}

void WalkSession::sendKeptResends() {
    if (sends_.empty() || sends_.sendKept()) return;
    // net-snmp leaves a request whose resend failed as it is, to be sent
    // again or ended at its next time-out, and tells why in the session.
    const int failure = errno;
    netsnmp_session* s = session();
    if (s == nullptr) return;
    s->s_snmp_errno = SNMPERR_BAD_SENDTO;
    s->s_errno = failure;
}

std::string WalkSession::lastError() const {
    // net-snmp adds to a code's text the one error detail of the process,
    // which whichever session failed last set (often another device's), and
    // clears it: a second reading gives the code's own text. Should another
    // session's read set a detail between the two, the first may be the bare
    // one: the shorter is kept.
    const netsnmp_session* s = session();
    if (s == nullptr) return "";
    std::string out;
    {
        // Both texts come from net-snmp's one static buffer.
        const NetSnmpGuard lock;
        const std::string first = snmp_api_errstring(s->s_snmp_errno);
        out = snmp_api_errstring(s->s_snmp_errno);
        if (first.size() < out.size()) out = first;
    }
    if (s->s_errno != 0) appendLineParts(out, " (", std::strerror(s->s_errno), ")");
    return out;
}

}  // namespace lvc
