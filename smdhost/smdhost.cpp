// smdhost: plays the monitoring host from a shell. It loads a driver plug-in,
// makes one device (or each device of a --devices list, all in this one
// process), configures it and drives its rounds; see README.md.
//
// The host polls: RefreshStatus of every device in turn, at once and then
// every --poll seconds, on one polling thread of its own (PollWorker). A
// device that samples on its own thread returns from RefreshStatus at once,
// so the same loop serves both modes without reading the device's settings.
// The main thread waits for the rounds, a signal, the deadline or a failure,
// and then ends the run: the polling stops, every device is told to stop
// sampling, which ends a walk in progress, polled or on the device's own
// thread; once the polling thread has left the devices, they are destroyed.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "BoundedRead.h"
#include "CacheFile.h"
#include "CacheWriter.h"
#include "ConfigFile.h"
#include "ConfigOverrides.h"
#include "DeviceList.h"
#include "EventLog.h"
#include "ExceptionText.h"
#include "HostCalls.h"
#include "HostExit.h"
#include "LineOutput.h"
#include "LoadedCabinet.h"
#include "PluginCheck.h"
#include "PluginVersionText.h"
#include "PollWorker.h"
#include "RecordListing.h"
#include "RunFiles.h"
#include "RunState.h"
#include "SignalWatcher.h"
#include "SmdhostOptions.h"
#include "StandinConfig.h"
#include "lowvoltagecabinet_Data.h"

namespace smdhost {
namespace {

using Clock = RunState::Clock;

Clock::duration seconds(double s) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

// Runs one call into the device on this thread; an exception out of it ends the run.
template <typename Call>
void callDevice(const char* what, Call&& call) {
    try {
        call();
    } catch (...) {
        throw failure(std::string(what) + " failed: " + describe(std::current_exception()));
    }
}

// Installs the observer of the stand-in's host calls and removes it, and any
// injected fault, when the run ends, after the device is gone.
class ObserverInstalled {
public:
    ObserverInstalled(standin::HostObserver observer, standin::ObservedCalls calls) {
        standin::setHostObserver(std::move(observer), calls);
    }
    ~ObserverInstalled() {
        standin::setHostObserver({});
        standin::resetHostBehaviour();
    }
    ObserverInstalled(const ObserverInstalled&) = delete;
    ObserverInstalled& operator=(const ObserverInstalled&) = delete;
};

// One device of the run, as the host keeps it.
struct RunDevice {
    DeviceEntry entry;
    std::optional<std::string> cached;         // the cache file's record, read before loading
    std::unique_ptr<CacheWriter> cacheWriter;  // with a cache file
    std::optional<LoadedCabinet> loaded;
};

// What the host does with each call a device makes of it.
class CallHandler {
public:
    CallHandler(const Options& options, RunState& state, EventLog* events,
                const std::vector<RunDevice>& devices)
        : options_(options), state_(state), events_(events), devices_(devices) {}

    // A record's bytes are taken as the call carried them; the event line,
    // and so the call's JSON, is made only when events are written.
    void operator()(const SMDVDevice& from, const standin::HostCallView& call) {
        const bool isRecord = call.is("SendSP") || call.is("SaveDeviceHistory");
        // Most calls of a round (the checks' own) are neither a record nor
        // an event to write: they cost no look-up of their device.
        if (!isRecord && (events_ == nullptr || !call.carriesData())) return;
        const std::size_t index = indexOf(from);
        if (index >= devices_.size()) return;  // not one of ours
        const RunDevice& device = devices_[index];
        // A run of one device writes what it always wrote.
        const bool several = devices_.size() > 1 || options_.devices;
        std::optional<std::string> bytes;
        if (isRecord) bytes = std::string(reinterpret_cast<const char*>(call.data()), call.size());
        if (call.carriesData() && events_ != nullptr) writeEvent(call, bytes, device, several);
        if (!bytes) return;
        if (call.is("SendSP")) {
            published(index, *bytes, several);
        } else if (device.cacheWriter) {
            device.cacheWriter->save(std::move(*bytes));
        }
    }

private:
    void writeEvent(const standin::HostCallView& call, const std::optional<std::string>& record,
                    const RunDevice& device, bool several) {
        const std::optional<std::string> fields =
            record ? lvc::recordFieldsJson(*record) : std::nullopt;
        const std::optional<int> id =
            several ? std::optional<int>(device.entry.dataId) : std::nullopt;
        if (!events_->write(call, fields.value_or(""), id))
            state_.fail("cannot write events to " + *options_.events);
    }

