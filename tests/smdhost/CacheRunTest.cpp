// smdhost with a cache file: the record in it is handed to the device,
// published, and saved back; a file of the wrong size is refused.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>
#include <json/reader.h>

#include "Agents.h"
#include "EventLines.h"
#include "SmdhostRun.h"
#include "StandinTime.h"

namespace {

constexpr std::size_t kRecordSize = 591;
// The round's time fills the last 7 bytes of the record: 4 for time32, 2 for time16 and 1 for
// time8, so 584 + 7 = 591.
constexpr std::size_t kTimeOffset = 584;

// Fills a record with a byte pattern, so that a shifted or lost byte shows up. Byte i is i * 5 + 1
// cut to 8 bits: byte 4 is 21, and byte 51 wraps from 256 to 0. The first four bytes are then
// replaced by data id 12345, which differs from the ids the runs are given. The size must be at
// least 4.
std::string sampleRecord(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 5 + 1);
    const std::int32_t foreignId = 12345;
    std::memcpy(&bytes[0], &foreignId, sizeof foreignId);
    return bytes;
}

// Turns each pair of hex digits into one byte, so "0a1f" gives the bytes 10 and 31. A single digit
// left at the end is dropped.
std::string unhex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::uint32_t stampSeconds() {
    return get_ttime(boost::posix_time::second_clock::local_time()).time32;
}

// The device has no address, so the cached record is the only one it can publish. It goes out with
// a new time but is otherwise unchanged, and the same bytes are then saved.
TEST(CacheRunTest, ACachedRecordIsPublishedWithTheRoundsTimeAndSavedBack) {
    SmdhostRun host;
    const std::string given = sampleRecord(kRecordSize);
    host.writeFile("cache", given);

    // Read before and after the run, these two bound the published time. Both ends are inclusive
    // because the clock counts whole seconds, and a quick run can start and end within the same
    // one.
    const std::uint32_t earliest = stampSeconds();
    const SmdhostResult r =
        host.run({"--data-id", "7", "--rounds", "1", "--cache", host.path("cache"), "--events",
                  host.path("events"), "--deadline", "20", LVC_PLUGIN_PATH});
    const std::uint32_t latest = stampSeconds();
    ASSERT_EQ(r.exitCode, 0) << r.err;

    const std::vector<Json::Value> calls = eventsOf(host.readFile("events"));
    std::vector<std::string> names;
    for (const Json::Value& c : calls) names.push_back(c["call"].asString());
    // The order matters too: the record is sent first, then checked against the thresholds, and
    // saved last.
    ASSERT_EQ(names,
              (std::vector<std::string>{"SendSP", "DoBatchCheckThreshold", "SaveDeviceHistory"}));

    const Json::Value& sent = calls[0];
    EXPECT_EQ(sent["size"].asUInt(), kRecordSize);
    EXPECT_EQ(sent["kind"].asInt(), 0);
    EXPECT_EQ(sent["delayed"].asBool(), false);
    const std::string published = unhex(sent["data"].asString());
    ASSERT_EQ(published.size(), kRecordSize);
    // The cached id 12345 stays in the record although the run was started with --data-id 7.
    EXPECT_EQ(published.substr(0, kTimeOffset), given.substr(0, kTimeOffset))
        << "bytes 0 to 583 as cached, the cached data id included";

    TTime stamp{};
    // The parts are copied one by one, since the record holds them without gaps and TTime need not
    // have that layout.
    std::memcpy(&stamp.time32, &published[kTimeOffset], 4);
    std::memcpy(&stamp.time16, &published[kTimeOffset + 4], 2);
    stamp.time8 = static_cast<std::uint8_t>(published[kTimeOffset + 6]);
    EXPECT_GE(stamp.time32, earliest);
    EXPECT_LE(stamp.time32, latest);
    EXPECT_EQ(stamp.time16, 0u);
    EXPECT_EQ(stamp.time8, 0u);

    // The record decoded beside the hex, the published time included.
    const Json::Value& fields = sent["fields"];
    EXPECT_EQ(fields["data_id"], 12345);
    float reading;
    std::memcpy(&reading, &published[4], sizeof reading);
    EXPECT_EQ(fields["tab1_col2"].asFloat(), reading);
    EXPECT_EQ(fields["round_time"]["time32"].asUInt(), stamp.time32);
    // The 79 table columns, the data id and the round time.
    EXPECT_EQ(fields.size(), 81u);

    EXPECT_EQ(calls[2]["data"], sent["data"]);
    EXPECT_EQ(calls[2]["size"], sent["size"]);
    EXPECT_EQ(calls[2]["fields"], sent["fields"]);
    // Compared with the published bytes and not with the given ones, because the last 7 bytes now
    // hold the time of this round.
    EXPECT_EQ(host.readFile("cache"), published) << "the saved record replaced the cache file";
    EXPECT_EQ(host.files(), (std::vector<std::string>{"cache", "events", "stderr", "stdout"}))
        << "no temporary file is left";
}

