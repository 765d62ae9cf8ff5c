// A cache file on a slow disk: every write waits LVC_SMDHOST_CACHE_SYNC_DELAY_MS
// before its fsync. A signal still ends the run at once, and the file holds
// a whole record throughout: the old one until the new one is in place.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ScopedEnv.h"
#include "SmdhostRun.h"

namespace {

constexpr std::size_t kRecordSize = 591;

bool hasTempFile(const SmdhostRun& host) {
    for (const std::string& name : host.files())
        if (name.rfind("cache.tmp.", 0) == 0) return true;
    return false;
}

TEST(SlowCacheDiskTest, ASignalDuringAWriteEndsTheRunAndLeavesTheOldRecordWhole) {
    SmdhostRun host;
    const std::string given(kRecordSize, '\x11');
    host.writeFile("cache", given);
    {
        // The cached record's round saves it back at once; that write then
        // sits before its fsync for far longer than the run may take to end.
        const lvc_test::ScopedEnv slow("LVC_SMDHOST_CACHE_SYNC_DELAY_MS", "20000");
        host.start({"--cache", "cache", "--events", "events", LVC_PLUGIN_PATH});
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!hasTempFile(host) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(hasTempFile(host)) << host.readFile("stderr");
    EXPECT_EQ(host.readFile("cache"), given);

    const auto sent = std::chrono::steady_clock::now();
    host.signal(SIGTERM);
    const SmdhostResult r = host.finish(std::chrono::seconds(30));
    const auto took = std::chrono::steady_clock::now() - sent;
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(lines(r.err),
              std::vector<std::string>{
                  "smdhost: cache file cache is still being written; it keeps the record before"});
    // Half a second, with room for the sanitizer builds and an emulator;
    // far below the 20 s the write takes.
    EXPECT_LT(took, std::chrono::seconds(3))
        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    EXPECT_EQ(host.readFile("cache"), given) << "the file was torn or replaced";
}

TEST(SlowCacheDiskTest, WithoutASignalTheLastRecordIsWaitedFor) {
    SmdhostRun host;
    host.writeFile("cache", std::string(kRecordSize, '\x11'));
    SmdhostResult r;
    {
        const lvc_test::ScopedEnv slow("LVC_SMDHOST_CACHE_SYNC_DELAY_MS", "700");
        r = host.run({"--data-id", "7", "--cache", "cache", "--rounds", "1", "--events", "events",
                      LVC_PLUGIN_PATH});
    }
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string saved = host.readFile("cache");
    ASSERT_EQ(saved.size(), kRecordSize);
    EXPECT_EQ(saved.substr(0, 4), std::string("\x11\x11\x11\x11")) << "the cached data id stays";
    EXPECT_NE(saved, std::string(kRecordSize, '\x11')) << "the round's time was not saved";
    EXPECT_FALSE(hasTempFile(host));
}

}  // namespace
