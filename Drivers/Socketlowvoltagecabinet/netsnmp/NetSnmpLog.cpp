#include "NetSnmpLog.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <pthread.h>

#include "LineOutput.h"
#include "NetSnmpLineQuota.h"

namespace lvc {
namespace {

// Lines kept between two writes; more in that time are counted only.
constexpr std::size_t kKeptLines = 64;
// Longer lines are cut: net-snmp's own are short.
constexpr std::size_t kLongestLine = 1024;

// Guards the kept lines and the quota. A leaf, held for copies only: never
// while writing, never while calling net-snmp (the callback runs inside
// net-snmp's own callback lock, under netSnmpMutex() or not).
std::mutex& keptMutex() {
    static std::mutex mutex;
    return mutex;
}
std::vector<KeptLine>& keptLines() {
    static std::vector<KeptLine> lines;
    return lines;
}
unsigned long unkeptLines = 0;  // beyond kKeptLines, under keptMutex()
// Whether a line is kept or a window open: the write after every hold of
// netSnmpMutex() looks here before it takes keptMutex().
std::atomic<bool> anything{false};
NetSnmpLineQuota& quota() {
    static NetSnmpLineQuota byPeer;
    return byPeer;
}

// The thread's peer (a const std::string*), by pthread key: no TLS model the
// loader would have to provide for a dlopen'ed library.
pthread_key_t peerKey() {
    static const pthread_key_t key = [] {
        pthread_key_t made{};
        pthread_key_create(&made, nullptr);
        return made;
    }();
    return key;
}

std::string currentPeer() {
    const auto* peer = static_cast<const std::string*>(pthread_getspecific(peerKey()));
    return peer != nullptr ? *peer : std::string();
}

int keepLine(int, int, void* serverArg, void*) {
    const auto* message = static_cast<const snmp_log_message*>(serverArg);
    if (message == nullptr || message->msg == nullptr) return SNMPERR_SUCCESS;
    try {
        std::string text(message->msg);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        if (text.empty()) return SNMPERR_SUCCESS;
        if (text.size() > kLongestLine) text.resize(kLongestLine);
        KeptLine line{currentPeer(), std::move(text)};
        const std::lock_guard<std::mutex> lock(keptMutex());
        anything.store(true);
        if (keptLines().size() < kKeptLines) {
            keptLines().push_back(std::move(line));
        } else {
            ++unkeptLines;
        }
    } catch (...) {
        // No memory for the copy: the line is lost, net-snmp goes on.
    }
    return SNMPERR_SUCCESS;
}

// The handler's name in net-snmp's list, by which it is found again: a host
// that shuts net-snmp down (snmp_shutdown) frees every handler, ours too.
constexpr char kHandlerToken[] = "lowvoltagecabinet";

// Registered once, and taken back when the library is unloaded: net-snmp
// would otherwise call into code that is gone.
struct Route {
    bool registered = false;
    ~Route() {
        if (!registered) return;
        snmp_unregister_callback(SNMP_CALLBACK_LIBRARY, SNMP_CALLBACK_LOGGING, keepLine, nullptr,
                                 0);
        netsnmp_remove_loghandler(netsnmp_find_loghandler(kHandlerToken));
    }
};
Route route;

}  // namespace

void routeNetSnmpLog() {
    if (route.registered || snmp_get_do_logging() != 0) return;
    char* token = strdup(kHandlerToken);  // net-snmp frees it with the handler
    if (token == nullptr) return;         // net-snmp keeps writing its lines itself
    if (snmp_register_callback(SNMP_CALLBACK_LIBRARY, SNMP_CALLBACK_LOGGING, keepLine, nullptr) !=
        SNMPERR_SUCCESS) {
        std::free(token);
        return;
    }
    netsnmp_log_handler* handler =
        netsnmp_register_loghandler(NETSNMP_LOGHANDLER_CALLBACK, LOG_DEBUG);
    if (handler == nullptr) {
        std::free(token);
        snmp_unregister_callback(SNMP_CALLBACK_LIBRARY, SNMP_CALLBACK_LOGGING, keepLine, nullptr,
                                 0);
        return;
    }
    handler->token = token;
    route.registered = true;
}

NetSnmpPeerScope::NetSnmpPeerScope(const std::string& peer)
    : outer_(pthread_getspecific(peerKey())) {
    pthread_setspecific(peerKey(), &peer);
}

NetSnmpPeerScope::~NetSnmpPeerScope() { pthread_setspecific(peerKey(), outer_); }

void writeNetSnmpLines() noexcept {
    try {
        if (!anything.load()) return;
        std::vector<std::string> lines;
        {
            const std::lock_guard<std::mutex> lock(keptMutex());
            std::vector<KeptLine> taken;
            taken.swap(keptLines());
            lines = quota().admit(std::move(taken), std::exchange(unkeptLines, 0),
                                  std::chrono::steady_clock::now());
            anything.store(!quota().idle());
        }
        for (const std::string& line : lines) errorLine(line);
    } catch (...) {
        // No memory: the lines are lost, the caller goes on.
    }
}

}  // namespace lvc
