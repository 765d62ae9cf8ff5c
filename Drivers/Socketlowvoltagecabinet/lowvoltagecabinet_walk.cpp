// One sampling round: the GETBULK walk of the cabinet's subtree.
#include "lowvoltagecabinet.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "LineOutput.h"
#include "SnmpRequest.h"
#include "SnmpWalk.h"
#include "V3Session.h"
#include "WalkReport.h"

namespace {

// An `errstat` of -1 means that there was no answer PDU to read one from.
void reportWalkFailed(const std::string& address, int status, long errstat) {
    lvc::errorLine("lowvoltagecabinet: SNMP walk failed for ", address, " (status=", status,
                   ", errstat=", errstat, ")");
}

void reportNoAdvance() { lvc::errorLine("lowvoltagecabinet: SNMP OID did not advance"); }

// A zero count adds nothing, so the comma appears only between counts that are written: 2 parse
// errors and 1 bad version become "2 parse errors, 1 bad version".
void appendCount(std::string& out, unsigned n, const char* one, const char* many) {
    if (n == 0) return;
    if (!out.empty()) out += ", ";
    out += std::to_string(n) + " " + (n == 1 ? one : many);
}

// A request that got no usable answer, as the report line tells it.
std::string requestFailure(const RequestResult& r, const WalkSession& session) {
    std::string cause = "status=" + std::to_string(r.status);
    const char* v3 = lvc::v3ReportText(r.report);
    // A v3 report text is preferred to the library's own error, but only for STAT_ERROR; a
    // time-out keeps the library's text even when a report came.
    if (v3 != nullptr && r.status == STAT_ERROR) {
        cause += std::string(" (SNMPv3 ") + v3 + ")";
    } else if (r.status != STAT_SUCCESS) {
        cause += " (" + session.lastError() + ")";
    } else {
        // The request counted as a success, yet the caller got no PDU to go with it.
        cause += ", no answer PDU";
    }
    std::string drops;
    appendCount(drops, r.dropped.parseErrors, "parse error", "parse errors");
    appendCount(drops, r.dropped.badVersions, "bad version", "bad versions");
    appendCount(drops, r.dropped.invalid, "invalid message", "invalid messages");
    appendCount(drops, r.dropped.unmatched, "unmatched answer", "unmatched answers");
    appendCount(drops, r.untrusted, "answer below the session's SNMP version or security level",
                "answers below the session's SNMP version or security level");
    if (!drops.empty()) cause += ", answers dropped by net-snmp meanwhile: " + drops;
    return cause;
}

}  // namespace