    // A round of the device came; its record is listed unless events or
    // --quiet say otherwise.
    void published(std::size_t index, const std::string& record, bool several) {
        const long round = state_.published(index);
        if (events_ != nullptr || options_.quiet) return;
        std::string text = lvc::listRecord(round, record);
        if (several) text = eachLineNamed(devices_[index].entry.dataId, text);
        std::lock_guard<std::mutex> lock(printMutex_);
        lvc::writeLine(stdout, text);
    }

    // Devices are few and made before any call comes; a look along them
    // costs less than the listing.
    std::size_t indexOf(const SMDVDevice& from) const {
        for (std::size_t i = 0; i < devices_.size(); ++i)
            if (devices_[i].loaded && &devices_[i].loaded->socketDevice() == &from) return i;
        return devices_.size();
    }

    // "[data id 7] " before every line, so that the listings of several
    // devices can be told apart, and grepped, line by line.
    static std::string eachLineNamed(int dataId, const std::string& text) {
        const std::string prefix = "[data id " + std::to_string(dataId) + "] ";
        std::string out;
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            end = end == std::string::npos ? text.size() : end + 1;
            out += prefix;
            out.append(text, start, end - start);
            start = end;
        }
        return out;
    }

    const Options& options_;
    RunState& state_;
    EventLog* events_;
    const std::vector<RunDevice>& devices_;
    std::mutex printMutex_;
};

// The stand-in's answers to the device, from the stand-in's own keys.
void steerHost(const std::string& failCall, const CallDelays& delays) {
    if (failCall.empty() && delays.empty()) return;
    standin::hostBehaviour().beforeCall = [failCall, delays](const std::string& call) {
        const auto delay = delays.find(call);
        if (delay != delays.end())
            std::this_thread::sleep_for(std::chrono::milliseconds(delay->second));
        if (call == failCall) throw std::runtime_error("stand-in fault in " + call);
    };
}

void loadCachedRecord(SMDVDevice& device, const std::string& path,
                      const std::optional<std::string>& bytes) {
    if (!bytes) return;
    int taken = 0;
    callDevice("LoadFromCache", [&] { taken = device.LoadFromCache(*bytes); });
    if (taken == 0)
        lvc::errorLine("smdhost: cache file ", path, " (", bytes->size(),
                       " bytes) refused by the device; not loaded");
}

bool roundsReached(const Options& options, const RunState& state) {
    return options.rounds && state.publishedCount() >= *options.rounds;
}

// Without an address the device never walks, so only the cache can publish.
// A rounds count that can then never be reached ends the run at once, unless
// a deadline is there to end it.
void checkRecordsCanCome(const Options& options, const RunState& state) {
    if (!options.address.empty()) return;
    const char* why = options.cache ? "no --address" : "no --address and no --cache";
    if (options.rounds && !roundsReached(options, state) && !options.deadlineSeconds) {
        std::ostringstream message;
        message << why << ": " << state.publishedCount() << " of " << *options.rounds
                << " records published and no more can come";
        throw failure(message.str());
    }
    if (!options.cache) lvc::errorLine("smdhost: ", why, ": no record can ever be published");
}

// How the run ends; `finishRound`: the rounds came, and the call that
// published the last one may end its round before the device goes.
struct RunEnd {
    int code = kExitDone;
    std::string message;
    bool finishRound = false;
};

RunEnd waitForEnd(const Options& options, const RunState& state) {
    const Clock::time_point start = Clock::now();
    std::optional<Clock::time_point> deadline;
    if (options.deadlineSeconds) deadline = start + seconds(*options.deadlineSeconds);

    for (;;) {
        const RunState::Snapshot now = state.snapshot();
        if (now.failure) return {kExitFailure, *now.failure, false};
        if (options.rounds && now.published >= *options.rounds) return {kExitDone, "", true};
        if (now.stop) return {};

        const Clock::time_point time = Clock::now();
        if (deadline && time >= *deadline) {
            // Without --rounds the deadline is a plain time limit.
            if (!options.rounds) return {};
            std::ostringstream message;
            message << "deadline of " << *options.deadlineSeconds << " s passed with "
                    << now.published << " of " << *options.rounds << " records published";
            return {kExitDeadline, message.str(), false};
        }
        // Any change of the state ends the wait; the hour only bounds one wait.
        const Clock::time_point later = time + std::chrono::hours(1);
        state.waitForChange(now, deadline ? std::min(later, *deadline) : later);
    }
}

// LVC_SMDHOST_POLL_ENTRY_DELAY_MS, for tests only: see PollWorker.
Clock::duration pollEntryDelay() {
    const char* text = std::getenv("LVC_SMDHOST_POLL_ENTRY_DELAY_MS");
    if (text == nullptr) return Clock::duration::zero();
    const long ms = std::strtol(text, nullptr, 10);
    return std::chrono::milliseconds(std::clamp(ms, 0L, 10000L));
}

// LVC_SMDHOST_CACHE_SYNC_DELAY_MS, for tests only: a disk whose every cache
// write takes that long before its fsync.
std::chrono::milliseconds cacheSyncDelay() {
    const char* text = std::getenv("LVC_SMDHOST_CACHE_SYNC_DELAY_MS");
    if (text == nullptr) return std::chrono::milliseconds::zero();
    const long ms = std::strtol(text, nullptr, 10);
    return std::chrono::milliseconds(std::clamp(ms, 0L, 60000L));
}

// After a stop, a cache write in progress may hold the end this long; the
// cache file then keeps the record before it.
constexpr auto kCacheGraceAfterStop = std::chrono::milliseconds(200);
// Without a stop, the last records are waited for this long at most.
constexpr auto kCacheFinishLimit = std::chrono::seconds(30);

// Waits for each device's last saved record to reach its cache file.
void finishCacheWrites(std::vector<RunDevice>& devices, const RunState& state) {
    for (RunDevice& d : devices) {
        if (!d.cacheWriter) continue;
        if (!d.cacheWriter->finish(state, kCacheGraceAfterStop, kCacheFinishLimit))
            lvc::errorLine("smdhost: cache file ", *d.entry.cache,
                           " is still being written; it keeps the record before");
        d.cacheWriter.reset();
    }
}

int drive(std::vector<RunDevice>& devices, const Options& options, RunState& state) {
    std::optional<PollWorker> poller;
    const RunState::Snapshot before = state.snapshot();
    if (!roundsReached(options, state) && !before.stop && !before.failure) {
        std::vector<SMDSocketDevice*> polled;
        for (RunDevice& d : devices) polled.push_back(&d.loaded->socketDevice());
        poller.emplace(std::move(polled), seconds(options.pollSeconds), options.rounds, state,
                       pollEntryDelay());
    }

    RunEnd end = waitForEnd(options, state);
    if (poller) poller->stop();
    // The polling thread starts no call once the rounds came; with one
    // device, the call in progress has published the last record and only
    // ends its round, which may still fail. With several, the call in
    // progress may be another device's walk, which must not hold the end: a
    // stop never cuts a round short, only a walk. Any other end stops a walk
    // in progress at once.
    if (!end.finishRound || devices.size() > 1 || options.devices)
        for (RunDevice& d : devices) d.loaded->stopSampling();
    if (poller) {
        poller->join();
        const std::optional<std::string> why = state.failure();
        if (end.finishRound && why) end = {kExitFailure, *why, false};
    }
    // No thread of ours is inside a device any more; each one's own sampling
    // thread, stopped or not, is joined by its destructor.
    for (RunDevice& d : devices) d.loaded->destroy();
    // No device saves a record any more.
    finishCacheWrites(devices, state);
    if (end.finishRound) {
        const std::optional<std::string> why = state.failure();
        if (why) end = {kExitFailure, *why, false};
    }
    if (end.code != kExitDone) throw HostExit(end.code, end.message);
    return kExitDone;
}

int dumpRecord(const std::string& path) {
    const std::optional<std::string> bytes =
        readBoundedFile(path, "record file", ReadLimit{kMaxCacheFileBytes, "64 KiB"});
    if (!bytes) throw failure("cannot read record file " + path + ": No such file or directory");
    if (bytes->size() != sizeof(lowvoltagecabinet_Data_t))
        throw failure("record file " + path + " has " + std::to_string(bytes->size()) +
                      " bytes, not the " + std::to_string(sizeof(lowvoltagecabinet_Data_t)) +
                      " of a cabinet record");
    lvc::writeLine(stdout, lvc::listRecord("record in " + path, *bytes));
    return kExitDone;
}

// --help, --version, --dump and --check: answered without loading a device.
int answerWithoutRunning(const Options& options) {
    switch (options.action) {
    case Options::Action::Help:
        lvc::writeLine(stdout, options.helpText);
        break;
    case Options::Action::Version:
        if (options.plugin.empty()) {
            lvc::writeLine(stdout, kVersionLine);
        } else {
            lvc::writeLine(stdout, std::string(kVersionLine) + "\n" + options.plugin + ": " +
                                       pluginVersionText(options.plugin));
        }
        break;
    case Options::Action::Dump:
        return dumpRecord(*options.dump);
    case Options::Action::Check:
        return checkPlugin(options.plugin);
    case Options::Action::Run:
        break;
    }
    return kExitDone;
}

// The devices of the run, each configuration with the command line's
// overrides applied.
std::vector<RunDevice> devicesOf(const Options& options) {
    std::vector<RunDevice> devices;
    if (options.devices) {
        for (DeviceEntry& entry : readDeviceList(*options.devices))
            devices.push_back({entry, {}, {}, {}});
    } else {
        DeviceEntry entry;
        entry.address = options.address;
        entry.dataId = options.dataId;
        entry.config = readDeviceConfig(options.config);
        entry.configFile = options.config;
        entry.cache = options.cache;
        devices.push_back({entry, {}, {}, {}});
    }
    for (RunDevice& d : devices) applyOverrides(d.entry.config, options);
    return devices;
}

// The stand-in's own keys steer the whole stand-in host, not one device.
void refuseHostSteering(const std::vector<RunDevice>& devices, const Options& options) {
    if (!options.devices) return;
    for (const RunDevice& d : devices)
        for (const char* key : {"standinFailCall", "standinCallDelayMs"})
            if (d.entry.config.isMember(key))
                throw failure("invalid devices file " + *options.devices + ": data id " +
                              std::to_string(d.entry.dataId) + ": \"" + key +
                              "\" steers the whole stand-in host and is taken only without "
                              "--devices");
}

// Gives the device its data id, address and settings, and hands it its
// cached record.
void setUpDevice(RunDevice& d) {
    const AoSettingsMap aoSettings = readAoSettings(d.entry.config);
    const Json::Value signalValues = readSignalValues(d.entry.config);
    SMDSocketDevice& device = d.loaded->socketDevice();
    device.dataId = d.entry.dataId;
    device.deviceAddress = d.entry.address;
    device.aoSettings = aoSettings;
    // Before InitSetting starts any sampling thread, so rounds only ever read the values.
    if (!signalValues.isNull()) d.loaded->cabinet().jsonData_ = signalValues;

    // A device whose InitSetting failed is still whole (its destructor only
    // ends a thread it started), so it is destroyed like any other.
    callDevice("InitSetting", [&] { device.InitSetting(d.entry.config); });
    requireSettingsTaken(*d.loaded, d.entry.address);
    if (d.entry.cache) loadCachedRecord(device, *d.entry.cache, d.cached);
}

// Caches that would overwrite the run's own files, steering of the host
// that is not allowed, settings that cannot be read: all end the run now.
void refuseBadSettings(const std::vector<RunDevice>& devices, const Options& options) {
    std::vector<const DeviceEntry*> entries;
    for (const RunDevice& d : devices) entries.push_back(&d.entry);
    refuseCachesOverRunFiles(entries, options);
    refuseHostSteering(devices, options);
    for (const RunDevice& d : devices) {
        readAoSettings(d.entry.config);
        readSignalValues(d.entry.config);
    }
}

// Each device's cache file read, and its writer made.
void openCacheFiles(std::vector<RunDevice>& devices, RunState& state) {
    for (RunDevice& d : devices) {
        if (!d.entry.cache) continue;
        prepareCacheFile(*d.entry.cache);
        d.cached = readCacheFile(*d.entry.cache);
        d.cacheWriter = std::make_unique<CacheWriter>(*d.entry.cache, state, cacheSyncDelay());
    }
}

int run(const std::vector<std::string>& args) {
    // The state outlives the signal thread that reports to it; the watcher
    // comes before any thread, so that every thread inherits the blocked signals.
    RunState state;
    SignalWatcher signals;

    const Options options = parseOptions(args);
    if (options.action != Options::Action::Run) {
        signals.unblock();
        return answerWithoutRunning(options);
    }

    std::vector<RunDevice> devices = devicesOf(options);
    refuseBadSettings(devices, options);
    const std::string failCall = readFailCall(devices.front().entry.config);
    const CallDelays delays = readCallDelays(devices.front().entry.config);
    // Every input is read, or refused, before the plug-in is loaded.
    openCacheFiles(devices, state);
    state.setDevices(devices.size());

    std::optional<EventLog> events;
    if (options.events) events.emplace(*options.events);

    signals.start([&state](int) { state.requestStop(); });

    CallHandler handler(options, state, events ? &*events : nullptr, devices);
    // Without an event log the host wants the records alone (CallHandler).
    ObserverInstalled observer(
        [&handler](const SMDVDevice& from, const standin::HostCallView& call) {
            handler(from, call);
        },
        events ? standin::ObservedCalls::All : standin::ObservedCalls::Records);
    steerHost(failCall, delays);

    // A device that fails to be made or set up ends the run; those made are
    // destroyed first, so that each one's thread has ended before the
    // handler and the state it reports to go away. All are made before any
    // starts a thread whose calls the handler looks up among them.
    struct DestroyAll {
        std::vector<RunDevice>& devices;
        ~DestroyAll() {
            for (auto it = devices.rbegin(); it != devices.rend(); ++it) it->loaded.reset();
        }
    } destroyAll{devices};
    for (RunDevice& d : devices) d.loaded.emplace(options.plugin);
    for (RunDevice& d : devices) setUpDevice(d);
    if (!options.devices) checkRecordsCanCome(options, state);
    return drive(devices, options, state);
}

}  // namespace
}  // namespace smdhost

int main(int argc, char** argv) {
    try {
        return smdhost::run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const smdhost::HostExit& e) {
        lvc::errorLine("smdhost: ", e.what());
        return e.code;
    } catch (const std::exception& e) {
        lvc::errorLine("smdhost: ", e.what());
        return smdhost::kExitFailure;
    }
}
