// The measurements lvc_round_bench can make; each returns its results as JSON.
#pragma once

#include <string>
#include <vector>

#include <json/value.h>

struct AgentTarget {
    std::string address;  // net-snmp peer name, e.g. 127.0.0.1:16100
    std::string community;
};

constexpr int kAsConfigured = -1;

// What a timed round of `rounds` is: the driver's, or one of the bare walks
// of BareWalk.h (for instruction counts of the bare walk itself).
enum class Walker { driver, bareOpen, bareKept };

struct RoundsOptions {
    std::string plugin;
    AgentTarget agent;
    int maxRepetitions = 0;  // 0: the request's default shape
    // A JSON object whose keys replace those of the device's "appSetting"
    // (an SNMPv3 user and its passphrases, say); empty: none.
    std::string appSettingFile;
    // b_mode_ for the rounds, with a full signal set for 1 and 5; kAsConfigured
    // leaves the device as its configuration made it.
    int mode = kAsConfigured;
    int warmup = 5;
    int rounds = 100;
    // Each timed round waits for a line on standard input and is followed by
    // kPacedRoundDone on standard output, so that another program can take
    // turns with it round by round. End of input ends the rounds early.
    bool paced = false;
    // Each timed round is paired with two bare walks of the same shape
    // (BareWalk.h): one that opens and closes its session, one that keeps
    // it. The three take turns at going first.
    bool bareWalk = false;
    // With bareWalk: the bare walks are SNMPv3 as the user in this file
    // (bareV3UserFrom, BareWalk.h), beside a device that appSettingFile
    // makes SNMPv3; empty: v2c.
    std::string bareUserFile;
    // With bareWalk: each turn also holds a v2c device's round and the two
    // v2c bare walks, on the same agent in the same shape, so that the
    // SNMPv3 walks are paired with v2c ones as well as with each other.
    bool v2cBeside = false;
    Walker walker = Walker::driver;
    // Above 0: the timed rounds take turns with and without this many extra
    // descriptors open in the process (ExtraDescriptors.h), which shows what
    // the process's other descriptors cost a round.
    int extraDescriptors = 0;
};

constexpr const char* kPacedRoundDone = "lvc_round_bench: round done";

struct DevicesOptions {
    std::string plugin;
    // Device i walks agents[i % agents.size()].
    std::vector<AgentTarget> agents;
    int maxRepetitions = 0;
    // As RoundsOptions' appSettingFile, for every device (SNMPv3 devices, say).
    std::string appSettingFile;
    int devices = 50;
    double seconds = 60.0;
    // Descriptors the process opens before its devices, as a host holds
    // its own sockets and files: every device session numbers above them.
    int extraDescriptors = 0;
};

struct WalksOptions {
    AgentTarget agent;
    int maxRepetitions = 0;
    int walks = 2000;
    bool keepSession = false;
};

struct SingleGetOptions {
    AgentTarget agent;
    std::string oid;
    int count = 100;
};

// Rounds of one polled device, each timed around RefreshStatus.
Json::Value runRounds(const RoundsOptions& options);
// Threaded devices spread over agents for a fixed time, then destroyed.
Json::Value runDevices(const DevicesOptions& options);
// Bare walks one after the other: a whole process that does a walk's work
// alone, to set beside smdhost's whole process.
Json::Value runWalks(const WalksOptions& options);
// One GET of one OID, in this process, repeated: the bare round trip.
Json::Value runSingleGet(const SingleGetOptions& options);
