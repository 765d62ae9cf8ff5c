// The plug-in is a guest in a host's process, and a host may do there what
// hosts do: set a global C++ locale (digit grouping, a decimal comma), route
// std::cout and std::cerr into files of its own, turn off their
// synchronisation with stdio, run net-snmp alarms without signals, hold
// thousands of descriptors. Each row runs the same devices through the loaded
// plug-in in a forked process of its own, and must give byte for byte the
// lines of a plain host (apart from the walks' times) in the same streams,
// the same host calls, and no busy wait.
//
// Standard output and standard error of a row are datagram sockets, so that
// every write(2) arrives as one datagram: a line that went out in pieces, or
// two lines in one write, shows. The host that uses net-snmp itself has a
// session-init callback of its own that takes a while; after the row's
// devices it runs eight threaded ones, v2c and SNMPv3, against one snmpd,
// which must all publish and add no line to standard error. The row of
// non-blocking pipes with a slow reader, and the row of blocking pipes that
// nobody reads until the host has ended, may lose lines; those they have
// must be the plain host's, whole, once each and in their order, besides
// the lines that say how many were left out. The host nobody reads must end
// all the same.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <locale>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <poll.h>

#include <json/reader.h>
#include <json/writer.h>
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include "Agents.h"
#include "FileText.h"
#include "JsonText.h"
#include "LoadedPlugin.h"
#include "V3Agents.h"

