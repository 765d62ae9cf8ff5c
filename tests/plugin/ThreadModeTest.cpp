// "appSetting"/"use_thread": read as text with strtol; non-zero gives the
// device a sampling thread of its own, which ends with the device.
#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "JsonText.h"
#include "LoadedPlugin.h"

namespace {

using ThreadModeTest = LoadedPluginTest;

// `mode` is the value expected in use_thread_; a thread is expected exactly when it is not 0.
struct UseThreadCase {
    const char* config;
    int mode;
};

// The device has no address, so its walks end at once and its thread spends
// its life in the pause between them.
TEST_F(ThreadModeTest, UseThreadIsReadLikeStrtol) {
    // Each value is first turned into text, then parsed up to the first character that does not
    // fit: "-3x" gives -3, which is non-zero and so starts a thread. true becomes "true" and null
    // becomes empty text, and both parse to 0. A missing key or an appSetting that is not an
    // object also counts as 0.
    const UseThreadCase cases[] = {
        {R"({"appSetting":{"use_thread":"1"}})", 1},
        {R"({"appSetting":{"use_thread":1}})", 1},
        {R"({"appSetting":{"use_thread":" 2"}})", 2},
        {R"({"appSetting":{"use_thread":"-3x"}})", -3},
        {R"({"appSetting":{"use_thread":"0"}})", 0},
        {R"({"appSetting":{"use_thread":0}})", 0},
        {R"({"appSetting":{"use_thread":""}})", 0},
        {R"({"appSetting":{"use_thread":"abc"}})", 0},
        {R"({"appSetting":{"use_thread":true}})", 0},
        {R"({"appSetting":{"use_thread":null}})", 0},
        {R"({"appSetting":{}})", 0},
        {R"({"appSetting":"use_thread"})", 0},
        {R"({})", 0},
    };
    for (const UseThreadCase& c : cases) {
        SCOPED_TRACE(c.config);
        // A new device for each case, because a thread once started stays with its device and
        // would spoil the cases expecting none.
        DevicePtr device = makeDevice();
        EXPECT_EQ(device->InitSetting(lvc_test::parseJson(c.config)), 1);
        EXPECT_EQ(cabinet(device).use_thread_, c.mode);
        EXPECT_EQ(cabinet(device).thread_ != nullptr, c.mode != 0);
    }
}

// Arrays and objects have no text form in jsoncpp, so the conversion throws. The exception must
// reach the caller with the mode still 0 and no thread left behind.
TEST_F(ThreadModeTest, UseThreadWithoutTextFormFailsBeforeAnyThread) {
    for (const char* config :
         {R"({"appSetting":{"use_thread":[1]}})", R"({"appSetting":{"use_thread":{"on":1}}})"}) {
        SCOPED_TRACE(config);
        DevicePtr device = makeDevice();
        device->deviceAddress = "127.0.0.1:1";
        EXPECT_THROW(device->InitSetting(lvc_test::parseJson(config)), Json::LogicError);
        EXPECT_EQ(cabinet(device).thread_, nullptr);
        EXPECT_EQ(cabinet(device).use_thread_, 0);
    }
}

TEST_F(ThreadModeTest, ARepeatedInitSettingKeepsTheOneThread) {
    DevicePtr device = makeDevice();
    const Json::Value threaded = lvc_test::parseJson(R"({"appSetting":{"use_thread":1}})");
    ASSERT_EQ(device->InitSetting(threaded), 1);
    std::thread* const first = cabinet(device).thread_;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(device->InitSetting(threaded), 1);
    // The same pointer means the running thread was neither replaced nor joined by a second one
    // sampling the same device.
    EXPECT_EQ(cabinet(device).thread_, first);
}

// A UDP port on loopback that never answers: it stands for a cabinet and
// counts the requests that reach it.
class SilentCabinet {
public:
    SilentCabinet() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel pick a free port, which getsockname then reads back into addr.
        // Tests running in parallel cannot collide on a fixed number.
        addr.sin_port = 0;
        socklen_t len = sizeof addr;
        // The order matters: each call needs the one before it to have succeeded, and the first
        // failure skips the rest.
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            ADD_FAILURE() << "cannot bind a loopback UDP port";
        port_ = ntohs(addr.sin_port);
    }
    ~SilentCabinet() {
        if (fd_ >= 0) ::close(fd_);
    }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

