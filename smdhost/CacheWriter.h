// Writes a device's saved records to its cache file on a thread of its own,
// so that a slow disk (a write or an fsync that takes seconds) holds neither
// the device's round nor the end of the run.
//
// Only the newest record waits: one saved while another is being written
// replaces any older one not yet begun. Each write replaces the file in one
// step (writeCacheFile), so a write that never ends leaves the previous
// record whole.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "RunState.h"

namespace smdhost {

class CacheWriter {
public:
    // `beforeSync`, for tests only: a wait between writing the temporary
    // file and its fsync, as a slow disk has. A write that fails is reported
    // to `state` as its failure.
    CacheWriter(std::string path, RunState& state,
                std::chrono::milliseconds beforeSync = std::chrono::milliseconds::zero());
    // Joins the thread once it has written everything; a thread that is
    // still writing is left to end by itself and reports nothing more.
    ~CacheWriter();
    CacheWriter(const CacheWriter&) = delete;
    CacheWriter& operator=(const CacheWriter&) = delete;

    // Returns at once; the record is written after any write in progress.
    void save(std::string bytes);

    // Waits for the records saved so far to be written: for as long as they
    // take while the run is not asked to stop, but no more than `limit`, and
    // no more than `grace` once a stop is asked. True when they were all
    // written (or failed and were reported); false when smdhost goes on
    // without them. No record is saved after this.
    bool finish(const RunState& state, RunState::Clock::duration grace,
                RunState::Clock::duration limit);

private:
    struct Shared;
    static void run(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

}  // namespace smdhost
