// One sampling round: the GETBULK walk of the cabinet's subtree.
#include "lowvoltagecabinet.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "LineOutput.h"
#include "SnmpWalk.h"

namespace {

void reportWalkFailed(const std::string& address, int status, long errstat) {
    lvc::errorLine("lowvoltagecabinet: SNMP walk failed for ", address, " (status=", status,
                   ", errstat=", errstat, ")");
}

void reportNoAdvance() { lvc::errorLine("lowvoltagecabinet: SNMP OID did not advance"); }

}  // namespace

// The session is opened through net-snmp's single-session calls: the
// traditional ones keep every open session in one process-wide list that
// they walk and change without a lock, which devices sampling on their own
// threads would do at the same time.
void lowvoltagecabinet::do_sample() {
    const std::string address = deviceAddress;
    if (address.empty()) return;

    // A private copy of the template with strings of its own: InitSetting
    // may rewrite the template while this walk runs.
    snmp_session settings;
    std::string community;
    WalkRequestShape shape;
    {
        std::lock_guard<std::mutex> lock(sessionMutex_);
        session_.peername = const_cast<char*>(deviceAddress.c_str());
        settings = session_;
        community = community_;
        shape = walkShape_;
    }
    settings.peername = const_cast<char*>(address.c_str());
    settings.community = reinterpret_cast<u_char*>(&community[0]);
    settings.community_len = community.size();

    void* handle = snmp_sess_open(&settings);
    if (handle == nullptr) {
        snmp_sess_perror("snmpbulkwalk", &settings);
        return;
    }
    ss_ = snmp_sess_session(handle);
    ss_->timeout = settings.timeout;

    auto closeSession = [&] {
        snmp_sess_close(handle);
        ss_ = nullptr;
    };
    auto dropResponse = [&] {
        if (response_ != nullptr) snmp_free_pdu(response_);
        response_ = nullptr;
    };

    lowvoltagecabinet_Data_t work;
    {
        std::lock_guard<std::mutex> round(roundMutex_);
        work = data_;
    }
    work.data_id = DataId();

    if (rootOidLen_ < 1 || rootOidLen_ > kMaxOidLen) {
        closeSession();
        return;
    }
    std::memcpy(curOid_, rootOid_, rootOidLen_ * sizeof(oid));
    curOidLen_ = rootOidLen_;
    bool decoded = false;

    for (;;) {
        pdu_ = snmp_pdu_create(SNMP_MSG_GETBULK);
        if (pdu_ == nullptr) {
            closeSession();
            return;
        }
        if (shape.maxRepetitions > 0) {
            pdu_->non_repeaters = 0;
            pdu_->max_repetitions = shape.maxRepetitions;
        } else {
            pdu_->non_repeaters = 1;
            pdu_->max_repetitions = 100;
        }
        if (snmp_add_null_var(pdu_, curOid_, curOidLen_) == nullptr) {
            snmp_free_pdu(pdu_);
            pdu_ = nullptr;
            closeSession();
            return;
        }

        const int status = snmp_sess_synch_response(handle, pdu_, &response_);
        pdu_ = nullptr;  // consumed by the request, whatever its outcome
        if (status != STAT_SUCCESS || response_ == nullptr) {
            reportWalkFailed(address, status, response_ != nullptr ? response_->errstat : -1);
            dropResponse();
            closeSession();
            return;
        }

        const WalkStep step = handleResponse(
            *response_, WalkPosition{rootOid_, rootOidLen_, curOid_, curOidLen_}, work, decoded);
        vars_ = nullptr;
        switch (step) {
        case WalkStep::Continue:
            dropResponse();
            continue;
        case WalkStep::End:
            break;
        case WalkStep::ErrorStatus:
        case WalkStep::NoVariables:
            reportWalkFailed(address, 0, response_->errstat);
            dropResponse();
            closeSession();
            return;
        case WalkStep::DidNotAdvance:
            reportNoAdvance();
            dropResponse();
            closeSession();
            return;
        case WalkStep::MalformedName:
            dropResponse();
            closeSession();
            return;
        }
        break;
    }

    dropResponse();
    closeSession();
    if (!decoded) return;

    std::lock_guard<std::mutex> round(roundMutex_);
    std::memcpy(&data_, &work, sizeof(data_));
    sampleTime = boost::posix_time::second_clock::local_time();
    RoundDone();
}
