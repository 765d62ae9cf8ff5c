// The entry point, the provider and a new device, reached the host's way.
#include <array>
#include <cstring>

#include "LoadedPlugin.h"

namespace {

using EntryPointTest = LoadedPluginTest;

// The defaults test compares these thirteen components one by one and expects zeros in the
// remaining slots up to kMaxOidLen. It writes the 13 out itself, so an OID of another length must
// change both places.
const oid kRootOid[] = {1, 3, 6, 1, 4, 1, 2011, 6, 178, 1, 1, 9, 12};

TEST_F(EntryPointTest, EachCallGivesOneNewProvider) {
    ProviderList first = providers();
    ProviderList second = providers();
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    ASSERT_NE(first[0], nullptr);
    // Both lists are still alive here, so differing addresses prove two objects and not one
    // address used again.
    EXPECT_NE(first[0].get(), second[0].get());
    EXPECT_EQ(first[0].use_count(), 1) << "the library keeps no reference to its provider";
    EXPECT_NE(dynamic_cast<SMDSocketDeviceProvider*>(first[0].get()), nullptr);
}

TEST_F(EntryPointTest, NewDevicesCarryTheirConstructionDefaults) {
    ProviderList list = providers();
    DevicePtr a(list[0]->create());
    DevicePtr b(list[0]->create());
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a.get(), b.get());

    for (const DevicePtr* device : {&a, &b}) {
        lowvoltagecabinet& c = cabinet(*device);
        EXPECT_EQ(c.DeviceType(), "lowvoltagecabinet");
        EXPECT_NE(dynamic_cast<SMDSocketDevice*>(device->get()), nullptr);

        // Left uninitialised because the memcpy fills all 591 bytes; the assertion on the size
        // keeps that copy from reading past the record.
        std::array<unsigned char, 591> bytes;
        static_assert(sizeof c.data_ == bytes.size(), "record size");
        std::memcpy(bytes.data(), &c.data_, bytes.size());
        EXPECT_EQ(bytes, (std::array<unsigned char, 591>{})) << "record is all zero";

        EXPECT_EQ(c.b_mode_.load(), 1);
        EXPECT_EQ(c.use_thread_, 0);
        EXPECT_EQ(c.thread_, nullptr);

        ASSERT_EQ(c.rootOidLen_, 13u);
        // The i < 13 test picks the expected value before kRootOid is indexed, so the loop can run
        // to kMaxOidLen without reading past the array.
        for (std::size_t i = 0; i < lowvoltagecabinet::kMaxOidLen; ++i)
            EXPECT_EQ(c.rootOid_[i], i < 13 ? kRootOid[i] : 0u) << "root OID component " << i;

        EXPECT_EQ(c.ss_, nullptr);
        EXPECT_EQ(c.pdu_, nullptr);
        EXPECT_EQ(c.response_, nullptr);

        const lvc::SessionSettings session = c.sessionSettings_.copy().settings;
        EXPECT_EQ(session.version, SNMP_VERSION_2c);
        EXPECT_EQ(session.retries, 1);
        // 10 * 1000 * 1000 microseconds, which is 10 seconds.
        EXPECT_EQ(session.timeoutMicros, 10L * 1000 * 1000);
        EXPECT_EQ(session.community, "Harbor57");
    }
}

TEST_F(EntryPointTest, DevicesOutliveTheProviderThatMadeThem) {
    DevicePtr device;
    {
        // The list holds the only reference to the provider, so the end of this block destroys it
        // before the device is first used.
        ProviderList list = providers();
        device.reset(list[0]->create());
    }
    device->dataId = 42;
    EXPECT_EQ(device->InitSetting(Json::Value(Json::objectValue)), 1);
    EXPECT_EQ(cabinet(device).data_.data_id, 42);
    EXPECT_EQ(device->DeviceType(), "lowvoltagecabinet");
}

TEST_F(EntryPointTest, InitSettingStoresTheDataIdAndThePeerName) {
    DevicePtr device = makeDevice();
    // Set before InitSetting, which copies it into the record; the negative value shows that the
    // sign survives.
    device->dataId = -7;
    device->deviceAddress = "127.0.0.1:1";
    EXPECT_EQ(device->InitSetting(Json::Value(Json::objectValue)), 1);
    lowvoltagecabinet& c = cabinet(device);
    EXPECT_EQ(c.data_.data_id, -7);
    EXPECT_EQ(c.sessionSettings_.copy().settings.peer, "127.0.0.1:1");
}

TEST_F(EntryPointTest, PolledRefreshWithoutAddressCompletesNoRound) {
    DevicePtr device = makeDevice();
    ASSERT_EQ(device->InitSetting(Json::Value(Json::objectValue)), 1);
    // Attached only after InitSetting, so the log covers just the refresh.
    CallLog log(*device);
    EXPECT_EQ(cabinet(device).RefreshStatus(), 0);
    EXPECT_TRUE(log.names().empty());
}

TEST_F(EntryPointTest, SocketDataAndThresholdHooksDoNothing) {
    DevicePtr device = makeDevice();
    lowvoltagecabinet& c = cabinet(device);
    CallLog log(*device);
    unsigned char buffer[4] = {1, 2, 3, 4};
    // A null buffer, a negative first argument and a negative length must all give the same 0.
    EXPECT_EQ(c.process_data(0, nullptr, 0), 0);
    EXPECT_EQ(c.process_data(-1, buffer, sizeof buffer), 0);
    EXPECT_EQ(c.process(3, buffer, -5), 0);
    c.RunCheckThreshold();
    EXPECT_TRUE(log.names().empty());
    EXPECT_EQ(c.data_.data_id, 0);
}

TEST_F(EntryPointTest, LayoutMarkerIsExportedByName) {
    // dlsym looks for the plain name, so the marker needs C linkage and must stay visible outside
    // the library.
    const void* marker = dlsym(library_, "lowvoltagecabinet_snmp_layout_marker");
    ASSERT_NE(marker, nullptr);
    const char expected[40] = "SNMP_CACHE_LAYOUT:lowvoltagecabinet:591";
    static_assert(sizeof expected == 40, "39 characters and the zero byte");
    // Comparing all 40 bytes includes the closing zero, so a marker with extra text after 591
    // fails too.
    EXPECT_EQ(std::memcmp(marker, expected, sizeof expected), 0)
        << static_cast<const char*>(marker);
}

}  // namespace
