#include "HostCalls.h"

#include <cstddef>
#include <mutex>
#include <utility>

namespace standin {
namespace {

std::mutex& observerMutex() {
    static std::mutex m;
    return m;
}

HostObserver& observerSlot() {
    static HostObserver o;
    return o;
}

}  // namespace

void setHostObserver(HostObserver observer) {
    std::lock_guard<std::mutex> lock(observerMutex());
    observerSlot() = std::move(observer);
}

void reportHostCall(const SMDVDevice& device, const HostCall& call) {
    HostObserver observer;
    {
        std::lock_guard<std::mutex> lock(observerMutex());
        observer = observerSlot();
    }
    if (observer) observer(device, call);
}

HostBehaviour& hostBehaviour() {
    static HostBehaviour b;
    return b;
}

void resetHostBehaviour() { hostBehaviour() = HostBehaviour{}; }

std::string toHex(const unsigned char* data, unsigned int size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(static_cast<std::size_t>(size) * 2);
    for (unsigned int i = 0; i < size; ++i) {
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 0x0f]);
    }
    return out;
}

}  // namespace standin
