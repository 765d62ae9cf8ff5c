// "appSetting" keys that shape the SNMP session and the walk's requests.
#include <string>

#include <gtest/gtest.h>

#include "FileText.h"
#include "JsonText.h"
#include "SessionSettings.h"
#include "StderrCapture.h"

namespace lvc_test {
namespace {

// What one reading of the settings gave, with everything it wrote to stderr, so that a case can
// check the value used and the complaint about it together. The time-out is held in microseconds
// although the key is in milliseconds: 250 in the JSON is expected here as 250000.
struct Applied {
    long timeout;
    int retries;
    int maxRepetitions;
    std::string community;
    std::string err;
};

// Both the address handed to readSessionSettings and the one badKey puts in the expected line, so
// the two have to stay the same constant.
const char* const kPeer = "127.0.0.1:1161";

// The capture is set up before the settings are read, and its text is taken while it still exists;
// a line written outside that span would be missed.
Applied apply(const Json::Value& app) {
    StderrCapture err;
    const lvc::SessionSettings s = lvc::readSessionSettings(app, kPeer);
    return {s.timeoutMicros, s.retries, s.walk.maxRepetitions, s.community, err.text()};
}

// The line names the device by its address.
std::string badKey(const char* key, const char* expected) {
    // Builds the whole line, newline included, because the tests compare stderr for equality: a
    // missing, extra or reworded line fails. Two refused keys are expected as two of these joined
    // in the order they are reported.
    return std::string("lowvoltagecabinet: appSetting \"") + key + "\" for " + kPeer + " must be " +
           expected + "; using the default\n";
}

// Written out by hand rather than built from lvc::IntegerBounds, so moving a bound means changing
// these texts and the cases on either side of it.
const char* const kTimeout = "an integer from 10 to 600000";
const char* const kRetries = "an integer from 0 to 10";
const char* const kRepetitions = "an integer from 1 to 1000";

// The JSON text is both the input and the trace label of a failing case. An empty err means that
// nothing at all may be written, not merely that no key was refused.
struct Case {
    const char* app;
    long timeout;
    int retries;
    int maxRepetitions;
    std::string err;
};

// A refused value falls back to the default and is not clamped: 600001 gives 10000000
// microseconds, not 600000000. Null counts as an absent key and brings no line. Of the two huge
// time-outs, 9223372036854775 is the largest that still fits a signed 64-bit integer once
// multiplied by 1000, and 18446744073709551615 fits no signed 64-bit integer at all. The default
// request size depends on the version, so a refused size gives 100 under version 3 and 0
// otherwise.
TEST(SessionSettings, ValuesAndDefaults) {
    // clang-format off
    const Case cases[] = {
        {"{}", 10000000, 1, 0, ""},
        {"null", 10000000, 1, 0, ""},
        {R"({"snmp_timeout_ms": 250, "snmp_retries": 0, "snmp_max_repetitions": 100})", 250000, 0, 100, ""},
        {R"({"snmp_timeout_ms": "1500", "snmp_retries": "3"})", 1500000, 3, 0, ""},
        // The bounds: a time-out a cabinet can need, and retries that cannot flood it.
        {R"({"snmp_timeout_ms": 10, "snmp_retries": 10})", 10000, 10, 0, ""},
        {R"({"snmp_timeout_ms": 600000})", 600000000, 1, 0, ""},
        {R"({"snmp_timeout_ms": "600000"})", 600000000, 1, 0, ""},
        {R"({"snmp_timeout_ms": 0})", 10000000, 1, 0, badKey("snmp_timeout_ms", kTimeout)},
        {R"({"snmp_timeout_ms": 9})", 10000000, 1, 0, badKey("snmp_timeout_ms", kTimeout)},
        {R"({"snmp_timeout_ms": 600001})", 10000000, 1, 0, badKey("snmp_timeout_ms", kTimeout)},
        {R"({"snmp_timeout_ms": 9223372036854775})", 10000000, 1, 0, badKey("snmp_timeout_ms", kTimeout)},
        {R"({"snmp_timeout_ms": 18446744073709551615})", 10000000, 1, 0, badKey("snmp_timeout_ms", kTimeout)},
        {R"({"snmp_retries": 11})", 10000000, 1, 0, badKey("snmp_retries", kRetries)},
        {R"({"snmp_retries": 2147483647})", 10000000, 1, 0, badKey("snmp_retries", kRetries)},
        {R"({"snmp_timeout_ms": 0, "snmp_retries": 2147483647})", 10000000, 1, 0,
         badKey("snmp_timeout_ms", kTimeout) + badKey("snmp_retries", kRetries)},
        {R"({"snmp_max_repetitions": 1})", 10000000, 1, 1, ""},
        {R"({"snmp_max_repetitions": 1000})", 10000000, 1, 1000, ""},
        {R"({"snmp_timeout_ms": null})", 10000000, 1, 0, ""},
        {R"({"snmp_timeout_ms": -1})", 10000000, 1, 0, badKey("snmp_timeout_ms", kTimeout)},
        {R"({"snmp_timeout_ms": "abc"})", 10000000, 1, 0, badKey("snmp_timeout_ms", kTimeout)},
        {R"({"snmp_timeout_ms": "12ms"})", 10000000, 1, 0, badKey("snmp_timeout_ms", kTimeout)},
        {R"({"snmp_timeout_ms": 2.5})", 10000000, 1, 0, badKey("snmp_timeout_ms", kTimeout)},
        {R"({"snmp_timeout_ms": true})", 10000000, 1, 0, badKey("snmp_timeout_ms", kTimeout)},
        {R"({"snmp_timeout_ms": 1e30})", 10000000, 1, 0, badKey("snmp_timeout_ms", kTimeout)},
        {R"({"snmp_retries": -2})", 10000000, 1, 0, badKey("snmp_retries", kRetries)},
        {R"({"snmp_retries": [1]})", 10000000, 1, 0, badKey("snmp_retries", kRetries)},
        {R"({"snmp_max_repetitions": 0})", 10000000, 1, 0, badKey("snmp_max_repetitions", kRepetitions)},
        {R"({"snmp_max_repetitions": 1001})", 10000000, 1, 0, badKey("snmp_max_repetitions", kRepetitions)},
        {R"({"snmp_max_repetitions": "many"})", 10000000, 1, 0, badKey("snmp_max_repetitions", kRepetitions)},
        {R"({"snmp_retries": "x", "snmp_max_repetitions": 0})", 10000000, 1, 0,
         badKey("snmp_retries", kRetries) + badKey("snmp_max_repetitions", kRepetitions)},
        // SNMPv3 asks for 100 at a time unless told otherwise; v2c keeps the standard shape.
        {R"({"snmp_version": "3"})", 10000000, 1, 100, ""},
        {R"({"snmp_version": 3})", 10000000, 1, 100, ""},
        {R"({"snmp_version": "3", "snmp_max_repetitions": 1})", 10000000, 1, 1, ""},
        {R"({"snmp_version": "3", "snmp_max_repetitions": null})", 10000000, 1, 100, ""},
        {R"({"snmp_version": "3", "snmp_max_repetitions": 0})", 10000000, 1, 100, badKey("snmp_max_repetitions", kRepetitions)},
        {R"({"snmp_version": "2c"})", 10000000, 1, 0, ""},
        {R"({"snmp_version": "3c"})", 10000000, 1, 0, ""},
    };  // clang-format on

    for (const Case& c : cases) {
        SCOPED_TRACE(c.app);
        const Applied a = apply(parseJson(c.app));
        EXPECT_EQ(a.timeout, c.timeout);
        EXPECT_EQ(a.retries, c.retries);
        EXPECT_EQ(a.maxRepetitions, c.maxRepetitions);
        // Where two keys are bad this also fixes the order of the lines: time-out, then retries,
        // then repetitions.
        EXPECT_EQ(a.err, c.err);
    }
}

// Expected walk limits; report is a plain bool although the key may come as a number, a text or a
// JSON boolean.
struct WalkCase {
    const char* app;
    long maxVariables;
    long maxSeconds;
    bool report;
    std::string err;
};

// Each limit is tried at or just past its ends, as a number and as text, and a refused one leaves
// the default of 10000 variables or 600 seconds. The report switch takes 0, 1, "1", true and
// false; 2 is refused rather than read as true.
TEST(SessionSettings, WalkBoundsAndReport) {
    const char* const kBound = "an integer from 1 to 1000000";
    const char* const kSeconds = "an integer from 1 to 86400";
    // clang-format off
    const WalkCase cases[] = {
        {"{}", 10000, 600, false, ""},
        {R"({"snmp_max_walk_variables": 1, "walk_report": 1})", 1, 600, true, ""},
        {R"({"snmp_max_walk_variables": "1000000", "walk_report": "1"})", 1000000, 600, true, ""},
        {R"({"walk_report": true})", 10000, 600, true, ""},
        {R"({"walk_report": false})", 10000, 600, false, ""},
        {R"({"walk_report": 0})", 10000, 600, false, ""},
        {R"({"walk_report": null, "snmp_max_walk_variables": null})", 10000, 600, false, ""},
        {R"({"snmp_max_walk_variables": 0})", 10000, 600, false, badKey("snmp_max_walk_variables", kBound)},
        {R"({"snmp_max_walk_variables": 1000001})", 10000, 600, false, badKey("snmp_max_walk_variables", kBound)},
        {R"({"snmp_max_walk_variables": -5})", 10000, 600, false, badKey("snmp_max_walk_variables", kBound)},
        {R"({"snmp_max_walk_variables": "lots"})", 10000, 600, false, badKey("snmp_max_walk_variables", kBound)},
        {R"({"snmp_max_walk_variables": 1e12})", 10000, 600, false, badKey("snmp_max_walk_variables", kBound)},
        {R"({"snmp_max_walk_seconds": 1})", 10000, 1, false, ""},
        {R"({"snmp_max_walk_seconds": "86400"})", 10000, 86400, false, ""},
        {R"({"snmp_max_walk_seconds": null})", 10000, 600, false, ""},
        {R"({"snmp_max_walk_seconds": 0})", 10000, 600, false, badKey("snmp_max_walk_seconds", kSeconds)},
        {R"({"snmp_max_walk_seconds": 86401})", 10000, 600, false, badKey("snmp_max_walk_seconds", kSeconds)},
        {R"({"snmp_max_walk_seconds": 0.5})", 10000, 600, false, badKey("snmp_max_walk_seconds", kSeconds)},
        {R"({"snmp_max_walk_seconds": "10s"})", 10000, 600, false, badKey("snmp_max_walk_seconds", kSeconds)},
        {R"({"walk_report": 2})", 10000, 600, false, badKey("walk_report", "0 or 1")},
        {R"({"walk_report": "yes"})", 10000, 600, false, badKey("walk_report", "0 or 1")},
    };  // clang-format on
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.app);
        // A new capture for each case, so that a line from one case cannot count towards the next.
        StderrCapture err;
        const lvc::WalkSettings walk = lvc::readSessionSettings(parseJson(c.app), kPeer).walk;
        EXPECT_EQ(walk.maxVariables, c.maxVariables);
        EXPECT_EQ(walk.maxSeconds, c.maxSeconds);
        EXPECT_EQ(walk.report, c.report);
        EXPECT_EQ(err.text(), c.err);
    }
}