namespace {

using lvc_test::fileText;

enum class Behaviour {
    Plain,
    DigitGrouping,
    DecimalComma,
    NamedLocale,
    RoutedStreams,
    UnsyncedStreams,
    AlarmsWithoutSignals,
    ManyDescriptors,
    NonBlockingSlowPipes,
    BlockingPipesNobodyReads,
    SlowSessionInitCallback,
};

struct Row {
    const char* name;
    Behaviour behaviour;
};

const Row kRows[] = {
    {"Plain", Behaviour::Plain},
    {"GlobalLocaleWithDigitGrouping", Behaviour::DigitGrouping},
    {"GlobalLocaleWithDecimalComma", Behaviour::DecimalComma},
    {"NamedGlobalLocale", Behaviour::NamedLocale},
    {"StreamsRoutedToFiles", Behaviour::RoutedStreams},
    {"StreamsNotSyncedWithStdio", Behaviour::UnsyncedStreams},
    {"NetSnmpAlarmDueWithoutSignals", Behaviour::AlarmsWithoutSignals},
    {"ThousandsOfOpenDescriptors", Behaviour::ManyDescriptors},
    {"NonBlockingPipesWithASlowReader", Behaviour::NonBlockingSlowPipes},
    {"BlockingPipesNobodyReads", Behaviour::BlockingPipesNobodyReads},
    {"NetSnmpSessionInitCallbackOfItsOwn", Behaviour::SlowSessionInitCallback},
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// "1,234,567.5", as a host with English texts may set it.
class DigitGroupingPunct : public std::numpunct<char> {
protected:
    char do_thousands_sep() const override { return ','; }
    std::string do_grouping() const override { return "\3"; }
};

// "1.234.567,5", as many European hosts have it.
class DecimalCommaPunct : public std::numpunct<char> {
protected:
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

// A named locale with a decimal comma (a named global locale sets the C
// library's locale too: strtod, printf): de_DE.UTF-8 as the system has it, or
// else made with localedef in `scratch`, which LOCPATH then names.
struct NamedLocale {
    std::string name;
    std::string path;  // for LOCPATH; empty for an installed one
};

// Tried in a process of its own: the C library keeps what it loaded of a
// locale for the rest of the process, which the leak checker would report.
bool loads(const std::string& name, const std::string& path = "") {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!path.empty()) ::setenv("LOCPATH", path.c_str(), 1);
        try {
            std::locale probe(name);
            ::_exit(0);
        } catch (const std::exception&) {
            ::_exit(1);
        }
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

std::optional<NamedLocale> namedLocale(const std::string& scratch) {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"})
        if (loads(name)) return NamedLocale{name, ""};
    const std::string made =
        "localedef -i de_DE -f UTF-8 '" + scratch + "/de_DE.UTF-8' >/dev/null 2>&1";
    if (std::system(made.c_str()) != 0) return std::nullopt;
    if (!loads("de_DE.UTF-8", scratch)) return std::nullopt;
    return NamedLocale{"de_DE.UTF-8", scratch};
}

constexpr int kExtraDescriptors = 5000;
// A line longer than a pipe takes in one piece (PIPE_BUF, 4096 bytes): the
// address of a device whose "appSetting" is no object, which its line names.
const std::string kLongAddress(6000, 'x');
// The slow reader: a pipe of one page, read kSlowReadBytes a pass.
constexpr int kSlowPipeBytes = 4096;
constexpr std::size_t kSlowReadBytes = 1024;
constexpr auto kSlowReadPause = std::chrono::milliseconds(50);
constexpr int kSilentTimeoutMs = 1000;
// A wait of kSilentTimeoutMs that loops instead of sleeping uses about as much CPU.
constexpr long kSilentWaitCpuLimitUs = 250L * 1000;
constexpr long kCpuSlackUs = 250L * 1000;

// The host's own session-init callback: longer than net-snmp's callback
// lock waits (100 ms) for another thread's callbacks.
constexpr auto kSessionInitTakes = std::chrono::milliseconds(150);
constexpr int kThreadedDevices = 8;  // half v2c, half SNMPv3
// Bounded: each device's first walk, one after another's session open.
constexpr auto kThreadedPublishWait = std::chrono::seconds(120);

struct Addresses {
    std::string cabinet, endless, silent, snmpd;
};

// What one host run showed.
struct HostRun {
    std::vector<std::string> outWrites, errWrites;  // each write(2) to descriptor 1 and 2
    std::string routedOut, routedErr;               // what the routed streams received
    std::vector<std::string> calls;                 // host calls, one JSON text each
    long silentWaitCpuUs = -1;
    long totalCpuUs = -1;
    int alarmRuns = -1;
    int publishing = -1;  // threaded devices that published
    int exitStatus = -1;
    std::string failure;  // the host's own failure, if it had one
};

std::string callText(const standin::HostCall& call) {
    Json::Value args = call.args;
    // The record's last seven bytes are the round's time.
    if (args.isMember("data") && args["data"].isString()) {
        std::string hex = args["data"].asString();
        if (hex.size() == std::size_t{591} * 2) hex.replace(hex.size() - 14, 14, "<time>");
        args["data"] = hex;
    }
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return call.call + " " + Json::writeString(builder, args);
}

int alarmRuns = 0;
void countAlarm(unsigned int, void*) { ++alarmRuns; }

int slowSessionInit(int, int, void*, void*) {
    std::this_thread::sleep_for(kSessionInitTakes);
    return SNMPERR_SUCCESS;
}

// Eight threaded devices of the plug-in in this process at once, each
// walking `snmpd`: how many of them published a record within the wait.
// Their standard output goes to `outFile`; standard error stays the row's.
int publishingThreadedDevices(const ProviderList& providers, const std::string& snmpd,
                              const std::string& outFile) {
    std::fflush(stdout);
    const int savedOut = ::dup(STDOUT_FILENO);
    const int file = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(file, STDOUT_FILENO);
    ::close(file);

    std::mutex published;
    std::condition_variable publishedMore;
    std::map<const SMDVDevice*, int> sends;
    standin::setHostObserver([&](const SMDVDevice& device, const standin::HostCallView& call) {
        if (!call.is("SendSP")) return;
        std::lock_guard<std::mutex> lock(published);
        ++sends[&device];
        publishedMore.notify_all();
    });
    const std::vector<lvc_test::V3User> users = {{"sha256aes", "SHA-256", "AES"},
                                                 {"shades", "SHA", "DES"},
                                                 {"md5", "MD5", ""},
                                                 {"plain", "", ""}};
    std::vector<DevicePtr> devices;
    for (int i = 0; i < kThreadedDevices; ++i) {
        Json::Value config(Json::objectValue);
        config["appSetting"] = i % 2 == 0 ? Json::Value(Json::objectValue)
                                          : lvc_test::v3AppSetting(users[std::size_t(i / 2)]);
        config["appSetting"]["use_thread"] = 1;
        DevicePtr device(providers.at(0)->create());
        device->dataId = 100 + i;
        static_cast<SMDSocketDevice&>(*device).deviceAddress = snmpd;
        devices.push_back(std::move(device));
        devices.back()->InitSetting(config);
    }
    int publishing = 0;
    {
        std::unique_lock<std::mutex> lock(published);
        publishedMore.wait_for(lock, kThreadedPublishWait,
                               [&] { return sends.size() == std::size_t{kThreadedDevices}; });
        publishing = static_cast<int>(sends.size());
    }
    devices.clear();
    standin::setHostObserver({});

    std::fflush(stdout);
    ::dup2(savedOut, STDOUT_FILENO);
    ::close(savedOut);
    return publishing;
}

long cpuMicros(const rusage& u) {
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000000L + u.ru_utime.tv_usec +
           u.ru_stime.tv_usec;
}

long selfCpuMicros() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return cpuMicros(u);
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The host, in the forked process: descriptors 1 and 2 are already the
// sockets. Returns the process's exit status; writes what the parent reads
// into `dir`.
int hostProcess(const Row& row, const Addresses& at, const std::string& dir,
                const standin::LoadedPlugin& plugin, const NamedLocale& named) {
    // Read before the host changes anything: jsoncpp reads its numbers with
    // the global locale, and "200.5" is no number to a decimal comma.
    const Json::Value modeThreeConfig =
        lvc_test::parseJson(R"({"appSetting":{"b_mode":3,"snmp_retries":"x"},
        "thresholdSetting":{"sig1":{"SignalName":"Volts","ID":"0x1234","SignalNumber":7}}})");
    const Json::Value modeOneConfig = lvc_test::parseJson(R"({"appSetting":{"b_mode":1}})");
    const Json::Value longLineConfig = lvc_test::parseJson(R"({"appSetting":7})");
    const Json::Value cabinetConfig =
        lvc_test::parseJson(R"({"appSetting":{"b_mode":5,"check_readings":1,"walk_report":1},
        "thresholdSetting":{
          "1":{"SignalName":"tab1_col2","ID":"0418101001",
               "UpValue":200.5,"UpReconverValue":190.25,"UpAlarmLevel":2},
          "2":{"SignalName":"tab1_col3","ID":"0418101002",
               "LowValue":1000.25,"LowReconverValue":1010.5,"LowAlarmLevel":3}}})");
    const Json::Value endlessConfig = lvc_test::parseJson(
        R"({"appSetting":{"b_mode":0,"walk_report":1,"snmp_max_repetitions":100}})");
    const Json::Value silentConfig =
        lvc_test::parseJson(R"({"appSetting":{"b_mode":0,"walk_report":1,
                                                "snmp_timeout_ms":1000,"snmp_retries":0}})");

    std::filebuf routedOut, routedErr;
    std::streambuf* coutWas = std::cout.rdbuf();
    std::streambuf* cerrWas = std::cerr.rdbuf();
    switch (row.behaviour) {
    case Behaviour::DigitGrouping:
        std::locale::global(std::locale(std::locale::classic(), new DigitGroupingPunct));
        break;
    case Behaviour::DecimalComma:
        std::locale::global(std::locale(std::locale::classic(), new DecimalCommaPunct));
        break;
    case Behaviour::NamedLocale:
        if (!named.path.empty()) ::setenv("LOCPATH", named.path.c_str(), 1);
        std::locale::global(std::locale(named.name));
        break;
    case Behaviour::RoutedStreams:
        if (routedOut.open(dir + "/routed-out", std::ios::out | std::ios::trunc) == nullptr ||
            routedErr.open(dir + "/routed-err", std::ios::out | std::ios::trunc) == nullptr)
            return 10;
        std::cout.rdbuf(&routedOut);
        std::cerr.rdbuf(&routedErr);
        break;
    case Behaviour::UnsyncedStreams:
        std::ios::sync_with_stdio(false);
        break;
    case Behaviour::ManyDescriptors: {
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        const rlim_t wanted = kExtraDescriptors + 256;
        if (limit.rlim_cur < wanted) {
            limit.rlim_cur = std::min<rlim_t>(wanted, limit.rlim_max);
            setrlimit(RLIMIT_NOFILE, &limit);
        }
        for (int i = 0; i < kExtraDescriptors; ++i)
            if (::open("/dev/null", O_RDONLY) < 0) return 11;
        break;
    }
    case Behaviour::NonBlockingSlowPipes:
        for (const int fd : {STDOUT_FILENO, STDERR_FILENO})
            if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) return 14;
        break;
    case Behaviour::SlowSessionInitCallback:
        if (snmp_register_callback(SNMP_CALLBACK_LIBRARY, SNMP_CALLBACK_SESSION_INIT,
                                   slowSessionInit, nullptr) != SNMPERR_SUCCESS)
            return 15;
        break;
    case Behaviour::Plain:
    case Behaviour::AlarmsWithoutSignals:
    case Behaviour::BlockingPipesNobodyReads:
        break;
    }
    if (::chdir(dir.c_str()) != 0) return 12;

    std::vector<std::string> calls;
    standin::setHostObserver([&calls](const SMDVDevice&, const standin::HostCallView& call) {
        calls.push_back(callText(call.keep()));
    });

    const ProviderList providers = plugin.providers();
    auto make = [&providers](int dataId, const std::string& address) {
        DevicePtr device(providers.at(0)->create());
        device->dataId = dataId;
        static_cast<SMDSocketDevice&>(*device).deviceAddress = address;
        return device;
    };
    const std::string record(591, '\0');
    const auto* recordBytes = reinterpret_cast<const unsigned char*>(record.data());

    // First, so that lines of the others follow its long one.
    DevicePtr longLine = make(6, kLongAddress);
    // Mode 3: the threshold texts and the host's level and value of a signal.
    DevicePtr modeThree = make(20231, "");
    modeThree->signalLevelMap["sig1"] = 12345;
    modeThree->signalValueMap["sig1"] = 1234.5f;
    // Mode 1: a settings file.
    DevicePtr modeOne = make(1234567, "");
    // Mode 5 over a walk of the cabinet: the checked readings' texts.
    DevicePtr cabinet = make(7654321, at.cabinet);
    // A walk that never ends, and one to an agent that never answers.
    DevicePtr endless = make(4, at.endless);
    DevicePtr silent = make(5, at.silent);

    if (row.behaviour == Behaviour::AlarmsWithoutSignals) {
        // The host runs its alarms from its own loop; one is due and stays due.
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_ALARM_DONT_USE_SIG, 1);
        if (snmp_alarm_register(0, 0, countAlarm, nullptr) == 0) return 13;
    }

    longLine->InitSetting(longLineConfig);
    modeThree->InitSetting(modeThreeConfig);
    modeThree->LoadFromCache(recordBytes, 591);
    modeOne->InitSetting(modeOneConfig);
    modeOne->LoadFromCache(recordBytes, 591);
    cabinet->InitSetting(cabinetConfig);
    static_cast<SMDSocketDevice&>(*cabinet).RefreshStatus();
    endless->InitSetting(endlessConfig);
    static_cast<SMDSocketDevice&>(*endless).RefreshStatus();
    silent->InitSetting(silentConfig);
    const long before = selfCpuMicros();
    static_cast<SMDSocketDevice&>(*silent).RefreshStatus();
    const long silentCpu = selfCpuMicros() - before;

    longLine.reset();
    modeThree.reset();
    modeOne.reset();
    cabinet.reset();
    endless.reset();
    silent.reset();
    standin::setHostObserver({});
    const int publishing =
        row.behaviour == Behaviour::SlowSessionInitCallback
            ? publishingThreadedDevices(providers, at.snmpd, dir + "/threaded-out")
            : 0;

    std::cout.flush();
    std::cerr.flush();
    std::cout.rdbuf(coutWas);
    std::cerr.rdbuf(cerrWas);
    routedOut.close();
    routedErr.close();

    std::string callLines;
    for (const std::string& c : calls) callLines += c + "\n";
    writeText(dir + "/calls", callLines);
    writeText(dir + "/cpu", std::to_string(silentCpu) + " " + std::to_string(alarmRuns) + " " +
                                std::to_string(publishing) + "\n");
    return 0;
}