    // True when a request arrives within `wait`; it is consumed.
    bool requestArrives(std::chrono::milliseconds wait) {
        // Takes one datagram per call and leaves later ones queued. A wait of 0 looks only at what
        // has already arrived; a timeout and a poll error both give false.
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(wait.count())) != 1) return false;
        char buffer[2048];
        return ::recv(fd_, buffer, sizeof buffer, 0) > 0;
    }

private:
    int fd_ = -1;
    unsigned short port_ = 0;
};

// Short SNMP waits keep a walk to the silent port brief.
Json::Value briefWalks(const char* useThread) {
    // With no retries, an unanswered request is not sent again. A repeat would sit in the queue
    // and pass for a new walk in the checks that expect silence.
    Json::Value config =
        lvc_test::parseJson(R"({"appSetting":{"snmp_timeout_ms":200,"snmp_retries":0}})");
    config["appSetting"]["use_thread"] = useThread;
    return config;
}

TEST_F(ThreadModeTest, RefreshWalksOnlyWithoutTheThread) {
    {
        // Declared before the device and so destroyed after it: the port stays open for as long as
        // the device might send to it.
        SilentCabinet polledCabinet;
        DevicePtr polled = makeDevice();
        polled->deviceAddress = polledCabinet.address();
        ASSERT_EQ(polled->InitSetting(briefWalks("0")), 1);
        // InitSetting alone must not contact the cabinet in polled mode, so the request found
        // below can only come from the refresh.
        EXPECT_FALSE(polledCabinet.requestArrives(std::chrono::milliseconds(0)));
        EXPECT_EQ(cabinet(polled).RefreshStatus(), 0);
        EXPECT_TRUE(polledCabinet.requestArrives(std::chrono::milliseconds(0)))
            << "a polled refresh walks before it returns";
    }

    SilentCabinet threadedCabinet;
    DevicePtr threaded = makeDevice();
    threaded->deviceAddress = threadedCabinet.address();
    ASSERT_EQ(threaded->InitSetting(briefWalks("1")), 1);
    // Also consumes that request. The thread then enters its five-second pause, so a datagram
    // found right after the refresh would be the refresh's own.
    ASSERT_TRUE(threadedCabinet.requestArrives(std::chrono::seconds(5)))
        << "the sampling thread's first walk";
    // Started only after the first walk has begun, so host calls made during setup are not held
    // against the refresh.
    DeviceCallLog log(*threaded);
    EXPECT_EQ(cabinet(threaded).RefreshStatus(), 0);
    EXPECT_FALSE(threadedCabinet.requestArrives(std::chrono::milliseconds(0)))
        << "a threaded refresh contacts nobody";
    EXPECT_TRUE(log.names().empty());
}

TEST_F(ThreadModeTest, AThreadedDeviceStaysThreadedWhenUseThreadTurnsZero) {
    SilentCabinet silent;
    DevicePtr device = makeDevice();
    device->deviceAddress = silent.address();
    ASSERT_EQ(device->InitSetting(briefWalks("1")), 1);
    ASSERT_TRUE(silent.requestArrives(std::chrono::seconds(5))) << "the thread's first walk";
    // The second InitSetting asks for mode 0 but does not stop the thread. The refresh must go by
    // the thread that exists; otherwise two walks could run on one device at once.
    ASSERT_EQ(device->InitSetting(briefWalks("0")), 1);
    EXPECT_EQ(cabinet(device).RefreshStatus(), 0);
    EXPECT_FALSE(silent.requestArrives(std::chrono::milliseconds(0)))
        << "a refresh walked beside the sampling thread";
}

TEST_F(ThreadModeTest, ADeviceDestroyedInItsPauseIsGoneWithinASecond) {
    DevicePtr device = makeDevice();
    ASSERT_EQ(device->InitSetting(lvc_test::parseJson(R"({"appSetting":{"use_thread":1}})")), 1);
    ASSERT_NE(cabinet(device).thread_, nullptr);
    // Long enough for the thread to end its first walk, which has no address
    // to go to, and enter the five-second pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    const auto start = std::chrono::steady_clock::now();
    // Destroying the device has to end its thread. Sleeping out the pause would take nearly five
    // seconds, so finishing in under one shows that the pause is cut short.
    device.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

}  // namespace
