// lvc_bench_agents: the test suite's loopback agents, kept running for a
// benchmark run in another process.
//
//   lvc_bench_agents [--data FILE] [--community C] [--snmpd N] [--v3-users FILE]
//
// Starts snmpd and snmpsim on free ports of 127.0.0.1, both serving FILE
// (default: the project's simulated cabinet), and N - 1 more snmpd (for
// devices spread over several agents); every snmpd also serves the SNMPv3
// users of the JSON list in --v3-users (objects with the "appSetting" keys
// "snmp_security_name", "snmp_auth_protocol", "snmp_priv_protocol" and the
// two passphrases) at their level, and its line gives its engine id. Prints
// one JSON line
//   {"snmpd": {"address": ..., "port": ..., "pid": ...}, "snmpsim": {...},
//    "more_snmpd": [{...}, ...]}
// and keeps them until its standard input closes, then stops them by pid.
#include <csignal>
#include <exception>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <json/reader.h>
#include <json/writer.h>

#include "Agents.h"
#include "V3Agents.h"

namespace {

// `withEngine`: the agent's SNMPv3 engine id too, in hex digits.
Json::Value describe(const lvc_test::AgentProcess& agent, bool withEngine = false) {
    Json::Value out(Json::objectValue);
    out["address"] = agent.address();
    out["port"] = agent.port();
    out["pid"] = static_cast<Json::Int64>(agent.pid());
    if (withEngine) out["engine_id"] = lvc_test::engineIdOf(agent);
    return out;
}

// snmpd's configuration lines for the users in `file`.
std::vector<std::string> v3UserLines(const std::string& file) {
    std::ifstream in(file);
    Json::Value users;
    Json::CharReaderBuilder reader;
    std::string errors;
    if (!Json::parseFromStream(reader, in, &users, &errors) || !users.isArray())
        throw std::runtime_error("--v3-users " + file + " is not a JSON list");
    std::vector<std::string> lines;
    for (const Json::Value& u : users) {
        const std::string name = u["snmp_security_name"].asString();
        const std::string priv = u.get("snmp_priv_protocol", "").asString();
        lines.push_back("createUser " + name + " " + u["snmp_auth_protocol"].asString() + " \"" +
                        u["snmp_auth_passphrase"].asString() + "\"" +
                        (priv.empty()
                             ? std::string()
                             : " " + priv + " \"" + u["snmp_priv_passphrase"].asString() + "\""));
        lines.push_back("rouser " + name + (priv.empty() ? " auth" : " priv") + " .1");
    }
    return lines;
}

}  // namespace

int main(int argc, char** argv) {
    std::string data = lvc_test::cabinetDataFile();
    std::string community = "cabinet";
    int snmpdCount = 1;
    std::string v3Users;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--data")
            data = argv[i + 1];
        else if (key == "--community")
            community = argv[i + 1];
        else if (key == "--snmpd")
            snmpdCount = std::stoi(argv[i + 1]);
        else if (key == "--v3-users")
            v3Users = argv[i + 1];
        else {
            std::cerr << "usage: lvc_bench_agents [--data FILE] [--community C] [--snmpd N] "
                         "[--v3-users FILE]\n";
            return 2;
        }
    }
    // Neither a closed pipe nor the terminal's Ctrl-C may end this process
    // before it has stopped the agents: the run that started it closes its
    // standard input when it ends, however it ends.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGINT, SIG_IGN);
    try {
        const std::vector<std::string> users =
            v3Users.empty() ? std::vector<std::string>() : v3UserLines(v3Users);
        auto snmpd = lvc_test::startSnmpd(data, community, users);
        auto snmpsim = lvc_test::startSnmpsim(data, community);
        std::vector<std::unique_ptr<lvc_test::AgentProcess>> more;
        for (int i = 1; i < snmpdCount && i < 1000; ++i)
            more.push_back(lvc_test::startSnmpd(data, community, users));
        Json::Value ready(Json::objectValue);
        ready["snmpd"] = describe(*snmpd, !users.empty());
        ready["snmpsim"] = describe(*snmpsim);
        Json::Value& others = ready["more_snmpd"] = Json::Value(Json::arrayValue);
        for (const auto& agent : more) others.append(describe(*agent, !users.empty()));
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
