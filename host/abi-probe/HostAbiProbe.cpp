// The host ABI probe: holds the host's own headers against the declarations
// the plug-in was built with (host/ beside this file), on the host's
// compiler and target. Build it with the host maker's headers first on the
// include path, and run it:
//
//   g++ -std=c++17 -I HOST-SDK-INCLUDE-DIR HostAbiProbe.cpp -o host-abi-probe
//   ./host-abi-probe
//
// (add -I for jsoncpp and Boost if the compiler does not find them). A
// member whose size, alignment or offset differs stops the compilation with
// its name. The virtual operations are checked when it runs: it names each
// one the host's class lacks, declares with another signature (both
// signatures), or keeps in another slot, and exits 1. Exit 0: the layouts
// match.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/asio/buffer.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <json/value.h>

// Beside this file.
#include "VirtualSlot.h"

// The host maker's declarations, from the include path.
#include <Provider.h>
#include <SMDSocketDevice.h>
#include <rule_value.h>
#include <ttime.h>

// The plug-in's declarations of the same classes. Every header they include
// from outside host/ is already included above, so only the host's classes
// land in the namespace. They are included a second time even when the
// host's headers above are these very files, or copies of them: they keep
// include guards of their own (never #pragma once, under which GCC takes two
// files of the same bytes and time for one), and the guards are lifted here.
#undef LVC_HOST_PROVIDER_H
#undef LVC_HOST_SMDCONTROLLER_H
#undef LVC_HOST_SMDSOCKETDEVICE_H
#undef LVC_HOST_SMDVDEVICE_H
#undef LVC_HOST_VDEVICEINTERFACE_H
#undef LVC_HOST_RULE_VALUE_H
#undef LVC_HOST_TTIME_H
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

// Every virtual operation of the socket device, as the host calls it: D the
// device, V the virtual device, C the controller, B the send buffers; "one"
// for a name the plug-in's class declares once, "many" for an overloaded one.
// The destructors cannot be named; Reset, the slot after them, pins them.
#define LVC_DEVICE_OPERATIONS(X)                                                                  \
    X("Get_Value(unsigned int, const std::string&) const", Get_Value, one,                        \
      float (D::*)(unsigned int, const std::string&) const)                                       \
    X("LoadFromCache(const std::string&)", LoadFromCache, many, int (D::*)(const std::string&))   \
    X("LoadFromCache(const unsigned char*, int)", LoadFromCache, many,                            \
      int (D::*)(const unsigned char*, int))                                                      \
    X("DataId() const", DataId, one, int (D::*)() const)                                          \
    X("DeviceType() const", DeviceType, one, std::string (D::*)() const)                          \
    X("DeviceIoControl(int, const void*, int, void*, int, int&)", DeviceIoControl, one,           \
      int (D::*)(int, const void*, int, void*, int, int&))                                        \
    X("RoundDone()", RoundDone, one, void (D::*)())                                               \
    X("UseControllerDb()", UseControllerDb, one, bool (D::*)())                                   \
    X("Reset()", Reset, one, void (D::*)())                                                       \
    X("InitV(SMDVDevice*, unsigned int, const Json::Value&)", InitV, one,                         \
      int (D::*)(V*, unsigned int, const Json::Value&))                                           \
    X("Init(std::weak_ptr<SMDController>, unsigned int, const Json::Value&)", Init, one,          \
      int (D::*)(std::weak_ptr<C>, unsigned int, const Json::Value&))                             \
    X("InitSetting(const Json::Value&)", InitSetting, one, int (D::*)(const Json::Value&))        \
    X("IsSupportDevice(const std::string&) const", IsSupportDevice, one,                          \
      bool (D::*)(const std::string&) const)                                                      \
    X("GetChildVDevice(unsigned int)", GetChildVDevice, one, V* (D::*)(unsigned int))             \
    X("GetAllChildVDevices()", GetAllChildVDevices, one, std::vector<V*> (D::*)())                \
    X("SendSP(int, const unsigned char*, unsigned int, bool)", SendSP, one,                       \
      int (D::*)(int, const unsigned char*, unsigned int, bool))                                  \
    X("SendDelayData(int)", SendDelayData, one, int (D::*)(int))                                  \
    X("SendDoData(int, char)", SendDoData, one, int (D::*)(int, char))                            \
    X("ReadDi(int)", ReadDi, one, int (D::*)(int))                                                \
    X("ReadAi(int)", ReadAi, one, float (D::*)(int))                                              \
    X("Get_SP_Value(unsigned int, const std::string&)", Get_SP_Value, one,                        \
      float (D::*)(unsigned int, const std::string&))                                             \
    X("process(int, unsigned char*, int)", process, one, int (D::*)(int, unsigned char*, int))    \
    X("process_data(int, unsigned char*, int)", process_data, one,                                \
      int (D::*)(int, unsigned char*, int))                                                       \
    X("OnConnected(int)", OnConnected, one, void (D::*)(int))                                     \
    X("RefreshStatus()", RefreshStatus, one, int (D::*)())                                        \
    X("StartSocket(const std::string&, unsigned short)", StartSocket, one,                        \
      int (D::*)(const std::string&, unsigned short))                                             \
    X("CloseSocket(int)", CloseSocket, one, void (D::*)(int))                                     \
    X("SendSocketData(const unsigned char*, unsigned int)", SendSocketData, many,                 \
      int (D::*)(const unsigned char*, unsigned int))                                             \
    X("SendSocketData(int, const unsigned char*, unsigned int)", SendSocketData, many,            \
      int (D::*)(int, const unsigned char*, unsigned int))                                        \
    X("SendSocketData(const std::vector<boost::asio::const_buffer>&)", SendSocketData, many,      \
      int (D::*)(const B&))                                                                       \
    X("SendSocketData(int, const std::vector<boost::asio::const_buffer>&)", SendSocketData, many, \
      int (D::*)(int, const B&))