// The session is opened through net-snmp's single-session calls: the
// traditional ones keep every open session in one process-wide list that
// they walk and change without a lock, which devices sampling on their own
// threads would do at the same time.
void lowvoltagecabinet::do_sample() {
    // Held for the whole walk, since the handles and curOid_ are members shared by all walks. The
    // stop is tested after the lock is gained, so a walk that waited here while the destructor
    // raised it does not start.
    std::lock_guard<std::mutex> walking(walkMutex_);
    if (stop_.raised()) return;
    const std::string address = deviceAddress;
    if (address.empty()) return;

    // A private copy of the template with strings of its own: InitSetting
    // may rewrite the template while this walk runs.
    snmp_session settings;
    std::string community;
    WalkSettings walk;
    lvc::VersionSettings version;
    {
        std::lock_guard<std::mutex> lock(sessionMutex_);
        session_.peername = const_cast<char*>(deviceAddress.c_str());
        // This copies pointers, not the strings behind them; the strings are copied beside it
        // under the same lock, and the pointers are turned to those copies below.
        settings = session_;
        community = community_;
        walk = walkSettings_;
        version = versionSettings_;
    }
    // Settings that InitSetting refused: no walk until they are right.
    if (!version.valid) return;
    // `address` and `community` are locals that outlive the session, so these pointers stay valid
    // until the walk ends.
    settings.peername = const_cast<char*>(address.c_str());
    settings.community = reinterpret_cast<u_char*>(&community[0]);
    settings.community_len = community.size();
    if (version.v3) lvc::applyV3Settings(version.security, settings);
    // The copy of the keys in `settings` is wiped on every way out.
    struct KeyWipe {
        snmp_session& s;
        // Declared after `settings`, it is destroyed before it and so wipes memory that still
        // exists.
        ~KeyWipe() { lvc::wipeSessionKeys(s); }
    } keyWipe{settings};

    const auto started = std::chrono::steady_clock::now();
    WalkTally tally(walk.maxVariables);
    long requests = 0;
    WalkEnd end;
    // Captures by reference, so it tells the counts and the outcome as they stand when it is
    // called, not as they are here.
    auto report = [&] {
        if (!walk.report) return;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - started)
                            .count();
        lvc::errorLine(walkReportLine(address, requests, ms, tally, end,
                                      version.v3 ? lvc::securityText(version.security) : ""));
    };
    // Only records the failure; the caller still has to leave. The number is that of the last
    // request counted, so a stop noticed before the third request records 2, and a session that
    // did not open records 0.
    auto fail = [&](std::string cause) {
        end.failed = true;
        end.failedRequest = requests;
        end.cause = std::move(cause);
    };

    void* handle = version.v3 ? lvc::openV3Session(settings) : snmp_sess_open(&settings);
    if (handle == nullptr) {
        snmp_sess_perror("snmpbulkwalk", &settings);
        fail("the session did not open");
        report();
        return;
    }

    lowvoltagecabinet_Data_t work;
    bool decoded = false;
    {
        WalkSession session(handle);  // closed at the end of this block, on every path
        ss_ = snmp_sess_session(handle);
        ss_->timeout = settings.timeout;
        // Nulls the pointer as well, so a second call does nothing and a null test after the next
        // request cannot see a freed answer.
        auto dropResponse = [&] {
            if (response_ != nullptr) snmp_free_pdu(response_);
            response_ = nullptr;
        };

        {
            std::lock_guard<std::mutex> round(roundMutex_);
            // Starting from the current record lets fields that this walk does not decode keep
            // their earlier values. The lock covers just the copy, so rounds are not held up while
            // the walk waits for the network.
            work = data_;
        }
        work.data_id = DataId();

        // Guards the copy into curOid_, which holds kMaxOidLen parts.
        if (rootOidLen_ < 1 || rootOidLen_ > kMaxOidLen) {
            ss_ = nullptr;
            return;
        }
        if (version.v3) {
            // Discovery counts as a request in the report. Its failure sets end.failed, so the
            // loop below is not entered, and the walk goes straight to the report.
            ++requests;
            const lvc::DiscoveryResult found = lvc::discoverEngineId(session, stop_);
            if (found.abandoned) {
                fail("abandoned: the device is being stopped");
            } else if (!found.found) {
                const RequestResult& r = found.request;
                reportWalkFailed(address, r.status, -1);
                fail("SNMPv3 engine id discovery: " + requestFailure(r, session));
            }
        }
        // GETBULK answers with what follows the OID it is given, so starting at the root itself
        // yields the first variable below it.
        std::memcpy(curOid_, rootOid_, rootOidLen_ * sizeof(oid));
        curOidLen_ = rootOidLen_;

        // The bulk shape halves its repetitions on tooBig; the size that then
        // works is kept for the device's later walks.
        const int configuredRepetitions = walk.maxRepetitions;
        int repetitions = configuredRepetitions;
        bool sizeKept = false;

        while (!end.failed) {
            if (stop_.raised()) {
                fail("abandoned: the device is being stopped");
                break;
            }
            pdu_ = snmp_pdu_create(SNMP_MSG_GETBULK);
            if (pdu_ == nullptr) {
                fail("the request could not be made");
                break;
            }
            // With no usable repetition count, the single OID becomes a non-repeater: each answer
            // then brings one successor, as GETNEXT would, and the 100 has no variable to apply
            // to.
            if (repetitions > 0) {
                pdu_->non_repeaters = 0;
                pdu_->max_repetitions = repetitions;
            } else {
                pdu_->non_repeaters = 1;
                pdu_->max_repetitions = 100;
            }
            if (snmp_add_null_var(pdu_, curOid_, curOidLen_) == nullptr) {
                // Not yet sent, so the PDU is still this code's to free.
                snmp_free_pdu(pdu_);
                pdu_ = nullptr;
                fail("the request could not be made");
                break;
            }

            ++requests;
            const RequestResult result = session.request(pdu_, &response_, stop_);
            pdu_ = nullptr;  // consumed by the request, whatever its outcome
            if (result.abandoned) {
                // Nothing to tell but the report: the device is going away.
                dropResponse();
                fail("abandoned: the device is being stopped");
                break;
            }
            if (result.status != STAT_SUCCESS || response_ == nullptr) {
                reportWalkFailed(address, result.status,
                                 response_ != nullptr ? response_->errstat : -1);
                fail(requestFailure(result, session));
                dropResponse();
                break;
            }
            // From 40, two tooBig answers give 20 and then 10, with curOid_ unmoved. At 1 there is
            // nothing left to halve, and tooBig falls through to handleResponse as an ordinary
            // error status.
            if (response_->errstat == SNMP_ERR_TOOBIG && repetitions > 1) {
                repetitions /= 2;
                dropResponse();
                continue;  // the same request, asking for fewer
            }
            // Runs at the first answer that fits after a halving, and once per walk, so the size
            // is kept and the line written a single time.
            if (repetitions != configuredRepetitions && !sizeKept &&
                response_->errstat != SNMP_ERR_TOOBIG) {
                sizeKept = true;
                {
                    std::lock_guard<std::mutex> lock(sessionMutex_);
                    // Unless InitSetting configured the walk anew meanwhile.
                    if (walkSettings_.maxRepetitions == configuredRepetitions)
                        walkSettings_.maxRepetitions = repetitions;
                }
                lvc::errorLine("lowvoltagecabinet: SNMP walk of ", address,
                               ": tooBig at max-repetitions ", configuredRepetitions, "; using ",
                               repetitions, " from now on");
            }

            const WalkStep step =
                handleResponse(*response_, WalkPosition{rootOid_, rootOidLen_, curOid_, curOidLen_},
                               work, decoded, &tally);
            vars_ = nullptr;
            // Read before the PDU is freed, for the messages below.
            const long errstat = response_->errstat;
            dropResponse();
            if (step == WalkStep::Continue) continue;
            // Leaves end.failed unset: this is the one way out of the loop that lets the record be
            // committed.
            if (step == WalkStep::End) break;
            // The breaks inside leave the switch only; the loop stops because fail() has set
            // end.failed.
            switch (step) {
            case WalkStep::ErrorStatus:
                reportWalkFailed(address, 0, errstat);
                fail("errstat=" + std::to_string(errstat) + " " +
                     snmp_errstring(static_cast<int>(errstat)));
                break;
            case WalkStep::NoVariables:
                reportWalkFailed(address, 0, errstat);
                fail("an answer without variables (status=0, errstat=0)");
                break;
            case WalkStep::DidNotAdvance:
                reportNoAdvance();
                fail("OID did not advance");
                break;
            case WalkStep::MalformedName:
                fail("a variable without a name, or with one of 0 or over 128 parts");
                break;
            case WalkStep::TooManyVariables:
                lvc::errorLine("lowvoltagecabinet: SNMP walk of ", address, " stopped after ",
                               tally.variables, " variables");
                fail("stopped after " + std::to_string(tally.variables) + " variables");
                break;
            case WalkStep::Continue:
            case WalkStep::End:
                break;
            }
        }
        // Cleared before the block's end closes the session it points to.
        ss_ = nullptr;
    }

    report();
    // A walk that fails halfway drops all it decoded, and one whose first variable already lies
    // past the subtree has decoded nothing; in both cases data_ and sampleTime stay as they were.
    if (end.failed || !decoded) return;

    // Kept through RoundDone, because GenJsonData reads data_ inside it and counts on the caller
    // holding this lock.
    std::lock_guard<std::mutex> round(roundMutex_);
    std::memcpy(&data_, &work, sizeof(data_));
    sampleTime = boost::posix_time::second_clock::local_time();
    RoundDone();
}
