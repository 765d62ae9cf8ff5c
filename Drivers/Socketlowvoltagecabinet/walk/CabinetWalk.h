// One walk of the cabinet's subtree: the session it opens, the GETBULK
// requests from the root on, the decoding of every variable inside the
// subtree into a working copy of the record, and how the walk ended.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include "SessionSettings.h"
#include "StopSignal.h"
#include "WalkReport.h"
#include "WalkSession.h"
#include "WalkStep.h"
#include "lowvoltagecabinet_Data.h"

namespace lvc {

// The device members that hold the walk's state while it runs; the walk
// leaves the handles null again on every path.
struct WalkHandles {
    netsnmp_session*& ss;
    netsnmp_pdu*& pdu;
    netsnmp_pdu*& response;
    netsnmp_variable_list*& vars;
    const oid* root;
    std::size_t rootLen;
    oid* cur;  // capacity MAX_OID_LEN (128) components
    std::size_t& curLen;
};

// The committed record the working copy starts from, the lock it is read
// under, and the data id the working copy carries.
struct WalkBase {
    const lowvoltagecabinet_Data_t& committed;
    std::mutex& lock;
    std::int32_t dataId;
};

enum class WalkFailure : std::uint8_t {
    NotOpened,         // net-snmp could not open the session
    RequestNotMade,    // the request PDU or its binding could not be made
    NoRoot,            // the root OID is not 1 to 128 components
    NoAnswer,          // the request failed or timed out, or brought no answer PDU
    ErrorStatus,       // the agent answered with a non-zero error status
    NoVariables,       // the answer held no variable
    DidNotAdvance,     // a variable's OID was not greater than the one before it
    MalformedName,     // a variable without a name, or with a name of 0 or over 128 parts
    TooManyVariables,  // past "snmp_max_walk_variables"
    TooLong,           // past "snmp_max_walk_seconds"
    NoEngineId,        // SNMPv3: the agent's engine id was not found
};

struct WalkOutcome {
    enum class End : std::uint8_t {
        Complete,   // the subtree ended normally
        Failed,     // `failure` ended it; nothing of it may be committed
        Abandoned,  // the device is being stopped
    };
    End end = End::Complete;
    WalkFailure failure = WalkFailure::NotOpened;  // when Failed
    bool decoded = false;                          // a value was stored in the working copy
    std::string cause;                             // Failed, Abandoned: as the report gives it
    // Failed with no answer at all: its first request (or engine id discovery) timed out.
    bool unanswered = false;
    // Failed for a cause that SNMPv3 adds ("unknown user", ...): its words.
    std::string v3Cause;

    // A complete walk that stored a value: its working copy becomes the record.
    bool commits() const { return end == End::Complete && decoded; }
};

class CabinetWalk {
public:
    // `keep` receives the request size that worked after a tooBig.
    CabinetWalk(const SharedSessionSettings::Copy& settings, WalkHandles handles,
                const StopSignal& stop, SharedSessionSettings& keep);

    // The walk, from opening its session to its report line.
    WalkOutcome run(const WalkBase& base);
    // The walk is made while backing off, after `wait`: its report says so.
    void backingOff(std::chrono::milliseconds wait) { backoffWait_ = wait; }
    // The working copy: what a walk that commits() leaves to commit.
    const lowvoltagecabinet_Data_t& work() const { return work_; }

private:
    struct FailureFacts {
        int status = 0;
        long errstat = -1;
        std::string detail;
        std::string v3Cause;
    };

    WalkOutcome walkSession(const WalkBase& base);
    // SNMPv3 with a known engine: its keys localized once for the device.
    void localizeOnce();
    WalkOutcome discover(WalkSession& session);
    // SNMPv3: the first authenticated answer of a discovering walk keeps its engine.
    void keepAuthenticatedEngine(WalkSession& session);
    // SNMPv3, after the walk: when a known engine did not answer, what an
    // authenticated message says of the engine now; the failure's own line.
    WalkOutcome afterV3Walk(WalkSession& session, WalkOutcome outcome);
    WalkOutcome recheckEngine(WalkSession& session, WalkOutcome outcome);
    void recheckClock(WalkSession& session);
    WalkOutcome checkClaimedEngine(const std::vector<unsigned char>& claimed, WalkOutcome outcome);
    enum class CheckEnd : std::uint8_t { Answered, NotAnswered, Abandoned };
    // One authenticated request of the session: whether an authenticated answer came.
    CheckEnd authenticatedCheck(WalkSession& session);
    // The same with the keys localized to `engineId`, in a session of its own.
    CheckEnd authenticatesAs(const std::vector<unsigned char>& engineId);
    WalkOutcome walkSubtree(WalkSession& session);
    // What the walk does with the answer to one request: nothing (ask again) or its end.
    std::optional<WalkOutcome> takeAnswer(WalkSession& session, const RequestResult& result);
    std::optional<WalkOutcome> takeStep(WalkStep step, long errstat);
    bool makeRequest();
    void keepRepetitions();

    WalkOutcome failed(WalkFailure failure);
    WalkOutcome failed(WalkFailure failure, const FailureFacts& facts);
    WalkOutcome abandoned();
    void report(const WalkOutcome& outcome) const;

    // The walk's own copy; it may gain the keys localized to its engine.
    SessionSettings settings_;
    const std::uint64_t generation_;
    WalkHandles handles_;
    const StopSignal& stop_;
    SharedSessionSettings& keep_;

    const std::chrono::steady_clock::time_point started_;
    const std::chrono::steady_clock::time_point deadline_;
    WalkTally tally_;
    long requests_ = 0;
    long failedRequest_ = 0;
    // The bulk shape's size: halved on tooBig; kept once an answer comes back with it.
    int repetitions_;
    int keptRepetitions_;
    const char* halvedOn_ = "tooBig";  // the error status that halved it
    lowvoltagecabinet_Data_t work_{};
    bool decoded_ = false;
    std::optional<std::chrono::milliseconds> backoffWait_;
};

}  // namespace lvc
