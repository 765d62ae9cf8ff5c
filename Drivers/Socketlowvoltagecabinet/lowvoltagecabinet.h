// The device object the host creates for each low-voltage cabinet it watches.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include "CabinetSettings.h"
#include "SMDSocketDevice.h"
#include "UniDataDevice.h"
#include "lowvoltagecabinet_Data.h"

// Exported (the driver's code is built hidden): the host reaches the members
// through the device's virtual table and its type information.
class __attribute__((visibility("default"))) lowvoltagecabinet
    : public UniDataDevice<lowvoltagecabinet_Data_t, SMDSocketDevice, 0> {
public:
    static constexpr std::size_t kMaxOidLen = 128;

    lowvoltagecabinet();
    ~lowvoltagecabinet() override;

    int InitSetting(const Json::Value& config) override;
    int process_data(int socket, unsigned char* data, int len) override;
    int RefreshStatus() override;
    void RunCheckThreshold() override;

    // One walk of the cabinet's subtree; on success one commit and one RoundDone.
    void do_sample();
    // Body of the sampling thread: walk, pause, until the device is destroyed.
    void sample_data(void* unused);

    // SNMP session template that every walk opens; guarded by sessionMutex_
    // because a repeated InitSetting may rewrite it while the thread walks.
    snmp_session session_{};
    std::mutex sessionMutex_;
    // Community storage the template points into.
    std::string community_;
    // Shape of each request of the walk; guarded by sessionMutex_ like the template.
    WalkRequestShape walkShape_;

    // Handles of the walk in progress; null outside a walk.
    netsnmp_session* ss_ = nullptr;
    netsnmp_pdu* pdu_ = nullptr;
    netsnmp_pdu* response_ = nullptr;
    netsnmp_variable_list* vars_ = nullptr;

    oid rootOid_[kMaxOidLen] = {};
    std::size_t rootOidLen_ = 0;
    oid curOid_[kMaxOidLen] = {};
    std::size_t curOidLen_ = 0;

    std::thread* thread_ = nullptr;
    int use_thread_ = 0;

private:
    // Sleeps up to the pause between walks; false once the device is being destroyed.
    bool pauseBetweenWalks();

    std::mutex stopMutex_;
    std::condition_variable stopCv_;
    bool stopping_ = false;
};