// Tries one byte too few and one too many, so the check must be for the exact size and not for a
// minimum. As a deadline is set, the run waits for it and exits with 3.
TEST(CacheRunTest, ACacheFileOfTheWrongSizeIsRefusedAndTheRoundsNeverCome) {
    for (const std::size_t size : {kRecordSize - 1, kRecordSize + 1}) {
        SCOPED_TRACE(size);
        SmdhostRun host;
        const std::string given = sampleRecord(size);
        host.writeFile("cache", given);
        const SmdhostResult r =
            host.run({"--rounds", "1", "--cache", host.path("cache"), "--events",
                      host.path("events"), "--deadline", "0.5", LVC_PLUGIN_PATH});
        EXPECT_EQ(r.exitCode, 3);
        const std::vector<std::string> err = lines(r.err);
        ASSERT_EQ(err.size(), 2u) << r.err;
        EXPECT_EQ(err[0], "smdhost: cache file " + host.path("cache") + " (" +
                              std::to_string(size) + " bytes) refused by the device; not loaded");
        EXPECT_EQ(err[1].rfind("smdhost: deadline of 0.5 s passed", 0), 0u) << err[1];
        // The refused record caused no host call, and the file itself is left as it was.
        EXPECT_EQ(host.readFile("events"), "");
        EXPECT_EQ(host.readFile("cache"), given);
    }
}

