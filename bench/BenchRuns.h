// The measurements lvc_round_bench can make; each returns its results as JSON.
#pragma once

#include <string>

#include <json/value.h>

struct AgentTarget {
    std::string address;  // net-snmp peer name, e.g. 127.0.0.1:16100
    std::string community;
};

constexpr int kAsConfigured = -1;

struct RoundsOptions {
    std::string plugin;
    AgentTarget agent;
    int maxRepetitions = 0;  // 0: the request's default shape
    // b_mode_ for the rounds, with a full signal set for 1 and 5; kAsConfigured
    // leaves the device as its configuration made it.
    int mode = kAsConfigured;
    int warmup = 5;
    int rounds = 100;
    // Each timed round waits for a line on standard input and is followed by
    // kPacedRoundDone on standard output, so that another program can take
    // turns with it round by round. End of input ends the rounds early.
    bool paced = false;
    // Each timed round is paired with a bare walk of the same shape
    // (BareWalk.h), the two taking turns at going first.
    bool bareWalk = false;
};

constexpr const char* kPacedRoundDone = "lvc_round_bench: round done";

struct DevicesOptions {
    std::string plugin;
    AgentTarget agent;
    int maxRepetitions = 0;
    int devices = 50;
    double seconds = 60.0;
};

struct SingleGetOptions {
    AgentTarget agent;
    std::string oid;
    int count = 100;
};

// Rounds of one polled device, each timed around RefreshStatus.
Json::Value runRounds(const RoundsOptions& options);
// Threaded devices against one agent for a fixed time.
Json::Value runDevices(const DevicesOptions& options);
// One GET of one OID, in this process, repeated: the bare round trip.
Json::Value runSingleGet(const SingleGetOptions& options);
