#include "HostCalls.h"

#include <atomic>
#include <cstdint>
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
    std::atomic<bool> allCalls{false};  // installed, and told of every call
    // Counts the observers installed, so that a reporting thread can tell
    // that the one it holds is still the one installed without the lock.
    std::atomic<std::uint64_t> generation{0};
};

ObserverSlot& observerSlot() {
    static ObserverSlot slot;
    return slot;
}

}  // namespace

void setHostObserver(HostObserver observer, ObservedCalls calls) {
    ObserverSlot& slot = observerSlot();
    std::shared_ptr<const HostObserver> next;
    if (observer) next = std::make_shared<const HostObserver>(std::move(observer));
    std::lock_guard<std::mutex> lock(slot.mutex);
    slot.installed.store(next != nullptr, std::memory_order_release);
    slot.allCalls.store(next != nullptr && calls == ObservedCalls::All, std::memory_order_release);
    slot.observer = std::move(next);
    slot.generation.fetch_add(1, std::memory_order_release);
}

bool hostCallsObserved() { return observerSlot().installed.load(std::memory_order_acquire); }

const std::atomic<bool>& hostCallsObservedFlag() { return observerSlot().installed; }

const std::atomic<bool>& allHostCallsObservedFlag() { return observerSlot().allCalls; }

// Each thread keeps its own reference to the observer it last reported to
// and takes the lock only when another has been installed since: a round
// makes hundreds of calls, and a lock and a shared count per call were most
// of what the stand-in cost a round.
void reportHostCall(const SMDVDevice& device, const HostCallView& call) {
    ObserverSlot& slot = observerSlot();
    struct Held {
        std::shared_ptr<const HostObserver> observer;
        std::uint64_t generation = 0;
        bool holding = false;
    };
    thread_local Held held;
    const std::uint64_t generation = slot.generation.load(std::memory_order_acquire);
    if (!held.holding || generation != held.generation) {
        std::lock_guard<std::mutex> lock(slot.mutex);
        held.observer = slot.observer;
        held.generation = slot.generation.load(std::memory_order_relaxed);
        held.holding = true;
    }
    if (held.observer) (*held.observer)(device, call);
}

HostBehaviour& hostBehaviour() {
    static HostBehaviour b;
    return b;
}

void resetHostBehaviour() { hostBehaviour() = HostBehaviour{}; }

}  // namespace standin
