// The stand-in's implementation of the host's device classes: every operation
// a driver may call does the least a host would do and reports the call.
#include <atomic>
#include <stdexcept>

#include "HexBytes.h"
#include "HostCallsInternal.h"
#include "Provider.h"
#include "SMDController.h"
#include "SMDSocketDevice.h"
#include "SMDVDevice.h"
#include "StandinTime.h"
#include "VDeviceInterface.h"

using standin::HostCallView;

namespace {

// Found once: each host call reads both, and a call through the library's
// own exported functions for them cost a round's checks more than the rest
// of the stand-in's work in them.
const standin::HostBehaviour& behaviour = standin::hostBehaviour();
const std::atomic<bool>& recordsObserved = standin::hostCallsObservedFlag();
const std::atomic<bool>& allObserved = standin::allHostCallsObservedFlag();

// Out of line: a test's steering is rare, and the checks make a call per
// signal and limit, which should cost no more than the test for it.
__attribute__((noinline)) void callBefore(const char* call) { behaviour.beforeCall(call); }

inline void enter(const char* call) {
    if (behaviour.beforeCall) callBefore(call);
}

// Whether the calls that carry no record are reported: read before their
// arguments are gathered, by the calls made for every signal of a round.
inline bool allCallsObserved() { return allObserved.load(std::memory_order_acquire); }

// Reports a call whose arguments `makeArgs` builds, only when it is observed.
template <typename MakeArgs>
void report(const SMDVDevice& device, const char* call, bool carriesData,
            const MakeArgs& makeArgs) {
    if (!allCallsObserved()) return;
    standin::reportHostCall(device, HostCallView(call, carriesData, nullptr, 0, makeArgs));
}

Json::Value bytesArgs(const unsigned char* data, unsigned int size) {
    Json::Value args(Json::objectValue);
    args["data"] = lvc::toHex(data, size);
    args["size"] = size;
    return args;
}

// A call that carries a record's bytes: the buffer goes with it as it is.
template <typename MakeArgs>
void reportBytes(const SMDVDevice& device, const char* call, const unsigned char* data,
                 unsigned int size, const MakeArgs& makeArgs) {
    if (!recordsObserved.load(std::memory_order_acquire)) return;
    standin::reportHostCall(device, HostCallView(call, true, data, size, makeArgs));
}

}  // namespace

// ---- VDeviceInterface ----------------------------------------------------

VDeviceInterface::VDeviceInterface() = default;
VDeviceInterface::~VDeviceInterface() = default;

// Throws instead of returning a number, so a caller cannot take missing data for a reading of
// zero. Get_SP_Value below answers 0 instead.
float VDeviceInterface::Get_Value(unsigned int, const std::string&) const {
    throw std::out_of_range("数据未就绪");
}

// Forwards to the overload that takes a pointer and a length. Passing the length keeps zero bytes
// inside a binary record from cutting it short.
int VDeviceInterface::LoadFromCache(const std::string& data) {
    return LoadFromCache(reinterpret_cast<const unsigned char*>(data.data()),
                         static_cast<int>(data.size()));
}

int VDeviceInterface::DataId() const { return dataId; }
std::string VDeviceInterface::DeviceType() const { return deviceType; }

// Answers -1 for any request and sets the used length to 0, so the caller finds no output to read;
// the output buffer is left untouched.
int VDeviceInterface::DeviceIoControl(int, const void*, int, void*, int, int& outUsed) {
    outUsed = 0;
    return -1;
}

bool VDeviceInterface::UseControllerDb() { return false; }

// ---- SMDVDevice ----------------------------------------------------------

SMDVDevice::SMDVDevice() = default;
SMDVDevice::~SMDVDevice() = default;

void SMDVDevice::Reset() {
    enter("Reset");
    report(*this, "Reset", false, [] { return Json::Value(Json::objectValue); });
}

int SMDVDevice::InitV(SMDVDevice*, unsigned int, const Json::Value&) { return 1; }

// The id is stored first, so InitSetting can already read dataId. The controller is ignored, and
// the result is that of InitSetting.
int SMDVDevice::Init(std::weak_ptr<SMDController>, unsigned int id, const Json::Value& config) {
    dataId = static_cast<int>(id);
    return InitSetting(config);
}

// Reports the configuration and answers 1 without applying any of it. The lambda captures by
// reference, which holds because the view is used during the report only.
int SMDVDevice::InitSetting(const Json::Value& config) {
    enter("InitSetting");
    report(*this, "InitSetting", false, [&] {
        Json::Value args(Json::objectValue);
        args["config"] = config;
        return args;
    });
    return 1;
}

// An exact, case-sensitive comparison with the device's own type.
bool SMDVDevice::IsSupportDevice(const std::string& type) const { return type == deviceType; }
SMDVDevice* SMDVDevice::GetChildVDevice(unsigned int) { return nullptr; }
std::vector<SMDVDevice*> SMDVDevice::GetAllChildVDevices() { return {}; }

// The buffer reaches the observer before this returns, on the calling thread, so a slow observer
// holds up the device. The answer is 1 whatever the observer did, unless it throws.
int SMDVDevice::SendSP(int kind, const unsigned char* data, unsigned int size, bool delayed) {
    enter("SendSP");
    reportBytes(*this, "SendSP", data, size, [&] {
        Json::Value args = bytesArgs(data, size);
        args["kind"] = kind;
        args["delayed"] = delayed;
        return args;
    });
    return 1;
}

