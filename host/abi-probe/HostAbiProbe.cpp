// The host ABI probe: holds the host's own headers against the declarations
// the plug-in was built with (host/ beside this file), on the host's
// compiler and target. Build it with the host maker's headers first on the
// include path, and run it:
//
//   g++ -std=c++17 -I HOST-SDK-INCLUDE-DIR HostAbiProbe.cpp -o host-abi-probe
//   ./host-abi-probe
//
// (add -I for jsoncpp and Boost if the compiler does not find them). A
// member whose size, alignment or offset differs, or an operation the
// host's class lacks or declares with another signature, stops the
// compilation with its name; the order of the virtual operations, which
// only a running program can read, is checked when it runs: it names each
// operation whose slot differs and exits 1. Exit 0: the layouts match.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <boost/asio/buffer.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <json/value.h>

// The host maker's declarations, from the include path.
#include <Provider.h>
#include <SMDSocketDevice.h>
#include <rule_value.h>
#include <ttime.h>

// The plug-in's declarations of the same classes. Every header they include
// from outside host/ is already included above, so only the host's classes
// land in the namespace.
namespace ours {
#include "host/Provider.h"
#include "host/SMDSocketDevice.h"
#include "host/rule_value.h"
#include "host/ttime.h"
}  // namespace ours

// offsetof on the device classes, which are not standard-layout: GCC and
// Clang give the offset the Itanium C++ ABI lays out, with a warning.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