// The function type a pointer to member names: int (C::*)(int) const -> int(int) const.
template <typename T>
struct MemberFunction;
template <typename F, typename C>
struct MemberFunction<F C::*> {
    using type = F;
};

// A type as the compiler writes it, from the name of a function of it: GCC
// "const char* typeText() [with T = int(int)]", Clang "... [T = int (int)]".
template <typename T>
const char* prettyName() {
    return __PRETTY_FUNCTION__;
}

// Used only where an operation differs.
[[maybe_unused]] std::string typeText(std::string pretty) {
    const std::size_t start = pretty.find("T = ");
    const std::size_t end = pretty.rfind(']');
    if (start == std::string::npos || end == std::string::npos || end < start) return pretty;
    std::string text = pretty.substr(start + 4, end - start - 4);
    // The spellings a reader knows, and no namespace of the probe's own.
    static const std::pair<const char*, const char*> kShorter[] = {
        {"std::__cxx11::basic_string<char>", "std::string"},
        {"std::basic_string<char>", "std::string"},
        {"ours::", ""},
    };
    for (const auto& [from, to] : kShorter)
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
            text.replace(at, std::strlen(from), to);
    return text;
}

template <typename Pmf>
std::string signatureOf() {
    return typeText(prettyName<typename MemberFunction<Pmf>::type>());
}

// One virtual operation as a class declares it: its slot, or why it has none
// that the host could call in the plug-in's place.
struct Operation {
    long slot = -1;
    std::string problem;  // empty: found, with the signature asked for
};