// Without --events the records go to standard output as text. The offsets used here are those of
// the fields in the 591-byte record.
TEST(CacheRunTest, WithoutEventsEachRecordIsListedFieldByField) {
    SmdhostRun host;
    std::string record(kRecordSize, '\0');
    const std::int32_t id = 12345;
    const float reading = 231.4f;
    const char text[] = "Line \"A\"\\\x01";
    std::memcpy(&record[0], &id, sizeof id);
    std::memcpy(&record[4], &reading, sizeof reading);  // tab1_col2
    // Copies 10 bytes: the terminating zero of the literal is left out. The quotes, the backslash
    // and the byte 1 must each come out escaped.
    std::memcpy(&record[296], text, sizeof text - 1);   // tab1_col5
    // The length is written out because a string function would stop at the inner zero. The
    // listing must show that byte as \x00 and go on to "cd".
    std::memcpy(&record[536], "ab\0cd", 5);             // tab2_col2, a zero byte inside
    host.writeFile("cache", record);

    const SmdhostResult r =
        host.run({"--rounds", "1", "--cache", host.path("cache"), LVC_PLUGIN_PATH});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> out = lines(r.out);
    auto has = [&](const std::string& line) {
        return std::find(out.begin(), out.end(), line) != out.end();
    };
    EXPECT_TRUE(has("record 1:")) << r.out;
    EXPECT_TRUE(has("  data_id = 12345")) << r.out;
    // A float is listed in its short form, not as 231.399994.
    EXPECT_TRUE(has("  tab1_col2 (1.1.2.4112) = 231.4")) << r.out;
    EXPECT_TRUE(has("  tab1_col3 (1.1.3.4112) = 0")) << r.out;
    EXPECT_TRUE(has(R"(  tab1_col5 (1.1.5.4112) = "Line \"A\"\\\x01")")) << r.out;
    EXPECT_TRUE(has(R"(  tab2_col2 (2.1.2.4112) = "ab\x00cd")")) << r.out;
    // Counts each table column once, zero ones included. The data id and the time do not start
    // with "  tab", so 79 is two less than the 81 decoded fields.
    EXPECT_EQ(std::count_if(out.begin(), out.end(),
                            [](const std::string& l) { return l.rfind("  tab", 0) == 0; }),
              79);
}

// The first line is a warning that does not end the run. With a deadline given, smdhost still
// waits for it, and then reports how many rounds it got and exits with 3.
TEST(CacheRunTest, RoundsThatDoNotComeEndTheRunAtTheDeadline) {
    SmdhostRun host;
    const SmdhostResult r =
        host.run({"--rounds", "2", "--poll", "0.1", "--deadline", "0.3", LVC_PLUGIN_PATH});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(lines(r.err),
              (std::vector<std::string>{
                  "smdhost: no --address and no --cache: no record can ever be published",
                  "smdhost: deadline of 0.3 s passed with 0 of 2 records published"}));
}

// Without an address only the cache can publish: a run that can never get
// its rounds says so, at once when no deadline would end it.
TEST(CacheRunTest, ARunThatCanNeverPublishSaysSo) {
    struct Case {
        std::vector<std::string> args;  // "@" stands for the cache file
        bool cached;                    // a 591-byte cache file is there
        int exitCode;
        std::vector<std::string> err;
    };
    // Exit code 2 is for rounds that were asked for and can no longer come, when there is no
    // deadline. A cache file gives one record at most, so two rounds stop at 1 of 2. Without
    // --rounds the deadline is the normal end of the run, with exit code 0. The message names
    // --cache only when that option was not given, not when its file is absent.
    const Case cases[] = {
        {{"--rounds", "1"},
         false,
         2,
         {"smdhost: no --address and no --cache: 0 of 1 records published and no more can come"}},
        {{"--rounds", "2", "--cache", "@"},
         true,
         2,
         {"smdhost: no --address: 1 of 2 records published and no more can come"}},
        {{"--rounds", "1", "--cache", "@"},
         false,
         2,
         {"smdhost: no --address: 0 of 1 records published and no more can come"}},
        {{"--rounds", "1", "--cache", "@"}, true, 0, {}},
        {{"--deadline", "0.2"},
         false,
         0,
         {"smdhost: no --address and no --cache: no record can ever be published"}},
        {{"--deadline", "0.2", "--cache", "@"}, false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        SmdhostRun host;
        if (c.cached) host.writeFile("cache", std::string(kRecordSize, '\0'));
        std::vector<std::string> args;
        // The path of the cache file is known only once the run of this case exists, so the table
        // cannot hold it.
        for (const std::string& a : c.args) args.push_back(a == "@" ? host.path("cache") : a);
        args.push_back(LVC_PLUGIN_PATH);
        const SmdhostResult r = host.run(args, std::chrono::seconds(10));
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(lines(r.err), c.err);
    }
}

// smdhost hands the cache over right after InitSetting; a threaded device
// whose first walk commits in between (here the host's own settings step is
// slow) keeps its walked record: the older cached one is neither published
// after it nor left in the cache file.
TEST(CacheRunTest, ACacheHandedOverAfterTheFirstWalkIsRefused) {
    const auto agent = lvc_test::startSnmpsim(lvc_test::cabinetDataFile(), "cabinet");
    SmdhostRun host;
    // This record carries data id 12345 while the run uses 7, so the first four bytes of a
    // published record tell whether it was cached or walked.
    host.writeFile("cache", sampleRecord(kRecordSize));
    host.writeFile("c.json", R"({"appSetting": {"use_thread": 1, "snmp_community": "cabinet"},
                                 "standinCallDelayMs": {"InitSetting": 3000}})");
    // The files are named relative to the run's directory, and the second message repeats the name
    // as given: "cache file cache".
    const SmdhostResult r = host.run({"--address", agent->address(), "--data-id", "7", "--config",
                                      "c.json", "--rounds", "1", "--cache", "cache", "--events",
                                      "events", "--deadline", "30", LVC_PLUGIN_PATH});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(lines(r.err),
              (std::vector<std::string>{
                  "lowvoltagecabinet: cached record for " + agent->address() +
                      " refused: a walk has published a newer one since the settings step",
                  "smdhost: cache file cache (591 bytes) refused by the device; not loaded"}));
    std::vector<std::string> sent;
    for (const Json::Value& c : eventsOf(host.readFile("events")))
        if (c["call"].asString() == "SendSP") sent.push_back(unhex(c["data"].asString()));
    ASSERT_EQ(sent.size(), 1u) << "the walked record alone";
    const std::int32_t walkedId = 7;
    EXPECT_EQ(std::memcmp(sent[0].data(), &walkedId, sizeof walkedId), 0);
    // The file now holds the walked record. Had the refused one been kept or written back, the
    // next start would load old readings.
    EXPECT_EQ(host.readFile("cache"), sent[0]);
}

}  // namespace
