/*
 * Builds cabinet devices the way the host does and logs the host calls of every device in one
 * list. The observer runs in whichever thread makes the call: it appends under the mutex, then
 * signals the condition variable that waitFor sleeps on, so a test can block until a device thread
 * has made enough calls.
 */
#include "Devices.h"

namespace lvc_test {

std::unique_ptr<lowvoltagecabinet> makeDevice(const std::string& address,
                                              const Json::Value& appSetting, int dataId) {
    auto device = std::make_unique<lowvoltagecabinet>();
    // Id and address go in before InitSetting, because a threaded device starts walking at once.
    device->dataId = dataId;
    device->deviceAddress = address;
    Json::Value config(Json::objectValue);
    config["appSetting"] = appSetting;
    device->InitSetting(config);
    return device;
}

std::unique_ptr<lowvoltagecabinet> makeThreadedDevice(const std::string& address,
                                                      Json::Value appSetting, int dataId) {
    // Changes the by-value copy, so the caller's settings stay as they were; a "use_thread"
    // already present is overwritten.
    appSetting["use_thread"] = 1;
    return makeDevice(address, appSetting, dataId);
}

HostCallLog::HostCallLog() {
    standin::setHostObserver([this](const SMDVDevice& device, const standin::HostCallView& call) {
        standin::HostCall kept = call.keep();
        {
            // The inner scope releases the mutex before the notify, so a woken waiter can take it
            // straight away.
            std::lock_guard<std::mutex> lock(mutex_);
            calls_.push_back({&device, std::move(kept)});
        }
        changed_.notify_all();
    });
}

HostCallLog::~HostCallLog() { standin::setHostObserver({}); }

std::vector<RecordedCall> HostCallLog::calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

namespace {

// Takes no lock: the caller must hold the mutex. waitFor's predicate runs with it held, so calling
// count() there would lock a non-recursive mutex twice.
std::size_t countIn(const std::vector<RecordedCall>& calls, const std::string& name,
                    const SMDVDevice* device) {
    std::size_t n = 0;
    for (const RecordedCall& c : calls)
        if (c.call.call == name && (device == nullptr || c.device == device)) ++n;
    return n;
}

}  // namespace

std::size_t HostCallLog::count(const std::string& name, const SMDVDevice* device) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return countIn(calls_, name, device);
}

bool HostCallLog::waitFor(const std::string& name, std::size_t n, std::chrono::milliseconds timeout,
                          const SMDVDevice* device) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return countIn(calls_, name, device) >= n; });
}

void HostCallLog::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
}

lowvoltagecabinet_Data_t recordOf(lowvoltagecabinet& device) {
    std::lock_guard<std::mutex> lock(device.roundMutex_);
    return device.data_;
}

}  // namespace lvc_test