// Every datagram (or, from a pipe, every piece) waiting on `fd`, appended to `out`.
void drain(int fd, std::vector<std::string>& out) {
    std::vector<char> buffer(std::size_t{256} * 1024);
    for (;;) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
        // A pipe is no socket: its end is non-blocking, and read takes it.
        const ssize_t got =
            n < 0 && errno == ENOTSOCK ? ::read(fd, buffer.data(), buffer.size()) : n;
        if (got <= 0) return;
        out.emplace_back(buffer.data(), static_cast<std::size_t>(got));
    }
}

// At most kSlowReadBytes of what waits in the pipe `fd`.
void readSome(int fd, std::vector<std::string>& out) {
    char buffer[kSlowReadBytes];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) out.emplace_back(buffer, static_cast<std::size_t>(n));
}

// A pipe of one page whose reading end does not block the reader.
bool slowPipe(int ends[2]) {
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    ::fcntl(ends[1], F_SETPIPE_SZ, kSlowPipeBytes);
    return ::fcntl(ends[0], F_SETFL, O_NONBLOCK) == 0;
}

class HostBehaviourTest : public LoadedPluginTest, public ::testing::WithParamInterface<Row> {
protected:
    static void SetUpTestSuite() {
        lvc_test::ScriptedAgentOptions endless;
        endless.fault = "endless";
        lvc_test::ScriptedAgentOptions silent;
        silent.fault = "silent";
        cabinetAgent_ = lvc_test::startScriptedAgent();
        endlessAgent_ = lvc_test::startScriptedAgent(endless);
        silentAgent_ = lvc_test::startScriptedAgent(silent);
        snmpd_ = lvc_test::startSnmpdV3(lvc_test::cabinetDataFile(), lvc_test::kV3Users);
        addresses_ = {cabinetAgent_->address(), endlessAgent_->address(), silentAgent_->address(),
                      snmpd_->address()};
    }
    static void TearDownTestSuite() {
        cabinetAgent_.reset();
        endlessAgent_.reset();
        silentAgent_.reset();
        snmpd_.reset();
        plain_.reset();
    }

