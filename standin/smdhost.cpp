// smdhost: plays the monitoring host from a shell. It loads a driver plug-in,
// makes one device, configures it and drives its rounds; see README.md.
//
// The host polls: RefreshStatus at once and then every --poll seconds. A
// device that samples on its own thread returns from RefreshStatus at once,
// so the same loop serves both modes without reading the device's settings.
// Signals, the deadline and the rounds count are looked at between polls; a
// walk in progress on this thread ends first.
#include <algorithm>
#include <chrono>
#include <exception>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "CacheFile.h"
#include "ConfigFile.h"
#include "EventLog.h"
#include "HexBytes.h"
#include "HostCalls.h"
#include "HostExit.h"
#include "LineOutput.h"
#include "PluginLoader.h"
#include "RecordListing.h"
#include "RunState.h"
#include "SignalWatcher.h"
#include "SmdhostOptions.h"
#include "StandinConfig.h"
#include "UniDataDevice.h"
#include "lowvoltagecabinet_Data.h"

namespace smdhost {
namespace {

using Clock = RunState::Clock;

// The device the cabinet driver makes. Only its template's members are
// reached, from the headers; none of the driver's code is linked in.
using CabinetDevice = UniDataDevice<lowvoltagecabinet_Data_t, SMDSocketDevice, 0>;

Clock::duration seconds(double s) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

// Runs one call into the device; an exception out of it ends the run.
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

    void operator()(const standin::HostCall& call) {
        if (call.carriesData && events_ != nullptr && !events_->write(call))
            state_.fail("cannot write events to " + *options_.events);
        if (call.call == "SendSP") {
            const std::optional<std::string> bytes = bytesOf(call);
            if (!bytes) return;
            // The main loop may see the count reached at once; it still waits
            // for this call to end, since it destroys the device first.
            const long round = state_.published();
            if (events_ == nullptr) {
                std::lock_guard<std::mutex> lock(printMutex_);
                lvc::writeLine(stdout, listRecord(round, *bytes));
            }
        } else if (call.call == "SaveDeviceHistory" && options_.cache) {
            const std::optional<std::string> bytes = bytesOf(call);
            if (!bytes) return;
            try {
                writeCacheFile(*options_.cache, *bytes);
            } catch (const HostExit& e) {
                state_.fail(e.what());
            }
        }
    }

private:
    std::optional<std::string> bytesOf(const standin::HostCall& call) {
        std::optional<std::string> bytes = fromHex(call.args["data"].asString());
        if (!bytes) state_.fail("the stand-in reported " + call.call + " without its bytes");
        return bytes;
    }

    const Options& options_;
    RunState& state_;
    EventLog* events_;
    std::mutex printMutex_;
};

void loadCachedRecord(SMDVDevice& device, const std::string& path) {
    const std::optional<std::string> bytes = readCacheFile(path);
    if (!bytes) return;
    int taken = 0;
    callDevice("LoadFromCache", [&] { taken = device.LoadFromCache(*bytes); });
    if (taken == 0)
        lvc::errorLine("smdhost: cache file ", path, " (", bytes->size(),
                       " bytes) refused by the device; not loaded");
}

int drive(SMDSocketDevice& device, const Options& options, const RunState& state) {
    const Clock::time_point start = Clock::now();
    std::optional<Clock::time_point> deadline;
    if (options.deadlineSeconds) deadline = start + seconds(*options.deadlineSeconds);
    Clock::time_point nextPoll = start;

    for (;;) {
        if (std::optional<std::string> why = state.failure()) throw failure(*why);
        if (options.rounds && state.publishedCount() >= *options.rounds) return kExitDone;
        if (state.stopRequested()) return kExitDone;

        const Clock::time_point now = Clock::now();
        if (deadline && now >= *deadline) {
            // Without --rounds the deadline is a plain time limit.
            if (!options.rounds) return kExitDone;
            std::ostringstream message;
            message << "deadline of " << *options.deadlineSeconds << " s passed with "
                    << state.publishedCount() << " of " << *options.rounds << " records published";
            throw HostExit(kExitDeadline, message.str());
        }
        if (now >= nextPoll) {
            callDevice("RefreshStatus", [&] { device.RefreshStatus(); });
            nextPoll += seconds(options.pollSeconds);
            continue;
        }
        state.waitUntil(deadline ? std::min(nextPoll, *deadline) : nextPoll);
    }
}

int run(const std::vector<std::string>& args) {
    // The state outlives the signal thread that reports to it; the watcher
    // comes before any thread, so that every thread inherits the blocked signals.
    RunState state;
    SignalWatcher signals;

    const Options options = parseOptions(args);
    const Json::Value config = readDeviceConfig(options.config);
    const AoSettingsMap aoSettings = readAoSettings(config);
    const Json::Value signalValues = readSignalValues(config);
    const std::string failCall = readFailCall(config);

    std::optional<EventLog> events;
    if (options.events) events.emplace(*options.events);

    signals.start([&state](int) { state.requestStop(); });

    CallHandler handler(options, state, events ? &*events : nullptr);
    ObserverInstalled observer(
        [&handler](const SMDVDevice&, const standin::HostCall& call) { handler(call); });
    if (!failCall.empty()) {
        standin::hostBehaviour().beforeCall = [failCall](const std::string& call) {
            if (call == failCall) throw std::runtime_error("stand-in fault in " + call);
        };
    }

    // Destroyed before everything above, so the device's thread has ended
    // before the handler and the state it reports to go away.
    LoadedDevice loaded = loadDevice(options.plugin);
    SMDSocketDevice& device = *loaded.socketDevice;
    device.dataId = options.dataId;
    device.deviceAddress = options.address;
    device.aoSettings = aoSettings;
    // Before InitSetting starts any sampling thread, so rounds only ever read
    // the values; without the key a plug-in other than the cabinet's may run.
    if (!signalValues.isNull()) static_cast<CabinetDevice&>(device).jsonData_ = signalValues;

    // A device whose InitSetting failed is still whole (its destructor only
    // ends a thread it started), so it is destroyed like any other.
    callDevice("InitSetting", [&] { device.InitSetting(config); });
    if (options.cache) loadCachedRecord(device, *options.cache);
    return drive(device, options, state);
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
