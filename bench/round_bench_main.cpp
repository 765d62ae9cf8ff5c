// lvc_round_bench: rounds of the loaded plug-in against an SNMP agent, timed.
//
//   lvc_round_bench rounds  --address A --community C [--max-repetitions N] [--mode M]
//                           [--warmup N] [--rounds N] [--paced 1] [--bare-walk 1]
//                           [--bare-user FILE] [--v2c-beside 1]
//                           [--walker driver|bare|bare-kept] [--extra-descriptors N]
//                           [--app-setting FILE] [--plugin PATH] [--out FILE]
//   lvc_round_bench devices --address A[,A...] --community C [--max-repetitions N]
//                           [--devices N] [--seconds S] [--extra-descriptors N] [--app-setting
//                           FILE]
//                           [--plugin PATH] [--out FILE]
//   lvc_round_bench walks   --address A --community C [--max-repetitions N] [--walks N]
//                           [--keep-session 1] [--out FILE]
//   lvc_round_bench get     --address A --community C --oid OID [--count N] [--out FILE]
//
// Results are one JSON object, written to --out (default: standard error),
// because each round writes its own line to standard output.
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <json/writer.h>

#include "BenchRuns.h"

namespace {

using Options = std::map<std::string, std::string>;

Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 2; i < argc; ++i) {
        const std::string key = argv[i];
        if (key.rfind("--", 0) != 0 || i + 1 >= argc)
            throw std::runtime_error("expected --name value, got " + key);
        options[key.substr(2)] = argv[++i];
    }
    return options;
}

std::string text(const Options& o, const std::string& key, const std::string& fallback) {
    auto it = o.find(key);
    if (it != o.end()) return it->second;
    if (fallback.empty()) throw std::runtime_error("--" + key + " is required");
    return fallback;
}

int integer(const Options& o, const std::string& key, int fallback) {
    auto it = o.find(key);
    return it == o.end() ? fallback : std::stoi(it->second);
}

AgentTarget agentOf(const Options& o) { return {text(o, "address", ""), text(o, "community", "")}; }

// "A,B,C": one agent for each address, all with the one community.
std::vector<AgentTarget> agentsOf(const Options& o) {
    const std::string list = text(o, "address", "");
    const std::string community = text(o, "community", "");
    std::vector<AgentTarget> agents;
    std::size_t from = 0;
    while (from <= list.size()) {
        const std::size_t comma = std::min(list.find(',', from), list.size());
        if (comma > from) agents.push_back({list.substr(from, comma - from), community});
        from = comma + 1;
    }
    return agents;
}

Walker walkerOf(const Options& o) {
    const std::string name = text(o, "walker", "driver");
    if (name == "driver") return Walker::driver;
    if (name == "bare") return Walker::bareOpen;
    if (name == "bare-kept") return Walker::bareKept;
    throw std::runtime_error("--walker is driver, bare or bare-kept, not " + name);
}

void write(const Json::Value& result, const Options& o) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    const std::string out = Json::writeString(builder, result) + "\n";
    auto it = o.find("out");
    if (it == o.end()) {
        std::cerr << out;
        return;
    }
    std::ofstream file(it->second);
    file << out;
    if (!file) throw std::runtime_error("cannot write " + it->second);
}

int usage() {
    std::cerr
        << "usage: lvc_round_bench rounds|devices|walks|get --address A --community C [options]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string command = argv[1];
    try {
        const Options o = parseOptions(argc, argv);
        if (command == "rounds") {
            RoundsOptions r;
            r.plugin = text(o, "plugin", LVC_PLUGIN_PATH);
            r.agent = agentOf(o);
            r.maxRepetitions = integer(o, "max-repetitions", 0);
            if (o.count("app-setting") != 0) r.appSettingFile = o.at("app-setting");
            r.mode = integer(o, "mode", kAsConfigured);
            r.warmup = integer(o, "warmup", 5);
            r.rounds = integer(o, "rounds", 100);
            r.paced = integer(o, "paced", 0) != 0;
            r.bareWalk = integer(o, "bare-walk", 0) != 0;
            if (o.count("bare-user") != 0) r.bareUserFile = o.at("bare-user");
            r.v2cBeside = integer(o, "v2c-beside", 0) != 0;
            r.walker = walkerOf(o);
            r.extraDescriptors = integer(o, "extra-descriptors", 0);
            write(runRounds(r), o);
        } else if (command == "devices") {
            DevicesOptions d;
            d.plugin = text(o, "plugin", LVC_PLUGIN_PATH);
            d.agents = agentsOf(o);
            d.maxRepetitions = integer(o, "max-repetitions", 0);
            if (o.count("app-setting") != 0) d.appSettingFile = o.at("app-setting");
            d.devices = integer(o, "devices", 50);
            d.seconds = std::stod(text(o, "seconds", "60"));
            d.extraDescriptors = integer(o, "extra-descriptors", 0);
            write(runDevices(d), o);
        } else if (command == "walks") {
            WalksOptions w;
            w.agent = agentOf(o);
            w.maxRepetitions = integer(o, "max-repetitions", 0);
            w.walks = integer(o, "walks", 2000);
            w.keepSession = integer(o, "keep-session", 0) != 0;
            write(runWalks(w), o);
        } else if (command == "get") {
            SingleGetOptions g;
            g.agent = agentOf(o);
            g.oid = text(o, "oid", "");
            g.count = integer(o, "count", 100);
            write(runSingleGet(g), o);
        } else {
            return usage();
        }
    } catch (const std::exception& e) {
        std::cerr << "lvc_round_bench: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}
