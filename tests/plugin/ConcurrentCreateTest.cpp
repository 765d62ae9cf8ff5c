// The host may make its devices on several threads at once. Each device sets
// up its SNMP session settings in its constructor, and net-snmp's first-time
// setup behind that is not safe to run twice at once: the first devices of a
// process are made here all at the same moment.
#include <atomic>
#include <thread>
#include <vector>

#include "LoadedPlugin.h"

namespace {

using ConcurrentCreateTest = LoadedPluginTest;

TEST_F(ConcurrentCreateTest, TheFirstDevicesOfAProcessCanBeMadeOnManyThreadsAtOnce) {
    constexpr int kThreads = 16;
    std::atomic<int> ready{0};
    std::vector<DevicePtr> devices(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();
            devices[i] = makeDevice();
        });
    }
    for (std::thread& t : threads) t.join();
    for (const DevicePtr& device : devices) {
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->DeviceType(), "lowvoltagecabinet");
        const lvc::SessionSettings session = cabinet(device).sessionSettings_.copy().settings;
        EXPECT_EQ(session.version, SNMP_VERSION_2c);
        EXPECT_EQ(session.retries, 1);
    }
}

}  // namespace
