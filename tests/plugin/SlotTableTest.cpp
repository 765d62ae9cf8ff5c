// The device's virtual table is the host's interface: every operation must sit
// in the slot the host calls. Under the Itanium C++ ABI a pointer to a virtual
// member function carries the function's byte offset in the virtual table, so
// each slot is read from the pointer to the operation.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Provider.h"
#include "VirtualSlot.h"
#include "lowvoltagecabinet.h"

namespace {

using host_abi::virtualSlot;

struct Slot {
    long expected;
    const char* operation;
    long actual;
};

using D = lowvoltagecabinet;
using Buffers = std::vector<boost::asio::const_buffer>;

// Destructors (slots 8 and 9) cannot be named by a pointer; Reset at 10 pins them.
#define SLOT(n, name, type) \
    Slot { n, #name, virtualSlot(static_cast<type>(&D::name)) }

TEST(SlotTableTest, DeviceOperationsSitInTheHostsSlots) {
    const Slot slots[] = {
        SLOT(0, Get_Value, float(D::*)(unsigned int, const std::string&) const),
        SLOT(1, LoadFromCache, int(D::*)(const std::string&)),
        SLOT(2, LoadFromCache, int(D::*)(const unsigned char*, int)),
        SLOT(3, DataId, int(D::*)() const),
        SLOT(4, DeviceType, std::string(D::*)() const),
        SLOT(5, DeviceIoControl, int(D::*)(int, const void*, int, void*, int, int&)),
        SLOT(6, RoundDone, void(D::*)()),
        SLOT(7, UseControllerDb, bool(D::*)()),
        SLOT(10, Reset, void(D::*)()),
        SLOT(11, InitV, int(D::*)(SMDVDevice*, unsigned int, const Json::Value&)),
        SLOT(12, Init, int(D::*)(std::weak_ptr<SMDController>, unsigned int, const Json::Value&)),
        SLOT(13, InitSetting, int(D::*)(const Json::Value&)),
        SLOT(14, IsSupportDevice, bool(D::*)(const std::string&) const),
        SLOT(15, GetChildVDevice, SMDVDevice * (D::*)(unsigned int)),
        SLOT(16, GetAllChildVDevices, std::vector<SMDVDevice*>(D::*)()),
        SLOT(17, SendSP, int(D::*)(int, const unsigned char*, unsigned int, bool)),
        SLOT(18, SendDelayData, int(D::*)(int)),
        SLOT(19, SendDoData, int(D::*)(int, char)),
        SLOT(20, ReadDi, int(D::*)(int)),
        SLOT(21, ReadAi, float(D::*)(int)),
        SLOT(22, Get_SP_Value, float(D::*)(unsigned int, const std::string&)),
        SLOT(23, process, int(D::*)(int, unsigned char*, int)),
        SLOT(24, process_data, int(D::*)(int, unsigned char*, int)),
        SLOT(25, OnConnected, void(D::*)(int)),
        SLOT(26, RefreshStatus, int(D::*)()),
        SLOT(27, StartSocket, int(D::*)(const std::string&, unsigned short)),
        SLOT(28, CloseSocket, void(D::*)(int)),
        SLOT(29, SendSocketData, int(D::*)(const unsigned char*, unsigned int)),
        SLOT(30, SendSocketData, int(D::*)(int, const unsigned char*, unsigned int)),
        SLOT(31, SendSocketData, int(D::*)(const Buffers&)),
        SLOT(32, SendSocketData, int(D::*)(int, const Buffers&)),
        SLOT(33, RunCheckThreshold, void(D::*)()),
        SLOT(34, GenJsonData, void(D::*)()),
    };
    for (const Slot& s : slots)
        EXPECT_EQ(s.actual, s.expected) << s.operation << " is not in slot " << s.expected;
}

TEST(SlotTableTest, ProviderCreateFollowsTheTwoDestructorSlots) {
    EXPECT_EQ(virtualSlot(&Provider::create), 2);
}

#undef SLOT

}  // namespace