// This and the next four answer zero without calling enter or report, so observers do not see them
// and the steering hook cannot delay or fail them.
int SMDVDevice::SendDelayData(int) { return 0; }
int SMDVDevice::SendDoData(int, char) { return 0; }
int SMDVDevice::ReadDi(int) { return 0; }
float SMDVDevice::ReadAi(int) { return 0.0f; }
float SMDVDevice::Get_SP_Value(unsigned int, const std::string&) { return 0.0f; }

int SMDVDevice::CheckThreshold(const std::string& settingsId, const std::string& signalName,
                               const float& value, int kind) {
    enter("CheckThreshold");
    if (!allCallsObserved()) return 0;
    report(*this, "CheckThreshold", true, [&] {
        Json::Value args(Json::objectValue);
        args["settingsId"] = settingsId;
        args["signalName"] = signalName;
        args["value"] = value;
        args["kind"] = kind;
        return args;
    });
    return 0;
}

int SMDVDevice::CheckThresholdBool(int level, const std::string& signalName,
                                   const std::string& alarmId, const std::string& valueText,
                                   const std::string& description, bool active,
                                   unsigned short kind) {
    enter("CheckThresholdBool");
    if (!allCallsObserved()) return 0;
    report(*this, "CheckThresholdBool", true, [&] {
        Json::Value args(Json::objectValue);
        args["level"] = level;
        args["signalName"] = signalName;
        args["alarmId"] = alarmId;
        args["valueText"] = valueText;
        args["description"] = description;
        args["active"] = active;
        args["kind"] = kind;
        return args;
    });
    return 0;
}

int SMDVDevice::CheckAOReport(const std::string& signalId, float value) {
    enter("CheckAOReport");
    if (!allCallsObserved()) return 1;
    report(*this, "CheckAOReport", true, [&] {
        Json::Value args(Json::objectValue);
        args["signalId"] = signalId;
        args["value"] = value;
        return args;
    });
    return 1;
}

bool SMDVDevice::DoBatchCheckThreshold(const std::vector<rule_value>& values) {
    enter("DoBatchCheckThreshold");
    // Read once, so the result in the report and the one returned to the device are the same. It
    // is false unless steered.
    const bool result = standin::hostBehaviour().batchCheckResult;
    report(*this, "DoBatchCheckThreshold", true, [&] {
        Json::Value args(Json::objectValue);
        Json::Value list(Json::arrayValue);
        // The rules keep the caller's order, and duplicates stay as separate items. An empty batch
        // is reported with an empty array.
        for (const rule_value& v : values) {
            Json::Value item(Json::objectValue);
            item["ruleId"] = v.ruleId;
            item["signalId"] = v.signalId;
            item["value"] = v.value;
            list.append(item);
        }
        args["ruleValues"] = list;
        args["result"] = result;
        return args;
    });
    return result;
}

// Stores nothing itself: keeping the record is left to the observer, as smdhost does when it
// writes its cache file.
int SMDVDevice::SaveDeviceHistory(const unsigned char* data, unsigned int size) {
    enter("SaveDeviceHistory");
    reportBytes(*this, "SaveDeviceHistory", data, size, [&] { return bytesArgs(data, size); });
    return 1;
}

// ---- SMDSocketDevice -----------------------------------------------------

SMDSocketDevice::SMDSocketDevice() = default;
SMDSocketDevice::~SMDSocketDevice() = default;

int SMDSocketDevice::Init(std::weak_ptr<SMDController> controller, unsigned int id,
                          const Json::Value& config) {
    return SMDVDevice::Init(std::move(controller), id, config);
}

// Passes received bytes to the driver's process_data and returns its result unchanged.
int SMDSocketDevice::process(int socket, unsigned char* data, int len) {
    return process_data(socket, data, len);
}

// Remembers the socket for the SendSocketData overloads that take none.
void SMDSocketDevice::OnConnected(int socket) { socketId = socket; }
int SMDSocketDevice::RefreshStatus() { return 0; }
int SMDSocketDevice::StartSocket(const std::string&, unsigned short) { return -1; }
// Forgets the remembered socket whatever number is passed; no system socket is closed here.
void SMDSocketDevice::CloseSocket(int) { socketId = -1; }

int SMDSocketDevice::SendSocketData(const unsigned char* data, unsigned int size) {
    return SendSocketData(socketId, data, size);
}

// Sends nothing and answers -1. The overload without a socket ends up here unless a driver
// overrides this one.
int SMDSocketDevice::SendSocketData(int, const unsigned char*, unsigned int) { return -1; }

int SMDSocketDevice::SendSocketData(const std::vector<boost::asio::const_buffer>& buffers) {
    return SendSocketData(socketId, buffers);
}

int SMDSocketDevice::SendSocketData(int, const std::vector<boost::asio::const_buffer>&) {
    return -1;
}

// ---- controller, providers, time -----------------------------------------

SMDController::~SMDController() = default;
Provider::~Provider() = default;
SMDSocketDeviceProvider::~SMDSocketDeviceProvider() = default;

// The stand-in's compact time: seconds since 1970 of the given local time in
// the 32-bit part, its milliseconds in the 16-bit part, 0 in the 8-bit part.
TTime get_ttime(boost::posix_time::ptime t) {
    // Both times are taken as they stand, with no time zone conversion, so the count follows the
    // local clock.
    const boost::posix_time::ptime epoch(boost::gregorian::date(1970, 1, 1));
    const boost::posix_time::time_duration since = t - epoch;
    TTime out{};
    out.time32 = static_cast<std::uint32_t>(since.total_seconds());
    // The remainder keeps the part below a second: 00:01:01.250 on the first day gives time32 = 61
    // and, from 61250 % 1000, time16 = 250.
    out.time16 = static_cast<std::uint16_t>(since.total_milliseconds() % 1000);
    out.time8 = 0;
    return out;
}
