// The device object the host creates for each low-voltage cabinet it watches.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include "SMDSocketDevice.h"
#include "SessionSettings.h"
#include "StopSignal.h"
#include "UniDataDevice.h"
#include "UnreachableBackoff.h"
#include "lowvoltagecabinet_Data.h"

// Exported (the driver's code is built hidden): the host reaches the members
// through the device's virtual table and its type information.
class __attribute__((visibility("default"))) lowvoltagecabinet
    : public lvc::UniDataDevice<lowvoltagecabinet_Data_t, SMDSocketDevice, 0> {
public:
    static constexpr std::size_t kMaxOidLen = 128;

    lowvoltagecabinet();
    ~lowvoltagecabinet() override;

    int InitSetting(const Json::Value& config) override;
    int process_data(int socket, unsigned char* data, int len) override;
    int RefreshStatus() override;
    void RunCheckThreshold() override;
    // With "check_readings" non-zero: the committed record's readings, by
    // field name, become the values the round's checks look up.
    void GenJsonData() override;

    // One walk of the cabinet's subtree; on success one commit and one RoundDone.
    // One at a time (walkMutex_); none once the device is being destroyed.
    void do_sample();
    // Body of the sampling thread: walk, pause, until the device is destroyed.
    void sample_data(void* unused);
    // Tells the device to stop sampling for good, from any thread, and
    // returns at once: a walk in progress gives up at its next wait or
    // request, the pause between walks ends, and no walk starts again. A
    // host that must not destroy the device under a call of its own (a
    // RefreshStatus in progress) stops it, waits for that call to return and
    // only then destroys it. Not virtual: the virtual table stays the host's.
    void StopSampling();
    // Whether the last settings step refused settings the device cannot walk
    // with (a wrong or missing SNMPv3 value, a protocol this net-snmp lacks):
    // the device then never walks until a settings step takes new ones.
    // InitSetting returns 1 whatever it read, so a host asks here. Not
    // virtual, like StopSampling.
    bool SettingsRefused() const;

    // The SNMP session settings that every walk takes a copy of: made by
    // InitSetting, which may run again while the thread walks.
    lvc::SharedSessionSettings sessionSettings_;

    // Handles of the walk in progress; null outside a walk.
    netsnmp_session* ss_ = nullptr;
    netsnmp_pdu* pdu_ = nullptr;
    netsnmp_pdu* response_ = nullptr;
    netsnmp_variable_list* vars_ = nullptr;

    oid rootOid_[kMaxOidLen] = {};
    std::size_t rootOidLen_ = 0;
    oid curOid_[kMaxOidLen] = {};
    std::size_t curOidLen_ = 0;

    // Written by InitSetting, read by RefreshStatus, which the host may call
    // on another thread meanwhile. The sampling thread, once started, stays.
    std::atomic<std::thread*> thread_{nullptr};
    std::atomic<int> use_thread_{0};
    // "check_readings"; read by rounds on the sampling thread while
    // InitSetting may set it.
    std::atomic<int> check_readings_{0};

private:
    // Who asks for a walk: the host's RefreshStatus (none while backing off),
    // do_sample itself, or the sampling thread.
    enum class WalkCall : unsigned char { Refresh, Direct, Thread };
    void sample(WalkCall call);
    // Sleeps up to the pause between walks, and on while backing off; false
    // once the device is being destroyed.
    bool pauseBetweenWalks();
    // A walk's record becomes the device's, and the round completes.
    void commitWalk(const lowvoltagecabinet_Data_t& work);

    // The current values are readings of a record: they are taken away again
    // once "check_readings" is 0. Touched only by rounds, which take turns.
    bool jsonDataHoldsReadings_ = false;

    // Raised by the destructor: the walk in progress, on the sampling thread
    // or in a host thread's RefreshStatus, gives up at its next wait or
    // request, and the pause between walks ends.
    lvc::StopSignal stop_;
    // Held by every walk from start to end, so the destructor can wait for
    // one that another thread runs.
    std::mutex walkMutex_;
    // Held while the sampling thread is started: two settings steps at once
    // start one.
    std::mutex threadStartMutex_;
    // "snmp_unreachable_backoff_seconds": fewer walks of a cabinet that does not answer.
    lvc::UnreachableBackoff backoff_;
};
