#include "CacheWriter.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>

#include "CacheFile.h"
#include "HostExit.h"
#include "SteadyCondition.h"

namespace smdhost {

// Shared with the thread, which may outlive the writer (and the run state)
// when smdhost ends without waiting for a write.
struct CacheWriter::Shared {
    std::string path;
    std::chrono::milliseconds beforeSync;

    std::mutex mutex;
    lvc::SteadyCondition changed;
    std::optional<std::string> pending;
    bool writing = false;
    bool closing = false;
    RunState* state;  // null once the writer has let the thread go

    bool idle() const { return !pending && !writing; }
};

CacheWriter::CacheWriter(std::string path, RunState& state, std::chrono::milliseconds beforeSync)
    : shared_(std::make_shared<Shared>()) {
    shared_->path = std::move(path);
    shared_->beforeSync = beforeSync;
    shared_->state = &state;
    thread_ = std::thread(&CacheWriter::run, shared_);
}

CacheWriter::~CacheWriter() {
    bool idle = false;
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->closing = true;
        idle = shared_->idle();
        if (!idle) shared_->state = nullptr;
    }
    shared_->changed.notify_all();
    if (!thread_.joinable()) return;
    if (idle) {
        thread_.join();
    } else {
        thread_.detach();
    }
}

void CacheWriter::save(std::string bytes) {
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        if (shared_->closing) return;
        shared_->pending = std::move(bytes);
    }
    shared_->changed.notify_all();
}

bool CacheWriter::finish(const RunState& state, RunState::Clock::duration grace,
                         RunState::Clock::duration limit) {
    using Clock = RunState::Clock;
    const Clock::time_point start = Clock::now();
    std::unique_lock<std::mutex> lock(shared_->mutex);
    shared_->closing = true;
    shared_->changed.notify_all();
    std::optional<Clock::time_point> stopSeen;
    // The stop is the run state's, seen in slices: the wait never holds a
    // lock of the run state while it waits for the writer's.
    constexpr auto kSlice = std::chrono::milliseconds(20);
    while (!shared_->idle()) {
        const Clock::time_point now = Clock::now();
        if (!stopSeen && state.stopRequested()) stopSeen = now;
        const Clock::time_point until =
            stopSeen ? std::min(*stopSeen + grace, start + limit) : start + limit;
        if (now >= until) return false;
        shared_->changed.wait_until(lock, std::min(until, now + kSlice));
    }
    return true;
}

void CacheWriter::run(const std::shared_ptr<Shared>& shared) {
    std::unique_lock<std::mutex> lock(shared->mutex);
    for (;;) {
        // Waits without a time limit: the writer's end (closing) wakes it.
        shared->changed.wait(lock, [&] { return shared->pending || shared->closing; });
        if (!shared->pending) return;
        const std::string bytes = std::move(*shared->pending);
        shared->pending.reset();
        shared->writing = true;
        lock.unlock();
        std::optional<std::string> failed;
        try {
            writeCacheFile(shared->path, bytes, shared->beforeSync);
        } catch (const HostExit& e) {
            failed = e.what();
        }
        lock.lock();
        shared->writing = false;
        if (failed && shared->state != nullptr) shared->state->fail(*failed);
        shared->changed.notify_all();
    }
}

}  // namespace smdhost
