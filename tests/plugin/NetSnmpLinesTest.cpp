// net-snmp's own lines from the loaded plug-in's walks, in a host that has
// enabled no net-snmp logging and in one that has its own handler. Each host
// runs in a forked process: the route is set up once per process.
//
// A device whose address net-snmp cannot read makes net-snmp log
// "snmpbulkwalk: Unknown host (ADDR)" at every walk; the address holds a
// newline, as a configuration may.
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include "LoadedPlugin.h"
#include "SMDSocketDevice.h"

namespace {

constexpr int kWalks = 6;
const std::string kAddress = "127.0.0.1:bad\nport";

enum class HostLogging { None, OwnCallback };

struct LoggingCase {
    const char* name;
    HostLogging logging;
    int linesOnStderr;   // net-snmp's lines that reach standard error
    int linesToTheHost;  // net-snmp's lines the host's own handler gets
};

const LoggingCase kCases[] = {
    // A few a minute for the device, each one line whatever its text.
    {"NoLoggingOfTheHosts", HostLogging::None, 3, 0},
    // The host's handler is left as the host set it: every line, none on ours.
    {"TheHostsOwnHandler", HostLogging::OwnCallback, 0, kWalks},
};

int hostLines = 0;
int countLine(int, int, void*, void*) {
    ++hostLines;
    return SNMPERR_SUCCESS;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

using NetSnmpLinesTest = LoadedPluginTest;

TEST_F(NetSnmpLinesTest, ReachStandardErrorWholeAndFewUnlessTheHostLogsThemItself) {
    for (const LoggingCase& c : kCases) {
        SCOPED_TRACE(c.name);
        char pattern[] = "/tmp/lvc-netsnmp-lines-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        const std::string dir = pattern;
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int err = ::open((dir + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(err, STDERR_FILENO);
            ::close(err);
            if (c.logging == HostLogging::OwnCallback) {
                snmp_register_callback(SNMP_CALLBACK_LIBRARY, SNMP_CALLBACK_LOGGING, countLine,
                                       nullptr);
                netsnmp_register_loghandler(NETSNMP_LOGHANDLER_CALLBACK, LOG_DEBUG);
            }
            {
                DevicePtr device = makeDevice();
                device->dataId = 1;
                device->deviceAddress = kAddress;
                device->InitSetting(Json::Value(Json::objectValue));
                for (int i = 0; i < kWalks; ++i)
                    static_cast<SMDSocketDevice&>(*device).RefreshStatus();
            }
            std::ofstream(dir + "/host") << hostLines;
            ::_exit(0);
        }
        int status = -1;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        const std::string err = readText(dir + "/err");
        EXPECT_EQ(count(err, "snmpbulkwalk: Unknown host (127.0.0.1:bad\\x0aport)"),
                  c.linesOnStderr)
            << err;
        EXPECT_EQ(count(err, "\nport"), 0) << "a line split by the address's newline:\n" << err;
        EXPECT_EQ(readText(dir + "/host"), std::to_string(c.linesToTheHost));
        ASSERT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
    }
}

}  // namespace
