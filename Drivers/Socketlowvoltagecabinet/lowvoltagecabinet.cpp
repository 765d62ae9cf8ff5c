#include "lowvoltagecabinet.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <utility>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "CabinetWalk.h"
#include "LineOutput.h"
#include "NetSnmpLog.h"
#include "NetSnmpSetUp.h"
#include "RecordReadings.h"
#include "SessionSettings.h"
#include "SettingsText.h"

namespace {

constexpr oid kRootOid[] = {1, 3, 6, 1, 4, 1, 2011, 6, 178, 1, 1, 9, 12};
constexpr std::chrono::seconds kPauseBetweenWalks{5};
// The longest backoff's wait, in pauses, and the one before them.
constexpr long kMostBackoffSteps =
    lvc::kMaxUnreachableBackoffSeconds / kPauseBetweenWalks.count() + 2;

// Named by its address, as the lines about the keys of "appSetting" are.
void reportAppSettingNotAnObject(const std::string& peer) {
    if (peer.empty()) {
        lvc::errorLine("lowvoltagecabinet: appSetting is not an object; using the defaults");
    } else {
        lvc::errorLine("lowvoltagecabinet: appSetting for ", peer,
                       " is not an object; using the defaults");
    }
}

}  // namespace

lowvoltagecabinet::lowvoltagecabinet() {
    rootOidLen_ = sizeof(kRootOid) / sizeof(kRootOid[0]);
    for (std::size_t i = 0; i < rootOidLen_; ++i) rootOid_[i] = kRootOid[i];
    deviceType = "lowvoltagecabinet";
    // The session settings start as their defaults: SNMP v2c, community
    // "Harbor57", 10 s time-out, one retry.
    lvc::prepareNetSnmp();
}

// Returns once no walk of this device runs, within a moment whatever the
// agent does: the stop wakes any wait for an answer.
lowvoltagecabinet::~lowvoltagecabinet() {
    stop_.raise();
    if (std::thread* sampler = thread_.load()) {
        sampler->join();
        delete sampler;  // thread_ itself is left alone: RefreshStatus may read it meanwhile
    }
    // A polled walk inside another host thread's RefreshStatus.
    std::lock_guard<std::mutex> wait(walkMutex_);
}

int lowvoltagecabinet::InitSetting(const Json::Value& config) {
    // Before the thread starts: its first commit counts as one since this step.
    beginSettingsStep();

    const Json::Value& app = lvc::settingsMember(config, "appSetting");
    const bool haveApp = app.isObject();
    // Absent (or null) is the usual case; anything else that is no object is a mistake.
    if (!app.isNull() && !haveApp) reportAppSettingNotAnObject(deviceAddress);
    if (haveApp && !app["use_thread"].isNull()) {
        use_thread_ = lvc::settingsTextToInt(app["use_thread"].asString());
    }

    // Read before the thread starts, so that its first walk already uses
    // them; the peer name is the address the host gave.
    const Json::Value& appOrNull = haveApp ? app : Json::Value::nullSingleton();
    lvc::SessionSettings settings = lvc::readSessionSettings(appOrNull, deviceAddress);
    // The keys are made here, once per settings step, not by each walk.
    settings.security = lvc::readVersionSettings(appOrNull, deviceAddress);
    if (settings.security.v3) settings.version = SNMP_VERSION_3;
    backoff_.restart(std::chrono::seconds(settings.walk.unreachableBackoffSeconds));
    sessionSettings_.replace(std::move(settings));
    check_readings_ = lvc::checkReadingsSetting(appOrNull, deviceAddress);

    // A repeated InitSetting keeps the one sampling thread it already has.
    if (use_thread_.load() != 0 && thread_.load() == nullptr) {
        std::lock_guard<std::mutex> starting(threadStartMutex_);
        if (thread_.load() == nullptr)
            thread_.store(new std::thread(&lowvoltagecabinet::sample_data, this, nullptr));
    }

    UniDataDevice::InitSetting(config);
    return 1;
}

int lowvoltagecabinet::process_data(int, unsigned char*, int) { return 0; }

