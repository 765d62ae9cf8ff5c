#include "CabinetWalk.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "LineOutput.h"
#include "NetSnmpLock.h"
#include "V3Session.h"

namespace lvc {
namespace {

void appendCount(std::string& out, unsigned n, const char* one, const char* many) {
    if (n == 0) return;
    if (!out.empty()) out += ", ";
    out += std::to_string(n) + " " + (n == 1 ? one : many);
}

// The words of an SNMPv3 report that ended a request, or empty.
std::string v3CauseOf(const RequestResult& r) {
    const char* v3 = v3ReportText(r.report);
    return v3 != nullptr && r.status == STAT_ERROR ? v3 : "";
}

// A request that got no usable answer, as the report line tells it.
std::string requestFailure(const RequestResult& r, const WalkSession& session) {
    std::string cause = "status=" + std::to_string(r.status);
    const char* v3 = v3ReportText(r.report);
    if (v3 != nullptr && r.status == STAT_ERROR) {
        cause += std::string(" (SNMPv3 ") + v3 + ")";
    } else if (r.status != STAT_SUCCESS) {
        cause += " (" + session.lastError() + ")";
    } else {
        cause += ", no answer PDU";
    }
    std::string drops;
    appendCount(drops, r.dropped.parseErrors, "parse error", "parse errors");
    appendCount(drops, r.dropped.badVersions, "bad version", "bad versions");
    appendCount(drops, r.dropped.invalid, "invalid message", "invalid messages");
    appendCount(drops, r.dropped.refusedBySecurity, "answer refused by SNMPv3 security",
                "answers refused by SNMPv3 security");
    appendCount(drops, r.dropped.unmatched, "unmatched answer", "unmatched answers");
    appendCount(drops, r.untrusted, "answer below the session's SNMP version or security level",
                "answers below the session's SNMP version or security level");
    if (!drops.empty()) cause += ", answers dropped by net-snmp meanwhile: " + drops;
    return cause;
}

// What one failure tells: its line on standard error, and its cause in the
// walk report.
struct FailureSubject {
    const std::string& address;
    int status;
    long errstat;
    long bound;  // the variables or seconds a bound failure went past
    const std::string& detail;
};

struct FailureText {
    WalkFailure failure;
    // Null: no line of ours (silent, or net-snmp's own report).
    void (*line)(const FailureSubject&);
    std::string (*cause)(const FailureSubject&);
};

std::string stoppedAfterSeconds(long seconds) {
    return "stopped after " + std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

void walkFailedLine(const FailureSubject& s) {
    errorLine("lowvoltagecabinet: SNMP walk failed for ", s.address, " (status=", s.status,
              ", errstat=", s.errstat, ")");
}

// clang-format off
constexpr FailureText kFailureTexts[] = {
    {WalkFailure::NotOpened, nullptr,  // reported by net-snmp under "snmpbulkwalk"
     [](const FailureSubject&) -> std::string { return "the session did not open"; }},
    {WalkFailure::RequestNotMade, nullptr,
     [](const FailureSubject&) -> std::string { return "the request could not be made"; }},
    {WalkFailure::NoRoot, nullptr,
     [](const FailureSubject&) -> std::string { return "the root OID is not 1 to 128 parts"; }},
    {WalkFailure::NoAnswer, walkFailedLine,
     [](const FailureSubject& s) -> std::string { return s.detail; }},
    {WalkFailure::ErrorStatus, walkFailedLine,
     [](const FailureSubject& s) -> std::string {
         return "errstat=" + std::to_string(s.errstat) + " " +
                snmp_errstring(static_cast<int>(s.errstat));
     }},
    {WalkFailure::NoVariables, walkFailedLine,
     [](const FailureSubject&) -> std::string {
         return "an answer without variables (status=0, errstat=0)";
     }},
    {WalkFailure::DidNotAdvance,
     [](const FailureSubject&) { errorLine("lowvoltagecabinet: SNMP OID did not advance"); },
     [](const FailureSubject&) -> std::string { return "OID did not advance"; }},
    {WalkFailure::MalformedName, nullptr,
     [](const FailureSubject&) -> std::string {
         return "a variable without a name, or with one of 0 or over 128 parts";
     }},
    {WalkFailure::TooManyVariables,
     [](const FailureSubject& s) {
         errorLine("lowvoltagecabinet: SNMP walk of ", s.address, " stopped after ", s.bound,
                   " variables");
     },
     [](const FailureSubject& s) { return "stopped after " + std::to_string(s.bound) + " variables"; }},
    {WalkFailure::TooLong,
     [](const FailureSubject& s) {
         errorLine("lowvoltagecabinet: SNMP walk of ", s.address, " ", stoppedAfterSeconds(s.bound));
     },
     [](const FailureSubject& s) { return stoppedAfterSeconds(s.bound); }},
    {WalkFailure::NoEngineId, walkFailedLine,
     [](const FailureSubject& s) -> std::string { return "SNMPv3 engine id discovery: " + s.detail; }},
};  // clang-format on

constexpr bool inFailureOrder() {
    for (std::size_t i = 0; i < std::size(kFailureTexts); ++i)
        if (static_cast<std::size_t>(kFailureTexts[i].failure) != i) return false;
    return true;
}
static_assert(inFailureOrder() &&
                  std::size(kFailureTexts) == static_cast<std::size_t>(WalkFailure::NoEngineId) + 1,
              "one text for each failure, in the order of WalkFailure");

constexpr WalkFailure failureOf(WalkStep step) {
    switch (step) {
    case WalkStep::ErrorStatus:
        return WalkFailure::ErrorStatus;
    case WalkStep::NoVariables:
        return WalkFailure::NoVariables;
    case WalkStep::DidNotAdvance:
        return WalkFailure::DidNotAdvance;
    case WalkStep::MalformedName:
        return WalkFailure::MalformedName;
    case WalkStep::TooManyVariables:
    case WalkStep::Continue:
    case WalkStep::End:
        break;
    }
    return WalkFailure::TooManyVariables;
}

}  // namespace

CabinetWalk::CabinetWalk(const SharedSessionSettings::Copy& settings, WalkHandles handles,
                         const StopSignal& stop, SharedSessionSettings& keep)
    : settings_(settings.settings),
      generation_(settings.generation),
      handles_(handles),
      stop_(stop),
      keep_(keep),
      started_(std::chrono::steady_clock::now()),
      deadline_(started_ + std::chrono::seconds(settings_.walk.maxSeconds)),
      tally_(settings_.walk.maxVariables),
      repetitions_(settings_.walk.maxRepetitions),
      keptRepetitions_(settings_.walk.maxRepetitions) {}

WalkOutcome CabinetWalk::run(const WalkBase& base) {
    WalkOutcome outcome = walkSession(base);
    report(outcome);
    return outcome;
}

// The session is closed before the walk is reported or committed.
WalkOutcome CabinetWalk::walkSession(const WalkBase& base) {
    if (settings_.security.v3) localizeOnce();
    const std::unique_ptr<WalkSession> session = WalkSession::open(settings_);
    if (session == nullptr) return failed(WalkFailure::NotOpened);
    handles_.ss = session->session();
    {
        std::lock_guard<std::mutex> lock(base.lock);
        work_ = base.committed;
    }
    work_.data_id = base.dataId;
    WalkOutcome outcome = settings_.security.v3 ? discover(*session) : WalkOutcome{};
    if (outcome.end == WalkOutcome::End::Complete) outcome = walkSubtree(*session);
    if (settings_.security.v3) outcome = afterV3Walk(*session, std::move(outcome));
    handles_.ss = nullptr;
    return outcome;
}

// Bounded: every answer moves the walk on inside the subtree (up to its
// variable bound) or halves the request, and the walk has its deadline.
WalkOutcome CabinetWalk::walkSubtree(WalkSession& session) {
    if (handles_.rootLen < 1 || handles_.rootLen > MAX_OID_LEN) return failed(WalkFailure::NoRoot);
    std::copy(handles_.root, handles_.root + handles_.rootLen, handles_.cur);
    handles_.curLen = handles_.rootLen;
    for (;;) {
        if (stop_.raised()) return abandoned();
        if (!makeRequest()) return failed(WalkFailure::RequestNotMade);
        ++requests_;
        const RequestResult result = session.request(handles_.pdu, stop_, deadline_);
        handles_.pdu = nullptr;  // consumed by the request, whatever its outcome
        if (result.abandoned) return abandoned();
        if (result.overtime) return failed(WalkFailure::TooLong);
        handles_.response = result.answer;
        std::optional<WalkOutcome> end = takeAnswer(session, result);
        handles_.response = nullptr;
        session.releaseAnswer();
        if (end) return *end;
    }
}

std::optional<WalkOutcome> CabinetWalk::takeAnswer(WalkSession& session,
                                                   const RequestResult& result) {
    const netsnmp_pdu* answer = result.answer;
    if (result.status != STAT_SUCCESS || answer == nullptr)
        return failed(WalkFailure::NoAnswer,
                      {result.status, answer != nullptr ? answer->errstat : -1,
                       requestFailure(result, session), v3CauseOf(result)});
    if (settings_.security.v3) keepAuthenticatedEngine(session);
    // snmpd answers genError, not tooBig, when a bulk answer outgrows the
    // message size: both halve a request of more than one repetition.
    if ((answer->errstat == SNMP_ERR_TOOBIG || answer->errstat == SNMP_ERR_GENERR) &&
        repetitions_ > 1) {
        halvedOn_ = answer->errstat == SNMP_ERR_TOOBIG ? "tooBig" : "genError";
        repetitions_ /= 2;
        return std::nullopt;  // the same request, asking for fewer
    }
    if (answer->errstat == SNMP_ERR_NOERROR) keepRepetitions();
    const WalkStep step = handleResponse(
        *answer, WalkPosition{handles_.root, handles_.rootLen, handles_.cur, handles_.curLen},
        work_, decoded_, &tally_);
    handles_.vars = nullptr;
    return takeStep(step, answer->errstat);
}

std::optional<WalkOutcome> CabinetWalk::takeStep(WalkStep step, long errstat) {
    if (step == WalkStep::Continue) return std::nullopt;
    if (step == WalkStep::End) {
        WalkOutcome done;
        done.decoded = decoded_;
        return done;
    }
    return failed(failureOf(step), {0, errstat, {}, {}});
}

// SNMPv3: the agent's engine id, unless the settings name it, before the
// first request, and the walk's keys localized to it; its probe counts as
// one, and the walk's deadline bounds it.
WalkOutcome CabinetWalk::discover(WalkSession& session) {
    const DiscoveryResult found =
        discoverEngineId(session.handle(), stop_, deadline_, settings_.security.security);
    if (found.probed) ++requests_;
    if (found.abandoned) return abandoned();
    if (found.request.overtime) return failed(WalkFailure::TooLong);
    if (!found.found) {
        const RequestResult& r = found.request;
        const std::string detail = requestFailure(r, session);
        return failed(WalkFailure::NoEngineId,
                      {r.status, -1, detail, "engine id discovery: " + detail});
    }
    return WalkOutcome{};
}

bool CabinetWalk::makeRequest() {
    {
        // The request and message ids come from net-snmp's process-wide
        // counters, which it changes without a lock: a lost update would hand
        // out an id again, and a late answer to the earlier request would
        // match the new one.
        const NetSnmpGuard lock;
        handles_.pdu = snmp_pdu_create(SNMP_MSG_GETBULK);
    }
    if (handles_.pdu == nullptr) return false;
    if (repetitions_ > 0) {
        handles_.pdu->non_repeaters = 0;
        handles_.pdu->max_repetitions = repetitions_;
    } else {
        handles_.pdu->non_repeaters = 1;
        handles_.pdu->max_repetitions = 100;
    }
    if (snmp_add_null_var(handles_.pdu, handles_.cur, handles_.curLen) == nullptr) {
        snmp_free_pdu(handles_.pdu);
        handles_.pdu = nullptr;
        return false;
    }
    return true;
}

// An answer came back without tooBig at a size below the one kept: later
// walks start from it, and the change is told once.
void CabinetWalk::keepRepetitions() {
    if (repetitions_ == keptRepetitions_) return;
    errorLine("lowvoltagecabinet: SNMP walk of ", settings_.peer, ": ", halvedOn_,
              " at max-repetitions ", keptRepetitions_, "; using ", repetitions_, " from now on");
    keptRepetitions_ = repetitions_;
    keep_.keepMaxRepetitions(generation_, repetitions_);
}

WalkOutcome CabinetWalk::failed(WalkFailure failure) { return failed(failure, FailureFacts{}); }

WalkOutcome CabinetWalk::failed(WalkFailure failure, const FailureFacts& facts) {
    const long bound =
        failure == WalkFailure::TooLong ? settings_.walk.maxSeconds : tally_.variables;
    const FailureSubject subject{settings_.peer, facts.status, facts.errstat, bound, facts.detail};
    const FailureText& text = kFailureTexts[static_cast<std::size_t>(failure)];
    if (text.line != nullptr) text.line(subject);
    WalkOutcome outcome;
    outcome.end = WalkOutcome::End::Failed;
    outcome.failure = failure;
    outcome.cause = text.cause(subject);
    outcome.unanswered = (failure == WalkFailure::NoAnswer || failure == WalkFailure::NoEngineId) &&
                         facts.status == STAT_TIMEOUT && requests_ == 1;
    outcome.v3Cause = facts.v3Cause;
    failedRequest_ = requests_;
    return outcome;
}

// Nothing to tell but the report: the device is going away.
WalkOutcome CabinetWalk::abandoned() {
    WalkOutcome outcome;
    outcome.end = WalkOutcome::End::Abandoned;
    outcome.cause = "abandoned: the device is being stopped";
    failedRequest_ = requests_;
    return outcome;
}

void CabinetWalk::report(const WalkOutcome& outcome) const {
    if (!settings_.walk.report) return;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - started_)
                        .count();
    WalkEnd end;
    end.failed = outcome.end != WalkOutcome::End::Complete;
    end.failedRequest = failedRequest_;
    end.cause = outcome.cause;
    if (backoffWait_) end.backoffWaitMs = backoffWait_->count();
    errorLine(
        walkReportLine(settings_.peer, requests_, ms, tally_, end,
                       settings_.security.v3 ? securityText(settings_.security.security) : ""));
}

}  // namespace lvc
