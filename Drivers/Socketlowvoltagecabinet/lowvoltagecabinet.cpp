#include "lowvoltagecabinet.h"

#include <chrono>
#include <cstdlib>
#include <exception>

#include "CabinetSettings.h"
#include "LineOutput.h"
#include "RecordReadings.h"
#include "SettingsText.h"
#include "V3Session.h"

namespace {

constexpr oid kRootOid[] = {1, 3, 6, 1, 4, 1, 2011, 6, 178, 1, 1, 9, 12};
constexpr std::chrono::seconds kPauseBetweenWalks{5};
constexpr long kSnmpTimeoutMicros = 10L * 1000 * 1000;

// snmp_sess_init runs net-snmp's one-time set-up on its first call, unguarded;
// devices made on several host threads at once would run it together. A
// function-local static is made once while other threads wait (std::call_once
// would bring in the dynamic loader's TLS calls as a needed library).
void initSessionSettings(snmp_session& session) {
    static const bool libraryReady = [] {
        snmp_session first;
        snmp_sess_init(&first);
        lvc::initV3Library();
        return true;
    }();
    static_cast<void>(libraryReady);
    snmp_sess_init(&session);
}

}  // namespace

lowvoltagecabinet::lowvoltagecabinet() {
    rootOidLen_ = sizeof(kRootOid) / sizeof(kRootOid[0]);
    for (std::size_t i = 0; i < rootOidLen_; ++i) rootOid_[i] = kRootOid[i];
    deviceType = "lowvoltagecabinet";

    community_ = kDefaultCommunity;
    initSessionSettings(session_);
    session_.community = reinterpret_cast<u_char*>(&community_[0]);
    session_.community_len = community_.size();
    session_.timeout = kSnmpTimeoutMicros;
    session_.version = SNMP_VERSION_2c;
    session_.retries = 1;
}

// Returns once no walk of this device runs, within a moment whatever the
// agent does: the stop wakes any wait for an answer.
lowvoltagecabinet::~lowvoltagecabinet() {
    stop_.raise();
    if (thread_ != nullptr) {
        thread_->join();
        delete thread_;  // thread_ itself is left alone: RefreshStatus may read it meanwhile
    }
    // A polled walk inside another host thread's RefreshStatus.
    std::lock_guard<std::mutex> wait(walkMutex_);
}

int lowvoltagecabinet::InitSetting(const Json::Value& config) {
    storeDataId();

    const Json::Value& app = settingsMember(config, "appSetting");
    const bool haveApp = app.isObject();
    if (haveApp && !app["use_thread"].isNull()) {
        use_thread_ = settingsTextToInt(app["use_thread"].asString());
    }

    {
        // Read before the thread starts, so that its first walk already uses
        // them. The keys are made outside the lock: a walk may be starting.
        lvc::VersionSettings version = lvc::readVersionSettings(haveApp ? app : Json::Value());
        std::lock_guard<std::mutex> lock(sessionMutex_);
        applySessionSettings(haveApp ? app : Json::Value(), session_, community_, walkSettings_);
        versionSettings_ = version;
    }
    check_readings_ = checkReadingsSetting(haveApp ? app : Json::Value());

    // A repeated InitSetting keeps the one sampling thread it already has.
    if (use_thread_ != 0 && thread_ == nullptr) {
        thread_ = new std::thread(&lowvoltagecabinet::sample_data, this, nullptr);
    }

    UniDataDevice::InitSetting(config);

    {
        std::lock_guard<std::mutex> lock(sessionMutex_);
        session_.peername = const_cast<char*>(deviceAddress.c_str());
    }
    return 1;
}

int lowvoltagecabinet::process_data(int, unsigned char*, int) { return 0; }

int lowvoltagecabinet::RefreshStatus() {
    // A started thread keeps sampling even when a later InitSetting reads a
    // zero thread mode; a walk here would then run beside the thread's own
    // over the same walk state.
    if (use_thread_ != 0 || thread_ != nullptr) return 0;
    do_sample();
    return 0;
}

void lowvoltagecabinet::RunCheckThreshold() {}

// Runs inside RoundDone, whose caller holds roundMutex_, so the record is the
// one just published; the checks read jsonData_ under mutex_.
void lowvoltagecabinet::GenJsonData() {
    if (check_readings_.load() == 0) {
        // Values put there by others (a host, a test) are left alone.
        if (!jsonDataHoldsReadings_) return;
        std::lock_guard<std::mutex> lock(mutex_);
        jsonData_ = Json::Value();
        jsonDataHoldsReadings_ = false;
        return;
    }
    Json::Value readings = recordReadings(data_);
    std::lock_guard<std::mutex> lock(mutex_);
    jsonData_.swap(readings);
    jsonDataHoldsReadings_ = true;
}

void lowvoltagecabinet::sample_data(void*) {
    do {
        try {
            do_sample();
        } catch (const std::exception& e) {
            lvc::errorLine("lowvoltagecabinet: round failed: ", e.what());
        } catch (...) {
            lvc::errorLine("lowvoltagecabinet: round failed: unknown exception");
        }
    } while (pauseBetweenWalks());
}

bool lowvoltagecabinet::pauseBetweenWalks() { return stop_.sleepFor(kPauseBetweenWalks); }