int lowvoltagecabinet::RefreshStatus() {
    // A started thread keeps sampling even when a later InitSetting reads a
    // zero thread mode; a walk here would then run beside the thread's own
    // over the same walk state.
    if (use_thread_.load() != 0 || thread_.load() != nullptr) return 0;
    sample(WalkCall::Refresh);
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
    {
        // Written in place under the lock: 73 numbers, no allocation; the
        // checks' list of them filled in the same pass.
        const auto refresh = [this](lvc::RoundReadings& list) {
            return lvc::refreshReadings(jsonData_, data_, list);
        };
        std::lock_guard<std::mutex> lock(mutex_);
        if (jsonDataHoldsReadings_ && fillRoundReadings(refresh)) return;
    }
    Json::Value readings = lvc::recordReadings(data_);
    std::lock_guard<std::mutex> lock(mutex_);
    jsonData_.swap(readings);
    jsonDataHoldsReadings_ = true;
}

void lowvoltagecabinet::sample_data(void*) {
    do {
        try {
            sample(WalkCall::Thread);
        } catch (const std::exception& e) {
            lvc::errorLine("lowvoltagecabinet: round for ", sessionSettings_.copy().settings.peer,
                           " failed: ", e.what());
        } catch (...) {
            lvc::errorLine("lowvoltagecabinet: round for ", sessionSettings_.copy().settings.peer,
                           " failed: unknown exception");
        }
    } while (pauseBetweenWalks());
}

void lowvoltagecabinet::StopSampling() { stop_.raise(); }

bool lowvoltagecabinet::SettingsRefused() const {
    return !sessionSettings_.copy().settings.security.valid;
}

bool lowvoltagecabinet::pauseBetweenWalks() {
    if (!stop_.sleepFor(kPauseBetweenWalks)) return false;
    // The rest of a backoff's wait in steps of the pause, so that a settings
    // step, which ends the backoff, takes hold as soon as it would without.
    for (long step = 0; step < kMostBackoffSteps; ++step) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            backoff_.waitLeft(std::chrono::steady_clock::now()));
        if (left.count() <= 0) return true;
        if (!stop_.sleepFor(std::min<std::chrono::milliseconds>(left, kPauseBetweenWalks)))
            return false;
    }
    return true;
}

void lowvoltagecabinet::do_sample() { sample(WalkCall::Direct); }

void lowvoltagecabinet::sample(WalkCall call) {
    const auto called = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> walking(walkMutex_);
    if (stop_.raised()) return;
    // Backing off, the host's call costs it nothing: no walk, no line, no host call.
    if (call == WalkCall::Refresh && !backoff_.callMayWalk(called)) return;
    const std::string address = deviceAddress;
    if (address.empty()) return;
    lvc::SharedSessionSettings::Copy settings = sessionSettings_.copy();
    // Each walk goes where the host's address points now, which it may have
    // changed since the settings step.
    settings.settings.peer = address;
    // Settings that InitSetting refused: no walk until they are right.
    if (!settings.settings.security.valid) return;
    // net-snmp's lines during the walk count against this device.
    const lvc::NetSnmpPeerScope about(settings.settings.peer);

    lvc::CabinetWalk walk(
        settings,
        lvc::WalkHandles{ss_, pdu_, response_, vars_, rootOid_, rootOidLen_, curOid_, curOidLen_},
        stop_, sessionSettings_);
    const lvc::UnreachableBackoff::WalkStart start = backoff_.begin();
    if (start.wait) walk.backingOff(*start.wait);
    const lvc::WalkOutcome outcome = walk.run(lvc::WalkBase{data_, roundMutex_, DataId()});
    if (outcome.end != lvc::WalkOutcome::End::Abandoned) {
        // The thread's wait is its pause, after the walk; the host's is the
        // time between its calls, as it makes them.
        std::optional<std::chrono::steady_clock::duration> cadence;
        if (call == WalkCall::Thread) cadence = kPauseBetweenWalks;
        backoff_.walked(start, settings.settings.peer, outcome.unanswered,
                        cadence ? std::chrono::steady_clock::now() : called, cadence);
    }
    if (outcome.commits()) commitWalk(walk.work());
}

void lowvoltagecabinet::commitWalk(const lowvoltagecabinet_Data_t& work) {
    std::lock_guard<std::mutex> round(roundMutex_);
    std::memcpy(&data_, &work, sizeof(data_));
    walkCommittedSinceSettings_ = true;
    sampleTime = boost::posix_time::second_clock::local_time();
    RoundDone();
}
