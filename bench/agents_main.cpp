// lvc_bench_agents: the test suite's loopback agents, kept running for a
// benchmark run in another process.
//
//   lvc_bench_agents [--data FILE] [--community C] [--snmpd N]
//
// Starts snmpd and snmpsim on free ports of 127.0.0.1, both serving FILE
// (default: the project's simulated cabinet), and N - 1 more snmpd (for
// devices spread over several agents), prints one JSON line
//   {"snmpd": {"address": ..., "port": ..., "pid": ...}, "snmpsim": {...},
//    "more_snmpd": [{...}, ...]}
// and keeps them until its standard input closes, then stops them by pid.
#include <csignal>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <json/writer.h>

#include "Agents.h"

namespace {

Json::Value describe(const lvc_test::AgentProcess& agent) {
    Json::Value out(Json::objectValue);
    out["address"] = agent.address();
    out["port"] = agent.port();
    out["pid"] = static_cast<Json::Int64>(agent.pid());
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    std::string data = lvc_test::cabinetDataFile();
    std::string community = "cabinet";
    int snmpdCount = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--data")
            data = argv[i + 1];
        else if (key == "--community")
            community = argv[i + 1];
        else if (key == "--snmpd")
            snmpdCount = std::stoi(argv[i + 1]);
        else {
            std::cerr << "usage: lvc_bench_agents [--data FILE] [--community C] [--snmpd N]\n";
            return 2;
        }
    }
    // Neither a closed pipe nor the terminal's Ctrl-C may end this process
    // before it has stopped the agents: the run that started it closes its
    // standard input when it ends, however it ends.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGINT, SIG_IGN);
    try {
        auto snmpd = lvc_test::startSnmpd(data, community);
        auto snmpsim = lvc_test::startSnmpsim(data, community);
        std::vector<std::unique_ptr<lvc_test::AgentProcess>> more;
        for (int i = 1; i < snmpdCount && i < 1000; ++i)
            more.push_back(lvc_test::startSnmpd(data, community));
        Json::Value ready(Json::objectValue);
        ready["snmpd"] = describe(*snmpd);
        ready["snmpsim"] = describe(*snmpsim);
        Json::Value& others = ready["more_snmpd"] = Json::Value(Json::arrayValue);
        for (const auto& agent : more) others.append(describe(*agent));
        Json::StreamWriterBuilder builder;
        builder["indentation"] = "";
        std::cout << Json::writeString(builder, ready) << std::endl;
        std::string ignored;
        while (std::getline(std::cin, ignored)) {}
    } catch (const std::exception& e) {
        std::cerr << "lvc_bench_agents: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}
