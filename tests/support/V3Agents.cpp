#include "V3Agents.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

#include <sys/stat.h>

namespace lvc_test {

const std::vector<V3User> kV3Users = {
    {"plain", "", ""},
    {"md5", "MD5", ""},
    {"sha", "SHA", ""},
    {"sha224", "SHA-224", ""},
    {"sha256", "SHA-256", ""},
    {"sha384", "SHA-384", ""},
    {"sha512", "SHA-512", ""},
    {"shaaes", "SHA", "AES"},
    {"shades", "SHA", "DES"},
    {"sha256aes", "SHA-256", "AES"},
    {"sha512aes256", "SHA-512", "AES-256"},
};

std::string V3User::level() const {
    // The digest is tested first, so a cipher without a digest still counts as noAuthNoPriv.
    if (auth.empty()) return "noAuthNoPriv";
    return priv.empty() ? "authNoPriv" : "authPriv";
}

Json::Value v3AppSetting(const V3User& user) {
    Json::Value app(Json::objectValue);
    app["snmp_version"] = "3";
    app["snmp_security_name"] = user.name;
    app["snmp_security_level"] = user.level();
    // Keys are added only for protocols the user has, so "plain" gets neither protocol nor
    // passphrase keys.
    if (!user.auth.empty()) {
        app["snmp_auth_protocol"] = user.auth;
        app["snmp_auth_passphrase"] = kAuthPassphrase;
    }
    if (!user.priv.empty()) {
        app["snmp_priv_protocol"] = user.priv;
        app["snmp_priv_passphrase"] = kPrivPassphrase;
    }
    return app;
}

std::unique_ptr<AgentProcess> startSnmpdV3(const std::string& snmprecFile,
                                           const std::vector<V3User>& users) {
    std::vector<std::string> lines;
    for (const V3User& u : users) {
        // For "sha256aes" this grows to createUser sha256aes SHA-256, the quoted digest
        // passphrase, then AES and the quoted cipher passphrase.
        std::string create = "createUser " + u.name;
        if (!u.auth.empty()) create += " " + u.auth + " \"" + kAuthPassphrase + "\"";
        if (!u.priv.empty()) create += " " + u.priv + " \"" + kPrivPassphrase + "\"";
        lines.push_back(create);
        // These are snmpd's own words for the levels of level(), chosen by the same tests in the
        // same order; the two must change together. The .1 lets the user read everything below
        // that OID.
        const std::string level = u.auth.empty() ? "noauth" : u.priv.empty() ? "auth" : "priv";
        lines.push_back("rouser " + u.name + " " + level + " .1");
    }
    return startSnmpd(snmprecFile, "Harbor57", lines);
}

namespace {

// snmpsim's names: "SHA-256" is "SHA256", "AES" is AES-128.
std::string snmpsimName(const std::string& protocol) {
    std::string name;
    for (char c : protocol)
        if (c != '-') name += c;
    return name;
}

}  // namespace

std::unique_ptr<AgentProcess> startSnmpsimV3(const std::string& snmprecFile, const V3User& user) {
    std::vector<std::string> options = {"--v3-user=" + user.name};
    if (!user.auth.empty()) {
        options.push_back(std::string("--v3-auth-key=") + kAuthPassphrase);
        options.push_back("--v3-auth-proto=" + snmpsimName(user.auth));
    }
    if (!user.priv.empty()) {
        options.push_back(std::string("--v3-priv-key=") + kPrivPassphrase);
        options.push_back("--v3-priv-proto=" + snmpsimName(user.priv));
    }
    return startSnmpsim(snmprecFile, "cabinet", options);
}

std::unique_ptr<AgentProcess> startV3Impostor(const std::string& mode) {
    const std::string dir = makeWorkDir();
    return startAgent(
        "v3 impostor", dir,
        [=](int port) {
            return std::vector<std::string>{
                // The script's path is one literal joined to the source directory.
                // NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
                "python3", LVC_SOURCE_DIR "/tests/agents/v3_impostor.py",
                "--port",  std::to_string(port),
                "--mode",  mode};
        },
        {}, "Harbor57");
}

namespace {

// The digest's name in Python's hashlib.
std::string hashlibName(const std::string& auth) {
    if (auth == "MD5") return "md5";
    if (auth == "SHA") return "sha1";
    std::string name = "sha";
    for (char c : auth.substr(4)) name += c;  // "SHA-256" -> "sha256"
    return name;
}

// Replaced whole, so that the relay never reads half of it.
void writeWhole(const std::string& path, const std::string& text, mode_t mode) {
    const std::string partial = path + ".new";
    {
        std::ofstream out(partial);
        out << text << '\n';
        if (!out) throw std::runtime_error("cannot write " + partial);
    }
    chmod(partial.c_str(), mode);
    if (std::rename(partial.c_str(), path.c_str()) != 0)
        throw std::runtime_error("cannot replace " + path);
}

}  // namespace

void setRelayClock(const AgentProcess& relay, long seconds) {
    writeWhole(relay.workDir() + "/clock", std::to_string(seconds), 0644);
}

std::unique_ptr<AgentProcess> startV3Relay(const AgentProcess& agent,
                                           const V3RelayOptions& options) {
    const std::string dir = makeWorkDir();
    const int agentPort = agent.port();
    const int thenPort = options.thenAgent != nullptr ? options.thenAgent->port() : 0;
    std::string digest;
    if (options.clockUser != nullptr) {
        digest = hashlibName(options.clockUser->auth);
        writeWhole(dir + "/auth.pass", kAuthPassphrase, 0600);
        writeWhole(dir + "/clock", "0", 0644);
    }
    return startAgent(
        "v3 relay", dir,
        [=](int port) {
            std::vector<std::string> command = {
                // NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
                "python3",      LVC_SOURCE_DIR "/tests/agents/v3_relay.py",
                "--port",       std::to_string(port),
                "--agent-port", std::to_string(agentPort)};
            if (options.log) command.insert(command.end(), {"--log", dir + "/relay.log"});
            if (options.injectReport) command.emplace_back("--inject-report");
            if (options.dropRequest != 0)
                command.insert(command.end(),
                               {"--drop-request", std::to_string(options.dropRequest)});
            if (thenPort != 0)
                command.insert(command.end(), {"--then-agent-port", std::to_string(thenPort)});
            if (options.thenForgeReport) command.emplace_back("--then-forge-report");
            if (!digest.empty())
                command.insert(command.end(),
                               {"--clock-file", dir + "/clock", "--auth-passphrase-file",
                                dir + "/auth.pass", "--auth-digest", digest});
            return command;
        },
        {}, "Harbor57");
}

std::vector<std::string> relayLog(const AgentProcess& relay) {
    std::ifstream in(relay.workDir() + "/relay.log");
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::string engineIdOf(const AgentProcess& agent) {
    std::ifstream in(agent.workDir() + "/persist/snmpd.conf");
    std::string word;
    while (in >> word) {
        if (word == "oldEngineID") {
            std::string id;
            in >> id;
            // "0x80001f" becomes "80001f", leaving bare hex digits; an id without the prefix is
            // returned as read.
            if (id.size() > 2 && id[0] == '0' && id[1] == 'x') id.erase(0, 2);
            return id;
        }
    }
    throw std::runtime_error("no engine id in " + agent.workDir() + "/persist/snmpd.conf");
}

}  // namespace lvc_test
