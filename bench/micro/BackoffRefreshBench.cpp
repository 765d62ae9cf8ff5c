// A polled RefreshStatus of a device that backs off from a silent cabinet:
// what the host's call costs while the device does not walk.
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "HostCalls.h"
#include "lowvoltagecabinet.h"

namespace {

// A loopback UDP port that never answers; the device's requests pile up unread.
class SilentSocket {
public:
    SilentSocket() : fd_(socket(AF_INET, SOCK_DGRAM, 0)) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(addr);
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error("no UDP socket on loopback");
        port_ = ntohs(addr.sin_port);
    }
    ~SilentSocket() { close(fd_); }
    SilentSocket(const SilentSocket&) = delete;
    SilentSocket& operator=(const SilentSocket&) = delete;
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    int fd_;
    int port_ = 0;
};

// Three unanswered walks 2 s apart make a wait of 4 s, longer than the run.
void BM_RefreshStatus_WhileBackingOff(benchmark::State& state) {
    standin::resetHostBehaviour();
    standin::setHostObserver({});
    SilentSocket cabinet;
    lowvoltagecabinet device;
    device.dataId = 1;
    device.deviceAddress = cabinet.address();
    Json::Value config(Json::objectValue);
    config["appSetting"]["snmp_timeout_ms"] = 10;
    config["appSetting"]["snmp_retries"] = 0;
    config["appSetting"]["snmp_unreachable_backoff_seconds"] = 60;
    device.InitSetting(config);
    for (int i = 0; i < 3; ++i) {
        if (i > 0) std::this_thread::sleep_for(std::chrono::seconds(2));
        device.RefreshStatus();
    }
    for (auto _ : state) benchmark::DoNotOptimize(device.RefreshStatus());
}

}  // namespace

BENCHMARK(BM_RefreshStatus_WhileBackingOff)->MinTime(1.0);