// Here 0 is both the default and the lowest value taken, so a refused value and an explicit 0 give
// the same seconds. Only the stderr text tells them apart, which is why each refused case must
// expect its line.
TEST(SessionSettings, UnreachableBackoff) {
    const std::string kBad =
        badKey("snmp_unreachable_backoff_seconds", "an integer from 0 to 86400");
    const struct {
        const char* app;
        long seconds;
        std::string err;
    } cases[] = {
        {"{}", 0, ""},
        {R"({"snmp_unreachable_backoff_seconds": 300})", 300, ""},
        {R"({"snmp_unreachable_backoff_seconds": "86400"})", 86400, ""},
        {R"({"snmp_unreachable_backoff_seconds": 0})", 0, ""},
        {R"({"snmp_unreachable_backoff_seconds": null})", 0, ""},
        {R"({"snmp_unreachable_backoff_seconds": 86401})", 0, kBad},
        {R"({"snmp_unreachable_backoff_seconds": -1})", 0, kBad},
        {R"({"snmp_unreachable_backoff_seconds": "5m"})", 0, kBad},
        {R"({"snmp_unreachable_backoff_seconds": true})", 0, kBad},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.app);
        StderrCapture err;
        const lvc::WalkSettings walk = lvc::readSessionSettings(parseJson(c.app), kPeer).walk;
        EXPECT_EQ(walk.unreachableBackoffSeconds, c.seconds);
        EXPECT_EQ(err.text(), c.err);
    }
}