    // Runs the row's host in a forked process, in a scratch directory with
    // the mode 1 device's settings file.
    HostRun runHost(const Row& row, const NamedLocale& named = {}) {
        HostRun run;
        char pattern[] = "/tmp/lvc-host-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            run.failure = "no scratch directory";
            return run;
        }
        const std::string dir = pattern;
        ::mkdir((dir + "/ini").c_str(), 0755);
        writeText(dir + "/ini/1234567.ini",
                  "[AI]\nv1 = 0418101001,Phase A voltage\n[ALARM]\nm1 = 0418301001,mains\n");

        int out[2];
        int err[2];
        const bool slowPipes = row.behaviour == Behaviour::NonBlockingSlowPipes;
        const bool unread = row.behaviour == Behaviour::BlockingPipesNobodyReads;
        if (slowPipes || unread ? !slowPipe(out) || !slowPipe(err)
                                : ::socketpair(AF_UNIX, SOCK_DGRAM, 0, out) != 0 ||
                                      ::socketpair(AF_UNIX, SOCK_DGRAM, 0, err) != 0) {
            run.failure = "no socket pair or pipe";
            return run;
        }
        std::fflush(stdout);
        std::fflush(stderr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(err[1], STDERR_FILENO);
            for (const int fd : {out[0], out[1], err[0], err[1]}) ::close(fd);
            int status = 20;
            try {
                status = hostProcess(row, addresses_, dir, *plugin_, named);
            } catch (...) {
                status = 21;
            }
            ::_exit(status);
        }
        ::close(out[1]);
        ::close(err[1]);