#define LVC_SAME_CLASS(T)                                                                 \
    static_assert(sizeof(::T) == sizeof(ours::T), "the size of " #T " differs");          \
    static_assert(alignof(::T) == alignof(ours::T), "the alignment of " #T " differs");   \
    static_assert(std::is_polymorphic<::T>::value == std::is_polymorphic<ours::T>::value, \
                  #T " differs in having a virtual table")

#define LVC_SAME_MEMBER(T, m)                                                 \
    static_assert(offsetof(::T, m) == offsetof(ours::T, m),                   \
                  "the offset of " #T "::" #m " differs");                    \
    static_assert(sizeof(decltype(::T::m)) == sizeof(decltype(ours::T::m)),   \
                  "the size of " #T "::" #m " differs");                      \
    static_assert(alignof(decltype(::T::m)) == alignof(decltype(ours::T::m)), \
                  "the alignment of " #T "::" #m " differs")

// Members of a type that names no host class must have that very type.
#define LVC_SAME_TYPED_MEMBER(T, m)                                            \
    LVC_SAME_MEMBER(T, m);                                                     \
    static_assert(std::is_same<decltype(::T::m), decltype(ours::T::m)>::value, \
                  "the type of " #T "::" #m " differs")

LVC_SAME_CLASS(VDeviceInterface);
LVC_SAME_TYPED_MEMBER(VDeviceInterface, dataId);
LVC_SAME_TYPED_MEMBER(VDeviceInterface, deviceType);

LVC_SAME_CLASS(SMDVDevice);
LVC_SAME_TYPED_MEMBER(SMDVDevice, deviceAddress);
LVC_SAME_TYPED_MEMBER(SMDVDevice, sampleTime);
LVC_SAME_TYPED_MEMBER(SMDVDevice, recordReady);
LVC_SAME_TYPED_MEMBER(SMDVDevice, roundStatus);
LVC_SAME_TYPED_MEMBER(SMDVDevice, checkResultFlag);
LVC_SAME_MEMBER(SMDVDevice, ruleValues);
LVC_SAME_MEMBER(SMDVDevice, aoSettings);
LVC_SAME_TYPED_MEMBER(SMDVDevice, signalLevelMap);
LVC_SAME_TYPED_MEMBER(SMDVDevice, signalValueMap);

LVC_SAME_CLASS(SMDVDevice::BAOSetting);
LVC_SAME_TYPED_MEMBER(SMDVDevice::BAOSetting, changeCheck);
LVC_SAME_TYPED_MEMBER(SMDVDevice::BAOSetting, changeDelta);
LVC_SAME_TYPED_MEMBER(SMDVDevice::BAOSetting, percentCheck);
LVC_SAME_TYPED_MEMBER(SMDVDevice::BAOSetting, percentDelta);
LVC_SAME_TYPED_MEMBER(SMDVDevice::BAOSetting, periodicCheck);
LVC_SAME_TYPED_MEMBER(SMDVDevice::BAOSetting, periodMinutes);
LVC_SAME_TYPED_MEMBER(SMDVDevice::BAOSetting, lastTime);
LVC_SAME_TYPED_MEMBER(SMDVDevice::BAOSetting, lastValue);

LVC_SAME_CLASS(SMDSocketDevice);
LVC_SAME_TYPED_MEMBER(SMDSocketDevice, socketId);

LVC_SAME_CLASS(rule_value);
LVC_SAME_TYPED_MEMBER(rule_value, ruleId);
LVC_SAME_TYPED_MEMBER(rule_value, signalId);
LVC_SAME_TYPED_MEMBER(rule_value, value);

LVC_SAME_CLASS(TTime);
LVC_SAME_TYPED_MEMBER(TTime, time32);
LVC_SAME_TYPED_MEMBER(TTime, time16);
LVC_SAME_TYPED_MEMBER(TTime, time8);

LVC_SAME_CLASS(Provider);
LVC_SAME_CLASS(SMDSocketDeviceProvider);
static_assert(std::is_same<::ProviderList, std::vector<std::shared_ptr<::Provider>>>::value,
              "ProviderList is not a vector of shared_ptr<Provider>");
static_assert(
    std::is_abstract<::SMDSocketDevice>::value,
    "SMDSocketDevice is not abstract: the plug-in's device overrides its pure operations");

namespace {

// The slot a pointer to a virtual member function names (Itanium C++ ABI);
// -1 when it names no virtual function.
template <typename Pmf>
long slotOf(Pmf pmf) {
    struct Representation {
        std::uintptr_t ptr;
        std::ptrdiff_t adj;
    } rep;
    static_assert(sizeof(Pmf) == sizeof rep, "an Itanium member function pointer");
    std::memcpy(&rep, &pmf, sizeof rep);
#if defined(__arm__) || defined(__aarch64__)
    // ARM: the virtual flag is the adjustment's low bit; the pointer holds the offset.
    if ((rep.adj & 1) == 0) return -1;
    return static_cast<long>(rep.ptr / sizeof(void*));
#else
    // Elsewhere: a virtual function's pointer field holds 1 + its offset.
    if ((rep.ptr & 1) == 0) return -1;
    return static_cast<long>((rep.ptr - 1) / sizeof(void*));
#endif
}

// Every virtual operation of the socket device, as the host calls it: D the
// device, V the virtual device, C the controller, B the send buffers. The
// destructors cannot be named; Reset, the slot after them, pins them.
#define LVC_DEVICE_OPERATIONS(X)                                                            \
    X("Get_Value(unsigned int, const std::string&) const", Get_Value,                       \
      float (D::*)(unsigned int, const std::string&) const)                                 \
    X("LoadFromCache(const std::string&)", LoadFromCache, int (D::*)(const std::string&))   \
    X("LoadFromCache(const unsigned char*, int)", LoadFromCache,                            \
      int (D::*)(const unsigned char*, int))                                                \
    X("DataId() const", DataId, int (D::*)() const)                                         \
    X("DeviceType() const", DeviceType, std::string (D::*)() const)                         \
    X("DeviceIoControl(int, const void*, int, void*, int, int&)", DeviceIoControl,          \
      int (D::*)(int, const void*, int, void*, int, int&))                                  \
    X("RoundDone()", RoundDone, void (D::*)())                                              \
    X("UseControllerDb()", UseControllerDb, bool (D::*)())                                  \
    X("Reset()", Reset, void (D::*)())                                                      \
    X("InitV(SMDVDevice*, unsigned int, const Json::Value&)", InitV,                        \
      int (D::*)(V*, unsigned int, const Json::Value&))                                     \
    X("Init(std::weak_ptr<SMDController>, unsigned int, const Json::Value&)", Init,         \
      int (D::*)(std::weak_ptr<C>, unsigned int, const Json::Value&))                       \
    X("InitSetting(const Json::Value&)", InitSetting, int (D::*)(const Json::Value&))       \
    X("IsSupportDevice(const std::string&) const", IsSupportDevice,                         \
      bool (D::*)(const std::string&) const)                                                \
    X("GetChildVDevice(unsigned int)", GetChildVDevice, V* (D::*)(unsigned int))            \
    X("GetAllChildVDevices()", GetAllChildVDevices, std::vector<V*> (D::*)())               \
    X("SendSP(int, const unsigned char*, unsigned int, bool)", SendSP,                      \
      int (D::*)(int, const unsigned char*, unsigned int, bool))                            \
    X("SendDelayData(int)", SendDelayData, int (D::*)(int))                                 \
    X("SendDoData(int, char)", SendDoData, int (D::*)(int, char))                           \
    X("ReadDi(int)", ReadDi, int (D::*)(int))                                               \
    X("ReadAi(int)", ReadAi, float (D::*)(int))                                             \
    X("Get_SP_Value(unsigned int, const std::string&)", Get_SP_Value,                       \
      float (D::*)(unsigned int, const std::string&))                                       \
    X("process(int, unsigned char*, int)", process, int (D::*)(int, unsigned char*, int))   \
    X("process_data(int, unsigned char*, int)", process_data,                               \
      int (D::*)(int, unsigned char*, int))                                                 \
    X("OnConnected(int)", OnConnected, void (D::*)(int))                                    \
    X("RefreshStatus()", RefreshStatus, int (D::*)())                                       \
    X("StartSocket(const std::string&, unsigned short)", StartSocket,                       \
      int (D::*)(const std::string&, unsigned short))                                       \
    X("CloseSocket(int)", CloseSocket, void (D::*)(int))                                    \
    X("SendSocketData(const unsigned char*, unsigned int)", SendSocketData,                 \
      int (D::*)(const unsigned char*, unsigned int))                                       \
    X("SendSocketData(int, const unsigned char*, unsigned int)", SendSocketData,            \
      int (D::*)(int, const unsigned char*, unsigned int))                                  \
    X("SendSocketData(const std::vector<boost::asio::const_buffer>&)", SendSocketData,      \
      int (D::*)(const B&))                                                                 \
    X("SendSocketData(int, const std::vector<boost::asio::const_buffer>&)", SendSocketData, \
      int (D::*)(int, const B&))

#define LVC_OPERATION_NAME(text, name, type) text,
#define LVC_OPERATION_SLOT(text, name, type) slotOf(static_cast<type>(&D::name)),

const char* const kDeviceOperations[] = {LVC_DEVICE_OPERATIONS(LVC_OPERATION_NAME)};

template <typename D, typename V, typename C>
std::vector<long> deviceSlots() {
    using B = std::vector<boost::asio::const_buffer>;
    return {LVC_DEVICE_OPERATIONS(LVC_OPERATION_SLOT)};
}

template <typename P, typename V>
long createSlot() {
    return slotOf(static_cast<V* (P::*)() const>(&P::create));
}

}  // namespace

int main() {
    const std::vector<long> host = deviceSlots<::SMDSocketDevice, ::SMDVDevice, ::SMDController>();
    const std::vector<long> plugin =
        deviceSlots<ours::SMDSocketDevice, ours::SMDVDevice, ours::SMDController>();
    int differences = 0;
    for (std::size_t i = 0; i < host.size(); ++i) {
        if (host[i] == plugin[i]) continue;
        std::printf(
            "host ABI probe: SMDSocketDevice::%s is in slot %ld of the host's virtual "
            "table, in slot %ld of the plug-in's\n",
            kDeviceOperations[i], host[i], plugin[i]);
        ++differences;
    }
    const long hostCreate = createSlot<::Provider, ::SMDVDevice>();
    const long pluginCreate = createSlot<ours::Provider, ours::SMDVDevice>();
    if (hostCreate != pluginCreate) {
        std::printf(
            "host ABI probe: Provider::create() const is in slot %ld of the host's "
            "virtual table, in slot %ld of the plug-in's\n",
            hostCreate, pluginCreate);
        ++differences;
    }
    if (differences != 0) {
        std::printf(
            "host ABI probe: %d of %zu virtual operations differ: the host would call the "
            "wrong operation of the plug-in's device\n",
            differences, host.size() + 1);
        return 1;
    }
    std::printf(
        "host ABI probe: the %zu virtual operations sit in the same slots, and the "
        "classes and members have the same layout\n",
        host.size() + 1);
    return 0;
}
