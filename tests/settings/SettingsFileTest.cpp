// The [AI] and [ALARM] sections of a settings file, and what a bad file does.
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include <boost/property_tree/exceptions.hpp>
#include <boost/property_tree/ini_parser.hpp>
#include <gtest/gtest.h>

#include "SettingsFileText.h"
#include "SettingsFixture.h"

#include <sys/stat.h>

namespace settings_test {
namespace {

using AiMap = std::map<std::string, std::pair<std::string, std::string>>;
using AlarmMap = std::map<std::string, std::string>;

// Relative to the work directory that the tests refill. It carries the default device id, so with
// no .yaml beside it the search settles on this path.
constexpr const char* kFile = "./ini/1234.ini";

struct SplitCase {
    const char* section;
    const char* line;    // as written in the file
    const char* first;   // [AI]: the signal id; [ALARM]: the alarm id
    // Null in the [ALARM] rows, so only the [AI] branch may turn it into a string.
    const char* second;  // [AI] only: the signal name
};

// The reader trims the outer ends of a value before it is split; blanks next to the comma stay. So
// " 0418101006 , Name  " gives "0418101006 " and " Name". Later commas belong to the name, as in
// "Load, phase B". Without a comma the id serves as the name as well.
const SplitCase kSplitCases[] = {
    {"AI", "plain = 0418101001,Phase A voltage", "0418101001", "Phase A voltage"},
    {"AI", "nocomma = 0418101002", "0418101002", "0418101002"},
    {"AI", "twocommas = 0418101003,Load, phase B", "0418101003", "Load, phase B"},
    {"AI", "leading = ,Nameless id", "", "Nameless id"},
    {"AI", "trailing = 0418101005,", "0418101005", ""},
    {"AI", "blanks =  0418101006 , Name  ", "0418101006 ", " Name"},
    {"AI", "empty =", "", ""},
    {"ALARM", "withtext = 0418301001,mains failure", "0418301001", nullptr},
    {"ALARM", "alone = 0418301001", "0418301001", nullptr},
    {"ALARM", "blank =", "", nullptr},
    {"ALARM", "onlycomma = ,x", "", nullptr},
};

TEST_F(SettingsTest, SectionValuesSplitAtTheirFirstComma) {
    std::string ai = "[AI]\n";
    std::string alarm = "[ALARM]\n";
    AiMap expectedAi;
    AlarmMap expectedAlarm;
    for (const SplitCase& c : kSplitCases) {
        const std::string line = c.line;
        // The key ends at the first blank, so each line in the table needs a blank before its
        // equals sign: "empty =" gives "empty".
        const std::string key = line.substr(0, line.find(' '));
        if (std::string(c.section) == "AI") {
            ai += line + "\n";
            expectedAi[key] = {c.first, c.second};
        } else {
            alarm += line + "\n";
            expectedAlarm[key] = c.first;
        }
    }
    // A key before the first section and a section of another name are accepted and ignored. The
    // comparison of whole maps below would show either one leaking in.
    writeFile(kFile, "; comment\nloose = outside any section\n" + ai + "[OTHER]\nx = y\n" + alarm);

    const Outcome outcome = initSetting(json("{}"));
    ASSERT_FALSE(outcome.error);
    EXPECT_EQ(device_.aiSignalMap_, expectedAi);
    EXPECT_EQ(device_.alarmSignalIdMap_, expectedAlarm);
    EXPECT_EQ(hostSettingsSteps(), 1);
}

// Neither section is in key order, so file order and key order give different output. "Mid" sorts
// before "alpha" because std::map compares characters by code, where capitals come first.
const char* const kOrderFile =
    "[AI]\n"
    "zeta = 0418101003,Zeta\n"
    "alpha = 0418101001,Alpha\n"
    "Mid = 0418101002,Mid\n"
    "[ALARM]\n"
    "z2 = 0418301002,second in key order\n"
    "a1 = 0418301001\n";

const char* const kOrderOut =
    "parse ini/yaml filename:./ini/1234.ini\n"
    "alarmSignalIdMap_ z2 : 0418301002\n"
    "alarmSignalIdMap_ a1 : 0418301001\n"
    "AI 1234\n"
    "first:Mid second:0418101002 name:Mid\n"
    "first:alpha second:0418101001 name:Alpha\n"
    "first:zeta second:0418101003 name:Zeta\n";

TEST_F(SettingsTest, AlarmLinesInFileOrderAiListingInKeyOrder) {
    writeFile(kFile, kOrderFile);
    const Outcome outcome = initSetting(json("{}"));
    ASSERT_FALSE(outcome.error);
    EXPECT_EQ(outcome.out, kOrderOut);
}

// Three loads into the same device. The second reads an unchanged file and must neither fail on
// keys already present nor list them twice; the third reads a changed one.
TEST_F(SettingsTest, LoadingAgainMergesAndKeepsRemovedKeys) {
    writeFile(kFile, kOrderFile);
    ASSERT_FALSE(initSetting(json("{}")).error);
    const AiMap firstAi = device_.aiSignalMap_;
    const AlarmMap firstAlarm = device_.alarmSignalIdMap_;

    const Outcome again = initSetting(json("{}"));
    ASSERT_FALSE(again.error);
    EXPECT_EQ(again.out, kOrderOut);
    EXPECT_EQ(device_.aiSignalMap_, firstAi);
    EXPECT_EQ(device_.alarmSignalIdMap_, firstAlarm);

    // zeta and a1 leave the file, alpha changes, new arrives.
    writeFile(kFile,
              "[AI]\nalpha = 0418101009,Alpha again\nMid = 0418101002,Mid\nnew = 0418101004,New\n"
              "[ALARM]\nz2 = 0418301002\n");
    ASSERT_FALSE(initSetting(json("{}")).error);
    const AiMap mergedAi = {
        {"Mid", {"0418101002", "Mid"}},
        {"alpha", {"0418101009", "Alpha again"}},
        {"new", {"0418101004", "New"}},
        {"zeta", {"0418101003", "Zeta"}},
    };
    // Here a1 is no longer in the file and still stays, like zeta above: loading overwrites and
    // adds, but does not erase. Only alpha has its values replaced.
    const AlarmMap mergedAlarm = {{"a1", "0418301001"}, {"z2", "0418301002"}};
    EXPECT_EQ(device_.aiSignalMap_, mergedAi);
    EXPECT_EQ(device_.alarmSignalIdMap_, mergedAlarm);
    EXPECT_EQ(hostSettingsSteps(), 3);
}

// Reader stands for ini_parser_error, thrown while the text is parsed. MissingNode stands for
// ptree_bad_path, thrown when a section is looked up in a file that parsed.
enum class Fault { Reader, MissingNode };

struct BadFileCase {
    const char* name;
    const char* text;  // nullptr: the path is a directory
    Fault fault;
    unsigned long line;  // of a reader error; 0 when it has none
    // True where [AI] was good and only [ALARM] is missing: [AI] is stored before [ALARM] is
    // looked up, so its entries remain although the load fails.
    bool aiStored;
};

const BadFileCase kBadFiles[] = {
    {"line without =", "[AI]\na = 1,A\nnot a key line\n[ALARM]\nb = 2\n", Fault::Reader, 3, false},
    {"key without name", "[AI]\n= 1,A\n[ALARM]\nb = 2\n", Fault::Reader, 2, false},
    {"unclosed section", "[AI\na = 1,A\n", Fault::Reader, 1, false},
    {"repeated key", "[AI]\na = 1,A\na = 2,B\n[ALARM]\nb = 2\n", Fault::Reader, 3, false},
    {"repeated section", "[AI]\na = 1,A\n[ALARM]\nb = 2\n[AI]\nc = 3,C\n", Fault::Reader, 5, false},
    {"cannot be read", nullptr, Fault::Reader, 0, false},
    {"no [AI]", "[ALARM]\nb = 2\n", Fault::MissingNode, 0, false},
    {"no [ALARM]", "[AI]\na = 1,A\n", Fault::MissingNode, 0, true},
    {"[ALARM] only in comments", "[AI]\na = 1,A\n; [ALARM]\n  # [ALARM]\n", Fault::MissingNode, 0,
     true},
    {"[AI] only in a comment", ";[AI]\n[ALARM]\n", Fault::MissingNode, 0, false},
    {"[alarm] is another section", "[AI]\na = 1,A\n[alarm]\n", Fault::MissingNode, 0, true},
    {"[ALARMS] is another section", "[AI]\na = 1,A\n[ALARMS]\nb = 2\n", Fault::MissingNode, 0,
     true},
};

TEST_F(SettingsTest, BadFileErrorReachesTheCallerBeforeTheHostStep) {
    for (const BadFileCase& c : kBadFiles) {
        SCOPED_TRACE(c.name);
        freshWorkDir();
        // An entry from before the load has to survive each kind of failure; the map is not
        // emptied first.
        device_.aiSignalMap_ = {{"old", {"0418101000", "Old"}}};
        device_.alarmSignalIdMap_.clear();
        if (c.text != nullptr) {
            writeFile(kFile, c.text);
        } else {
            // A directory counts as existing, so the search still chooses this path and the
            // failure comes only on reading it.
            std::filesystem::create_directories(kFile);
        }

        const Outcome outcome = initSetting(json("{}"));
        ASSERT_TRUE(outcome.error);
        if (c.fault == Fault::Reader) {
            try {
                outcome.rethrow();
            } catch (const boost::property_tree::ini_parser_error& e) {
                EXPECT_EQ(e.filename(), kFile);
                if (c.line != 0) {
                    EXPECT_EQ(e.line(), c.line);
                }
                EXPECT_NE(std::string(e.what()).find(kFile), std::string::npos) << e.what();
            } catch (...) {
                // Another exception type becomes a failure under this case's trace, and the
                // remaining cases still run.
                ADD_FAILURE() << "not the INI reader's error";
            }
        } else {
            EXPECT_THROW(outcome.rethrow(), boost::property_tree::ptree_bad_path);
        }

        AiMap expectedAi = {{"old", {"0418101000", "Old"}}};
        if (c.aiStored) expectedAi["a"] = {"1", "A"};
        EXPECT_EQ(device_.aiSignalMap_, expectedAi);
        EXPECT_TRUE(device_.alarmSignalIdMap_.empty());
        // The chosen name is written before the file is read. The alarm lines and the listing come
        // later and must be absent, even where [AI] was stored.
        EXPECT_EQ(outcome.out, "parse ini/yaml filename:./ini/1234.ini\n");
        // No case gets as far as the host step, so the running count stays 0 and needs no
        // difference.
        EXPECT_EQ(hostSettingsSteps(), 0);
    }
}

// A valid settings file of exactly `size` bytes: [AI] "a = 1,A", an empty
// [ALARM], and a comment that fills it up.
std::string validFileOfSize(std::size_t size) {
    const std::string head = "[AI]\na = 1,A\n[ALARM]\n;";
    // The head is 22 bytes and ends in the semicolon that opens the comment; the newline is one
    // more. For 1 MiB that makes 1048576 - 23 = 1048553 times x. A size below 23 would wrap
    // around, as the subtraction is unsigned.
    return head + std::string(size - head.size() - 1, 'x') + "\n";
}

// What stands at the settings file's path; none of it is a file to read.
struct UnreadableCase {
    const char* name;
    // Run after freshWorkDir, as it needs the empty directory to create its entry in. An ASSERT
    // inside it leaves only the lambda, not the test.
    std::function<void()> make;
};

const UnreadableCase kUnreadable[] = {
    // Opening it for reading would wait for a writer for ever.
    {"a FIFO", [] { ASSERT_EQ(::mkfifo(kFile, 0644), 0); }},
    // Never ends: the whole of it would never fit.
    {"/dev/zero", [] { std::filesystem::create_symlink("/dev/zero", kFile); }},
    {"a directory", [] { std::filesystem::create_directories(kFile); }},
    {"a byte above 1 MiB",
     [] {
         std::ofstream(kFile, std::ios::binary) << validFileOfSize(lvc::kMaxSettingsFileBytes + 1);
     }},
};

TEST_F(SettingsTest, WhatIsNotARegularFileOfAtMostOneMebibyteCannotBeOpened) {
    for (const UnreadableCase& c : kUnreadable) {
        SCOPED_TRACE(c.name);
        freshWorkDir();
        device_.aiSignalMap_ = {{"old", {"0418101000", "Old"}}};
        c.make();

        const Outcome outcome = initSetting(json("{}"));
        ASSERT_TRUE(outcome.error);
        try {
            outcome.rethrow();
        } catch (const boost::property_tree::ini_parser_error& e) {
            EXPECT_EQ(e.message(), "cannot open file");
            EXPECT_EQ(e.filename(), kFile);
            EXPECT_EQ(e.line(), 0u);
        } catch (...) {
            ADD_FAILURE() << "not the INI reader's error";
        }
        const AiMap expectedAi = {{"old", {"0418101000", "Old"}}};
        EXPECT_EQ(device_.aiSignalMap_, expectedAi);
        EXPECT_EQ(outcome.out, "parse ini/yaml filename:./ini/1234.ini\n");
        EXPECT_EQ(hostSettingsSteps(), 0);
    }

    // The largest that is read, and one reached through a link.
    freshWorkDir();
    writeFile("./ini/real.ini", validFileOfSize(lvc::kMaxSettingsFileBytes));
    std::filesystem::create_symlink("real.ini", kFile);
    const Outcome outcome = initSetting(json("{}"));
    ASSERT_FALSE(outcome.error);
    EXPECT_EQ(device_.aiSignalMap_.count("a"), 1u);
}

// The reader keeps no section without keys; its header alone makes it present.
struct EmptySectionCase {
    const char* name;
    const char* text;
    bool aiStored;     // "a = 1,A" was read from [AI]
    bool alarmStored;  // "b = 2" was read from [ALARM]
};

// Blanks around the header and inside the brackets are ignored, and so is text after the closing
// bracket. A section may appear twice if it is empty, as [ALARM] does in the last row, whereas a
// second [AI] after one with keys is a reader error.
const EmptySectionCase kEmptySections[] = {
    {"empty [ALARM]", "[AI]\na = 1,A\n[ALARM]\n; none yet\n", true, false},
    {"empty [AI]", "[AI]\n[ALARM]\nb = 2\n", false, true},
    {"both empty", "[AI]\n[ALARM]\n", false, false},
    {"empty [AI] at the end", "[ALARM]\nb = 2\n[AI]\n", false, true},
    {"headers with blanks", "  [ AI ]\t\n\t[ALARM]  \n", false, false},
    {"text after the bracket", "[AI] none yet\n[ALARM] ; none\n", false, false},
    {"empty [ALARM] twice", "[ALARM]\n[AI]\na = 1,A\n[ALARM]\n", true, false},
};

TEST_F(SettingsTest, ASectionHeaderWithoutKeysIsAnEmptySection) {
    for (const EmptySectionCase& c : kEmptySections) {
        SCOPED_TRACE(c.name);
        freshWorkDir();
        const int stepsBefore = hostSettingsSteps();
        device_.aiSignalMap_ = {{"old", {"0418101000", "Old"}}};
        // Loading merges, so the b of an earlier case would otherwise still be there when a later
        // case expects no alarms.
        device_.alarmSignalIdMap_.clear();
        writeFile(kFile, c.text);

        const Outcome outcome = initSetting(json("{}"));
        ASSERT_FALSE(outcome.error);

        AiMap expectedAi = {{"old", {"0418101000", "Old"}}};
        if (c.aiStored) expectedAi["a"] = {"1", "A"};
        AlarmMap expectedAlarm;
        if (c.alarmStored) expectedAlarm["b"] = "2";
        EXPECT_EQ(device_.aiSignalMap_, expectedAi);
        EXPECT_EQ(device_.alarmSignalIdMap_, expectedAlarm);

        // Built in the order the driver writes: chosen name, alarm lines, heading, listing. An
        // empty section simply adds no line, and "a" precedes "old" because the listing follows
        // key order.
        std::string out = "parse ini/yaml filename:./ini/1234.ini\n";
        if (c.alarmStored) out += "alarmSignalIdMap_ b : 2\n";
        out += "AI 1234\n";
        if (c.aiStored) out += "first:a second:1 name:A\n";
        out += "first:old second:0418101000 name:Old\n";
        EXPECT_EQ(outcome.out, out);
        EXPECT_EQ(hostSettingsSteps(), stepsBefore + 1);
    }
}

}  // namespace
}  // namespace settings_test
