// net-snmp's own lines from the loaded plug-in's walks, in a host that has
// enabled no net-snmp logging and in one that has its own handler. Each host
// runs in a forked process: the route is set up once per process.
//
// A device whose address net-snmp cannot read makes net-snmp log
// "snmpbulkwalk: Unknown host (ADDR)" at every walk; the address holds a
// newline, as a configuration may. An SNMPv3 device whose answers net-snmp
// cannot parse makes it log under the plug-in's process-wide lock; with
// standard error full and nobody reading it, a v2c device must still open
// its session and publish.
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include "Agents.h"
#include "FileText.h"
#include "LoadedPlugin.h"
#include "SMDSocketDevice.h"
#include "V3Agents.h"

namespace {

using lvc_test::fileText;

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
        const std::string err = fileText(dir + "/err");
        EXPECT_EQ(count(err, "snmpbulkwalk: Unknown host (127.0.0.1:bad\\x0aport)"),
                  c.linesOnStderr)
            << err;
        EXPECT_EQ(count(err, "\nport"), 0) << "a line split by the address's newline:\n" << err;
        EXPECT_EQ(fileText(dir + "/host"), std::to_string(c.linesToTheHost));
        ASSERT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
    }
}

// An SNMPv3 message whose header names security model 99: net-snmp stops
// parsing there and logs "unknown security model: 99".
const unsigned char kUnknownSecurityModel[] = {
    0x30, 0x17, 0x02, 0x01, 0x03,                                // version 3
    0x30, 0x0e, 0x02, 0x01, 0x01, 0x02, 0x03, 0x00, 0xff, 0xe3,  // msgID, msgMaxSize
    0x04, 0x01, 0x00, 0x02, 0x01, 0x63,                          // flags, model 99
    0x04, 0x00, 0x30, 0x00};
constexpr int kMalformedPerRequest = 20;

// Answers every datagram on `sock` with kMalformedPerRequest malformed
// messages until `stop`.
void answerMalformed(int sock, const std::atomic<bool>& stop) {
    char buffer[4096];
    while (!stop) {
        pollfd polled{sock, POLLIN, 0};
        if (::poll(&polled, 1, 50) <= 0) continue;
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        if (::recvfrom(sock, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from),
                       &fromLength) < 0)
            continue;
        for (int i = 0; i < kMalformedPerRequest; ++i)
            ::sendto(sock, kUnknownSecurityModel, sizeof kUnknownSecurityModel, 0,
                     reinterpret_cast<sockaddr*>(&from), fromLength);
    }
}

// A blocking pipe of one page, already full, that nobody reads.
bool fullPipe(int ends[2]) {
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    ::fcntl(ends[1], F_SETPIPE_SZ, 4096);
    const int flags = ::fcntl(ends[1], F_GETFL);
    ::fcntl(ends[1], F_SETFL, flags | O_NONBLOCK);
    const char fill[512] = {};
    while (::write(ends[1], fill, sizeof fill) > 0) {}
    return errno == EAGAIN && ::fcntl(ends[1], F_SETFL, flags) == 0;
}

TEST_F(NetSnmpLinesTest, AreNeverWrittenUnderTheLockThatAnotherDeviceNeeds) {
    const std::unique_ptr<lvc_test::AgentProcess> live = lvc_test::startScriptedAgent();
    ASSERT_NE(live, nullptr);
    int err[2];
    ASSERT_TRUE(fullPipe(err));
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(err[1], STDERR_FILENO);
        const int sock = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof at;
        if (::bind(sock, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
            ::getsockname(sock, reinterpret_cast<sockaddr*>(&at), &length) != 0)
            ::_exit(10);
        std::atomic<bool> stop{false};
        std::thread responder(answerMalformed, sock, std::cref(stop));

        Json::Value v3(Json::objectValue);
        v3["appSetting"] = lvc_test::v3AppSetting({"md5", "MD5", ""});
        v3["appSetting"]["snmp_timeout_ms"] = 500;
        v3["appSetting"]["snmp_retries"] = 2;
        DevicePtr garbled = makeDevice();
        garbled->dataId = 1;
        garbled->deviceAddress = "127.0.0.1:" + std::to_string(ntohs(at.sin_port));
        garbled->InitSetting(v3);
        std::thread garbledWalks([&] {
            for (int i = 0; i < 3; ++i) static_cast<SMDSocketDevice&>(*garbled).RefreshStatus();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));

        DevicePtr healthy = makeDevice();
        healthy->dataId = 2;
        healthy->deviceAddress = live->address();
        healthy->InitSetting(Json::Value(Json::objectValue));
        int published = 0;
        {
            DeviceCallLog calls(*healthy);
            static_cast<SMDSocketDevice&>(*healthy).RefreshStatus();
            published = static_cast<int>(calls.named("SendSP").size());
        }
        garbledWalks.join();
        stop = true;
        responder.join();
        ::_exit(published == 1 ? 0 : 11);
    }
    ::close(err[1]);
    // Bounded: the three garbled walks take about 5 s; a lock held for good, for ever.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    pid_t done = 0;
    while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (done != pid) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        ADD_FAILURE() << "the host did not end within 60 s";
    }
    ::close(err[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

}  // namespace