        // Bounded: the row's walks end within seconds; under an emulator
        // and the sanitizers within a minute or two.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(180);
        int status = 0;
        rusage usage{};
        for (;;) {
            if (unread) {
                std::this_thread::sleep_for(kSlowReadPause);  // read once the host has ended
            } else if (slowPipes) {
                std::this_thread::sleep_for(kSlowReadPause);
                readSome(out[0], run.outWrites);
                readSome(err[0], run.errWrites);
            } else {
                pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
                ::poll(fds, 2, 50);
                drain(out[0], run.outWrites);
                drain(err[0], run.errWrites);
            }
            const pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
            if (done == pid) break;
            if (std::chrono::steady_clock::now() > until) {
                ::kill(pid, SIGKILL);
                ::wait4(pid, &status, 0, &usage);
                run.failure = "the host did not end within 180 s";
                break;
            }
        }
        drain(out[0], run.outWrites);
        drain(err[0], run.errWrites);
        ::close(out[0]);
        ::close(err[0]);

        run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        run.totalCpuUs = cpuMicros(usage);
        run.routedOut = fileText(dir + "/routed-out");
        run.routedErr = fileText(dir + "/routed-err");
        std::istringstream calls(fileText(dir + "/calls"));
        for (std::string line; std::getline(calls, line);) run.calls.push_back(line);
        std::istringstream cpu(fileText(dir + "/cpu"));
        cpu >> run.silentWaitCpuUs >> run.alarmRuns >> run.publishing;
        const std::string remove = "rm -rf '" + dir + "'";
        if (std::system(remove.c_str()) != 0) ADD_FAILURE() << "cannot remove " << dir;
        return run;
    }

    const HostRun& plainRun() {
        if (!plain_) plain_ = runHost(kRows[0]);
        return *plain_;
    }

    static std::unique_ptr<lvc_test::AgentProcess> cabinetAgent_, endlessAgent_, silentAgent_,
        snmpd_;
    static Addresses addresses_;
    static std::optional<HostRun> plain_;
};

