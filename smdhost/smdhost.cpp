// smdhost: plays the monitoring host from a shell. It loads a driver plug-in,
// makes one device, configures it and drives its rounds; see README.md.
//
// The host polls: RefreshStatus at once and then every --poll seconds, on a
// polling thread of its own (PollWorker). A device that samples on its own
// thread returns from RefreshStatus at once, so the same loop serves both
// modes without reading the device's settings. The main thread waits for
// the rounds, a signal, the deadline or a failure, and then ends the run:
// the polling stops, the device is told to stop sampling, which ends a walk
// in progress, polled or on the device's own thread; once the polling thread
// has left the device, the device is destroyed.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "BoundedRead.h"
#include "CacheFile.h"
#include "ConfigFile.h"
#include "ConfigOverrides.h"
#include "EventLog.h"
#include "ExceptionText.h"
#include "HostCalls.h"
#include "HostExit.h"
#include "LineOutput.h"
#include "LoadedCabinet.h"
#include "PluginVersionText.h"
#include "PollWorker.h"
#include "RecordListing.h"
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
    explicit ObserverInstalled(standin::HostObserver observer) {
        standin::setHostObserver(std::move(observer));
    }
    ~ObserverInstalled() {
        standin::setHostObserver({});
        standin::resetHostBehaviour();
    }
    ObserverInstalled(const ObserverInstalled&) = delete;
    ObserverInstalled& operator=(const ObserverInstalled&) = delete;
};

// What the host does with each call the device makes of it.
class CallHandler {
public:
    CallHandler(const Options& options, RunState& state, EventLog* events)
        : options_(options), state_(state), events_(events) {}

    // A record's bytes are taken as the call carried them; the event line,
    // and so the call's JSON, is made only when events are written.
    void operator()(const standin::HostCallView& call) {
        const bool isRecord = call.is("SendSP") || call.is("SaveDeviceHistory");
        std::optional<std::string> bytes;
        if (isRecord) bytes = std::string(reinterpret_cast<const char*>(call.data()), call.size());
        if (call.carriesData() && events_ != nullptr) {
            const std::optional<std::string> fields =
                bytes ? lvc::recordFieldsJson(*bytes) : std::nullopt;
            if (!events_->write(call, fields.value_or("")))
                state_.fail("cannot write events to " + *options_.events);
        }
        if (!bytes) return;
        if (call.is("SendSP")) {
            const long round = state_.published();
            if (events_ == nullptr && !options_.quiet) {
                std::lock_guard<std::mutex> lock(printMutex_);
                lvc::writeLine(stdout, lvc::listRecord(round, *bytes));
            }
        } else if (options_.cache) {
            try {
                writeCacheFile(*options_.cache, *bytes);
            } catch (const HostExit& e) {
                state_.fail(e.what());
            }
        }
    }

private:
    const Options& options_;
    RunState& state_;
    EventLog* events_;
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

int drive(LoadedCabinet& loaded, const Options& options, RunState& state) {
    std::optional<PollWorker> poller;
    const RunState::Snapshot before = state.snapshot();
    if (!roundsReached(options, state) && !before.stop && !before.failure)
        poller.emplace(loaded.socketDevice(), seconds(options.pollSeconds), options.rounds, state,
                       pollEntryDelay());

    RunEnd end = waitForEnd(options, state);
    if (poller) poller->stop();
    // The polling thread starts no call once the rounds came; the one in
    // progress has published the last record and only ends its round, which
    // may still fail. Any other end stops a walk in progress at once.
    if (!end.finishRound) loaded.stopSampling();
    if (poller) {
        poller->join();
        const std::optional<std::string> why = state.failure();
        if (end.finishRound && why) end = {kExitFailure, *why, false};
    }
    // No thread of ours is inside the device any more; its own sampling
    // thread, stopped or not, is joined by its destructor.
    loaded.destroy();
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

// --help, --version and --dump: answered without loading a device.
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
    case Options::Action::Run:
        break;
    }
    return kExitDone;
}

int run(const std::vector<std::string>& args) {
    // The state outlives the signal thread that reports to it; the watcher
    // comes before any thread, so that every thread inherits the blocked signals.
    RunState state;
    SignalWatcher signals;

    const Options options = parseOptions(args);
    if (options.action != Options::Action::Run) return answerWithoutRunning(options);

    Json::Value config = readDeviceConfig(options.config);
    applyOverrides(config, options);
    const AoSettingsMap aoSettings = readAoSettings(config);
    const Json::Value signalValues = readSignalValues(config);
    const std::string failCall = readFailCall(config);
    const CallDelays delays = readCallDelays(config);
    // Every input is read, or refused, before the plug-in is loaded.
    std::optional<std::string> cached;
    if (options.cache) {
        prepareCacheFile(*options.cache);
        cached = readCacheFile(*options.cache);
    }

    std::optional<EventLog> events;
    if (options.events) events.emplace(*options.events);

    signals.start([&state](int) { state.requestStop(); });

    CallHandler handler(options, state, events ? &*events : nullptr);
    ObserverInstalled observer(
        [&handler](const SMDVDevice&, const standin::HostCallView& call) { handler(call); });
    steerHost(failCall, delays);

    // Destroyed before everything above, so the device's thread has ended
    // before the handler and the state it reports to go away.
    LoadedCabinet loaded(options.plugin);
    SMDSocketDevice& device = loaded.socketDevice();
    device.dataId = options.dataId;
    device.deviceAddress = options.address;
    device.aoSettings = aoSettings;
    // Before InitSetting starts any sampling thread, so rounds only ever read the values.
    if (!signalValues.isNull()) loaded.cabinet().jsonData_ = signalValues;

    // A device whose InitSetting failed is still whole (its destructor only
    // ends a thread it started), so it is destroyed like any other.
    callDevice("InitSetting", [&] { device.InitSetting(config); });
    if (options.cache) loadCachedRecord(device, *options.cache, cached);
    checkRecordsCanCome(options, state);
    return drive(loaded, options, state);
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