// Each bounded key takes both its bounds and refuses the values just past
// them with a line that gives the same bounds, as the manual's table does.
TEST(SessionSettings, EachBoundedKeyNamesTheBoundsItTakes) {
    const std::string messages = sourceFile("docs/messages.md");
    // Runs over the driver's own list, so a key added there is tested without a change here, but
    // fails until the manual has its row.
    for (const lvc::IntegerBounds* bounds : lvc::kBoundedKeys) {
        SCOPED_TRACE(bounds->key);
        const std::string expected = "an integer from " + std::to_string(bounds->low) + " to " +
                                     std::to_string(bounds->high);
        // Reads settings that hold just this one key and returns only what was written; the
        // settings themselves are dropped, since the cases above check values.
        const auto linesFor = [&](long long value) {
            Json::Value app(Json::objectValue);
            app[bounds->key] = Json::Int64{value};
            StderrCapture err;
            lvc::readSessionSettings(app, kPeer);
            return err.text();
        };
        EXPECT_EQ(linesFor(bounds->low), "");
        EXPECT_EQ(linesFor(bounds->high), "");
        // For retries, bounded by 0 and 10, the values tried are 0 and 10, then -1 and 11. The
        // lower probe can be negative, hence the signed type.
        EXPECT_EQ(linesFor(bounds->low - 1), badKey(bounds->key, expected.c_str()));
        EXPECT_EQ(linesFor(bounds->high + 1), badKey(bounds->key, expected.c_str()));
        // Matched as exact text, spacing included, for example: | "snmp_retries" | an integer from
        // 0 to 10 |. Realigning the columns of the manual's table would break the match.
        const std::string row = std::string("| \"") + bounds->key + "\" | " + expected + " |";
        EXPECT_NE(messages.find(row), std::string::npos) << "docs/messages.md lacks " << row;
    }
}