// `exact` gives the operation as a pointer of the plug-in's signature, and
// compiles only where the class declares it so; `alone` gives the one
// operation of that name, and compiles only where it is not overloaded.
template <typename Pmf, typename D, typename Exact, typename Alone>
Operation operationOf(Exact exact, Alone alone) {
    Operation out;
    if constexpr (std::is_invocable_v<Exact, D*>) {
        out.slot = host_abi::virtualSlot(exact(static_cast<D*>(nullptr)));
        if (out.slot < 0) out.problem = "is not virtual in the host's headers";
    } else if constexpr (std::is_invocable_v<Alone, D*>) {
        using Declared = decltype(alone(static_cast<D*>(nullptr)));
        out.problem = "is " + signatureOf<Declared>() + " in the host's headers, " +
                      signatureOf<Pmf>() + " in the plug-in's";
    } else {
        out.problem = "is not declared as " + signatureOf<Pmf>() +
                      " in the host's headers (missing there, or among other overloads)";
    }
    return out;
}

// The name alone, for an operation the plug-in declares once; for an
// overloaded one a function no D* can call (several compilers stop, rather
// than pass over, at the address of an overloaded name without a type).
#define LVC_ALONE_one(name)                                              \
    [](auto* d) -> decltype(&std::remove_pointer_t<decltype(d)>::name) { \
        return &std::remove_pointer_t<decltype(d)>::name;                \
    }
#define LVC_ALONE_many(name) [](std::nullptr_t) {}

#define LVC_OPERATION_NAME(text, name, kind, type) text,
#define LVC_OPERATION_OF(name, kind, type)                                                      \
    operationOf<type, D>(                                                                       \
        [](auto* d) -> decltype(static_cast<type>(&std::remove_pointer_t<decltype(d)>::name)) { \
            return static_cast<type>(&std::remove_pointer_t<decltype(d)>::name);                \
        },                                                                                      \
        LVC_ALONE_##kind(name))
#define LVC_OPERATION_LISTED(text, name, kind, type) LVC_OPERATION_OF(name, kind, type),

const char* const kDeviceOperations[] = {LVC_DEVICE_OPERATIONS(LVC_OPERATION_NAME)};

template <typename D, typename V, typename C>
std::vector<Operation> deviceOperations() {
    using B = std::vector<boost::asio::const_buffer>;
    return {LVC_DEVICE_OPERATIONS(LVC_OPERATION_LISTED)};
}

template <typename P, typename V>
Operation createOperation() {
    using D = P;
    return LVC_OPERATION_OF(create, one, V * (D::*)() const);
}

// The lines for one operation of the host's class against the plug-in's;
// false when they differ.
bool sameOperation(const char* cls, const char* text, const Operation& host,
                   const Operation& plugin) {
    if (!plugin.problem.empty()) {
        std::printf("host ABI probe: %s::%s %s (the probe's own declarations)\n", cls, text,
                    plugin.problem.c_str());
        return false;
    }
    if (!host.problem.empty()) {
        std::string name = text;
        name.resize(name.find('('));
        std::printf("host ABI probe: %s::%s %s\n", cls,
                    host.problem.rfind("is not declared", 0) == 0 ? text : name.c_str(),
                    host.problem.c_str());
        return false;
    }
    if (host.slot == plugin.slot) return true;
    std::printf(
        "host ABI probe: %s::%s is in slot %ld of the host's virtual table, in slot %ld of the "
        "plug-in's\n",
        cls, text, host.slot, plugin.slot);
    return false;
}

}  // namespace

int main() {
    const std::vector<Operation> host =
        deviceOperations<::SMDSocketDevice, ::SMDVDevice, ::SMDController>();
    const std::vector<Operation> plugin =
        deviceOperations<ours::SMDSocketDevice, ours::SMDVDevice, ours::SMDController>();
    int differences = 0;
    for (std::size_t i = 0; i < host.size(); ++i)
        if (!sameOperation("SMDSocketDevice", kDeviceOperations[i], host[i], plugin[i]))
            ++differences;
    if (!sameOperation("Provider", "create() const", createOperation<::Provider, ::SMDVDevice>(),
                       createOperation<ours::Provider, ours::SMDVDevice>()))
        ++differences;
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