std::unique_ptr<lvc_test::AgentProcess> HostBehaviourTest::cabinetAgent_;
std::unique_ptr<lvc_test::AgentProcess> HostBehaviourTest::endlessAgent_;
std::unique_ptr<lvc_test::AgentProcess> HostBehaviourTest::silentAgent_;
std::unique_ptr<lvc_test::AgentProcess> HostBehaviourTest::snmpd_;
Addresses HostBehaviourTest::addresses_;
std::optional<HostRun> HostBehaviourTest::plain_;

// The text of the writes, with the walk reports' times taken out.
std::string untimed(const std::string& text) {
    static const std::regex milliseconds(R"((variables?, )\d+ ms)");
    return std::regex_replace(text, milliseconds, "$1<t> ms");
}

std::string joined(const std::vector<std::string>& writes) {
    std::string text;
    for (const std::string& w : writes) text += w;
    return text;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The lines of `text` that are not, in their order and each once, lines of
// `plain`; and an unended last line.
std::vector<std::string> notPlainLines(const std::string& text, const std::string& plain) {
    std::vector<std::string> bad;
    const std::vector<std::string> want = linesOf(plain);
    std::size_t next = 0;
    for (const std::string& line : linesOf(text)) {
        const auto at = std::find(want.begin() + static_cast<long>(next), want.end(), line);
        if (at == want.end()) {
            bad.push_back(line.substr(0, 100) + "... (" + std::to_string(line.size()) + " bytes)");
        } else {
            next = static_cast<std::size_t>(at - want.begin()) + 1;
        }
    }
    if (!text.empty() && text.back() != '\n') bad.emplace_back("an unended last line");
    return bad;
}

// `text` without the lines that say how many lines the output did not take.
std::string withoutLeftOutLines(const std::string& text) {
    static const std::regex leftOut(
        R"((^|\n)lowvoltagecabinet: \d+ lines? left out here: the output took nothing for 100 ms\n)");
    std::string rest = text;
    for (std::string was; was != rest;) {
        was = rest;
        rest = std::regex_replace(rest, leftOut, "$1");
    }
    return rest;
}

// `text` up to its last newline.
std::string endedLines(const std::string& text) { return text.substr(0, text.rfind('\n') + 1); }

// Writes that are not exactly one whole line each.
std::vector<std::string> notOneLineEach(const std::vector<std::string>& writes) {
    std::vector<std::string> bad;
    for (const std::string& w : writes)
        if (w.empty() || w.find('\n') != w.size() - 1) bad.push_back(w);
    return bad;
}

void expectHealthy(const HostRun& run) {
    EXPECT_EQ(run.failure, "");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_GE(run.silentWaitCpuUs, 0);
    EXPECT_LT(run.silentWaitCpuUs, kSilentWaitCpuLimitUs)
        << "CPU used while waiting " << kSilentTimeoutMs << " ms for a silent agent";
    EXPECT_EQ(run.alarmRuns, 0) << "the host's alarms are the host's to run";
}

TEST_P(HostBehaviourTest, GivesThePlainHostsLinesInTheirStreams) {
    const Row& row = GetParam();
    NamedLocale named;
    std::string localeDir;
    if (row.behaviour == Behaviour::NamedLocale) {
        char pattern[] = "/tmp/lvc-locale-XXXXXX";
        if (::mkdtemp(pattern) != nullptr) localeDir = pattern;
        const std::optional<NamedLocale> found = namedLocale(localeDir);
        if (!found) {
            std::system(("rm -rf '" + localeDir + "'").c_str());
            GTEST_SKIP() << "no named locale with a decimal comma, and localedef cannot make one";
        }
        named = *found;
        RecordProperty("locale", named.name);
    }

    const HostRun& plain = plainRun();
    SCOPED_TRACE("plain host");
    expectHealthy(plain);
    // The lines whose numbers a locale would change are there to be compared.
    const std::string plainOut = joined(plain.outWrites);
    const std::string plainErr = untimed(joined(plain.errWrites));
    for (const char* line : {"InitSetting 20231 b_mode_:3\n", "20231 NMAlarmID is missing\n",
                             "mobile:sig1:;0x1234;7; level:12345 value:1234.5\n", "AI 1234567\n",
                             "InitSetting 7654321 b_mode_:5\n", "rvSize is 0\n"})
        EXPECT_NE(plainOut.find(line), std::string::npos) << line << "in\n" << plainOut;
    EXPECT_NE(plainErr.find("lowvoltagecabinet: SNMP walk of " + addresses_.endless +
                            " stopped after 10001 variables\n"),
              std::string::npos)
        << plainErr;
    EXPECT_NE(plainErr.find("lowvoltagecabinet: appSetting for " + kLongAddress +
                            " is not an object; using the defaults\n"),
              std::string::npos);
    EXPECT_NE(
        plainErr.find("walk report for " + addresses_.cabinet + ": 91 requests, 90 variables"),
        std::string::npos)
        << plainErr;
    bool checkedText = false;
    for (const std::string& call : plain.calls)
        checkedText = checkedText || call.find("231.399994") != std::string::npos;
    EXPECT_TRUE(checkedText) << "no checked reading's text among the host calls";
    EXPECT_EQ(notOneLineEach(plain.outWrites), std::vector<std::string>{});
    EXPECT_EQ(notOneLineEach(plain.errWrites), std::vector<std::string>{});
    if (row.behaviour == Behaviour::Plain) return;

    SCOPED_TRACE(row.name);
    const HostRun run = runHost(row, named);
    expectHealthy(run);
    EXPECT_EQ(run.calls, plain.calls);
    if (row.behaviour == Behaviour::RoutedStreams) {
        EXPECT_EQ(run.routedOut, plainOut);
        EXPECT_EQ(untimed(run.routedErr), plainErr);
        EXPECT_EQ(run.outWrites, std::vector<std::string>{}) << "past the routed std::cout";
        EXPECT_EQ(run.errWrites, std::vector<std::string>{}) << "past the routed std::cerr";
    } else if (row.behaviour == Behaviour::NonBlockingSlowPipes ||
               row.behaviour == Behaviour::BlockingPipesNobodyReads) {
        // Lines may be missing; none is torn, doubled or out of its place.
        // A pipe nobody reads keeps the start of the long line, whose rest
        // waits for room that never comes.
        const bool unread = row.behaviour == Behaviour::BlockingPipesNobodyReads;
        EXPECT_EQ(notPlainLines(withoutLeftOutLines(joined(run.outWrites)), plainOut),
                  std::vector<std::string>{});
        EXPECT_EQ(
            notPlainLines(withoutLeftOutLines(untimed(unread ? endedLines(joined(run.errWrites))
                                                             : joined(run.errWrites))),
                          plainErr),
            std::vector<std::string>{});
        RecordProperty("lines_out", static_cast<int>(linesOf(joined(run.outWrites)).size()));
        RecordProperty("lines_err", static_cast<int>(linesOf(joined(run.errWrites)).size()));
    } else {
        EXPECT_EQ(joined(run.outWrites), plainOut);
        EXPECT_EQ(untimed(joined(run.errWrites)), plainErr);
        EXPECT_EQ(notOneLineEach(run.outWrites), std::vector<std::string>{});
        EXPECT_EQ(notOneLineEach(run.errWrites), std::vector<std::string>{});
    }
    if (row.behaviour == Behaviour::SlowSessionInitCallback) {
        const std::string err = joined(run.errWrites);
        for (const char* warning : {"_callback_lock", "netsnmp_assert"})
            EXPECT_EQ(err.find(warning), std::string::npos) << warning << " in\n" << err;
        EXPECT_EQ(run.publishing, kThreadedDevices) << "threaded devices that published";
    }
    // Beyond the silent wait, the rest of the run costs what the plain one
    // does; the eight threaded devices' walks are work the plain host has not.
    if (row.behaviour != Behaviour::SlowSessionInitCallback) {
        EXPECT_LT(run.totalCpuUs, 2 * plain.totalCpuUs + kCpuSlackUs)
            << "plain host: " << plain.totalCpuUs << " us";
    }
    if (!localeDir.empty() && std::system(("rm -rf '" + localeDir + "'").c_str()) != 0)
        ADD_FAILURE() << "cannot remove " << localeDir;
}

INSTANTIATE_TEST_SUITE_P(HostBehaviours, HostBehaviourTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