TEST(SessionSettings, CommunityIsTakenAndNeverWritten) {
    EXPECT_EQ(apply(parseJson("{}")).community, "Harbor57");
    // The same text is given as the community and as a bad retries value, so a message that echoed
    // the refused value would show it.
    const Applied a =
        apply(parseJson(R"({"snmp_community": "s3cr3t-c0mm", "snmp_retries": "s3cr3t-c0mm"})"));
    EXPECT_EQ(a.community, "s3cr3t-c0mm");
    EXPECT_EQ(a.err.find("s3cr3t"), std::string::npos);
    EXPECT_EQ(a.err, badKey("snmp_retries", kRetries));

    // A number is not turned into text: 57 is refused and the default community stays.
    const Applied notText = apply(parseJson(R"({"snmp_community": 57})"));
    EXPECT_EQ(notText.community, "Harbor57");
    EXPECT_EQ(notText.err, badKey("snmp_community", "a string"));
}

TEST(SessionSettings, PeerIsTheAddressGiven) {
    EXPECT_EQ(lvc::readSessionSettings(parseJson("{}"), kPeer).peer, kPeer);
    // A device without an address has none to name.
    StderrCapture err;
    // With an empty address the line leaves out the "for" part altogether, so it is spelled out
    // below instead of coming from badKey, which always names kPeer.
    EXPECT_EQ(lvc::readSessionSettings(parseJson(R"({"snmp_retries": -1})"), "").peer, "");
    EXPECT_EQ(err.text(),
              "lowvoltagecabinet: appSetting \"snmp_retries\" must be an integer from 0 to 10; "
              "using the default\n");
}

}  // namespace
}  // namespace lvc_test
