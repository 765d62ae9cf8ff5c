// SNMP agents for tests, each its own process on 127.0.0.1 at a free UDP port.
//
//   auto agent = lvc_test::startSnmpsim(lvc_test::cabinetDataFile());
//   device->deviceAddress = agent->address();   // "127.0.0.1:PORT"
//
// Every start function returns only once the agent answers an SNMP GET, and
// throws std::runtime_error (with the agent's own output) when it cannot get
// one to answer. The agent is stopped by its pid when the object is
// destroyed, so a failing test stops it too; it also gets SIGTERM when the
// thread that started it ends, so start agents on the test's own thread. Agents, and the test
// process that links this file, run with MIBS empty so that no MIB files are read.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

#include <json/value.h>

namespace lvc_test {

class AgentProcess {
public:
    AgentProcess(pid_t pid, int port, std::string workDir, std::string outputFile);
    AgentProcess(const AgentProcess&) = delete;
    AgentProcess& operator=(const AgentProcess&) = delete;
    // Stops the agent (SIGTERM, then SIGKILL after a bounded wait) and removes its files.
    ~AgentProcess();

    pid_t pid() const { return pid_; }
    int port() const { return port_; }
    // "127.0.0.1:PORT", the form a device's deviceAddress takes.
    std::string address() const;
    // What the agent wrote to its standard output and error so far.
    std::string output() const;
    // A private directory that lives as long as the agent.
    const std::string& workDir() const { return workDir_; }
    // Requests the scripted agent received, one JSON object each (see
    // tests/agents/scripted_agent.py); empty for other agents.
    std::vector<Json::Value> requests() const;
    // The same without GET requests (the start functions' probes use GET).
    std::vector<Json::Value> walkRequests() const;

    // Stops the agent now; later calls and the destructor do nothing more.
    void stop();
    // Stops the agent and takes `pid`, the same agent started again on its port.
    void adopt(pid_t pid);

private:
    pid_t pid_;
    int port_;
    std::string workDir_;
    std::string outputFile_;
};

// The project's simulated cabinet: all 79 variables and a few more.
std::string cabinetDataFile();

// Debian's snmpsim serving one snmprec file; its community is `community`
// (and, for SNMPv3, its context name). Ends its walks with endOfMibView.
// `optionsFile`: options snmpsim reads from a file its owner alone may read
// (--args-from-file), one a line, so that no passphrase is on its command line.
std::unique_ptr<AgentProcess> startSnmpsim(const std::string& snmprecFile,
                                           const std::string& community = "cabinet",
                                           const std::vector<std::string>& optionsFile = {});

// net-snmp's snmpd with a configuration of its own: every line of the
// snmprec file becomes an "override" line, and `community` may read every
// OID the agent has, so a walk of the cabinet's subtree ends by leaving it.
// Types: INTEGER, OCTET STRING, NULL, OBJECT IDENTIFIER, Counter32, Gauge32.
// `extraConfig` lines follow the community's in snmpd.conf.
std::unique_ptr<AgentProcess> startSnmpd(const std::string& snmprecFile,
                                         const std::string& community = "Harbor57",
                                         const std::vector<std::string>& extraConfig = {});

// Stops an agent that startSnmpd started and starts snmpd again on the same
// port, configuration and persistent folder, which it reads (so with the same
// engine id and one more boot); returns once it answers. With `boots` above 0
// the agent comes back with that many boots instead, as one that lost its
// count does.
void restartSnmpd(AgentProcess& agent, const std::string& community = "Harbor57", long boots = 0);
// The same, with its persistent file removed first: another engine id at the
// same address, as a replaced agent has.
void restartSnmpdAsNewEngine(AgentProcess& agent);

struct ScriptedAgentOptions {
    std::string dataFile = cabinetDataFile();
    std::string community = "Harbor57";
    // none, error-status:S, silent, empty, no-advance, exception-repeat,
    // long-name, garbage, endless, too-big:S[:C:S2], too-big-else:S:FAULT, slow:MS
    // (see tests/agents/scripted_agent.py)
    std::string fault = "none";
    // GETBULK/GETNEXT requests answered normally before the fault starts.
    int after = 0;
    int maxVarbinds = 1000;
};

// Our own fault-injecting agent (tests/agents/scripted_agent.py).
std::unique_ptr<AgentProcess> startScriptedAgent(const ScriptedAgentOptions& options = {});
// The same on the simulated cabinet, with `fault` from the `after`-th request on.
std::unique_ptr<AgentProcess> startFaultyAgent(const std::string& fault, int after);

// A new private directory under /tmp for an agent's files.
std::string makeWorkDir();

// Builds an agent's command line for a port.
using CommandFor = std::function<std::vector<std::string>(int port)>;

// Starts `command` as an agent process (with `extraEnv` added to its
// environment) and returns once it answers a v2c GET with `community`; on a
// free port, tried a few times, or on `fixedPort` once. Its output goes to
// workDir/output.log; the process object removes workDir.
std::unique_ptr<AgentProcess> startAgent(const std::string& what, const std::string& workDir,
                                         const CommandFor& command,
                                         const std::vector<std::string>& extraEnv,
                                         const std::string& community, int fixedPort = 0);

// A UDP port on 127.0.0.1 that was free a moment ago.
int freeUdpPort();

// True when an SNMP v2c GET to `address` gets any answer within `timeoutMs`.
bool agentAnswers(const std::string& address, const std::string& community, int timeoutMs);

}  // namespace lvc_test
