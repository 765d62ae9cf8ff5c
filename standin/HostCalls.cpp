#include "HostCalls.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#include "HostCallsInternal.h"

namespace standin {
namespace {

// The observer is shared with the reports in progress, so that one removed
// while a device thread reports to it stays whole until that report ends.
struct ObserverSlot {
    std::mutex mutex;
    std::shared_ptr<const HostObserver> observer;
    std::atomic<bool> installed{false};
};

ObserverSlot& observerSlot() {
    static ObserverSlot slot;
    return slot;
}

}  // namespace

bool HostCallView::is(const char* name) const { return std::strcmp(name_, name) == 0; }

void setHostObserver(HostObserver observer) {
    ObserverSlot& slot = observerSlot();
    std::shared_ptr<const HostObserver> next;
    if (observer) next = std::make_shared<const HostObserver>(std::move(observer));
    std::lock_guard<std::mutex> lock(slot.mutex);
    slot.installed.store(next != nullptr, std::memory_order_release);
    slot.observer = std::move(next);
}

bool hostCallsObserved() { return observerSlot().installed.load(std::memory_order_acquire); }

void reportHostCall(const SMDVDevice& device, const HostCallView& call) {
    ObserverSlot& slot = observerSlot();
    std::shared_ptr<const HostObserver> observer;
    {
        std::lock_guard<std::mutex> lock(slot.mutex);
        observer = slot.observer;
    }
    if (observer) (*observer)(device, call);
}

HostBehaviour& hostBehaviour() {
    static HostBehaviour b;
    return b;
}

void resetHostBehaviour() { hostBehaviour() = HostBehaviour{}; }

}  // namespace standin
