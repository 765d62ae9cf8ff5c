/*
 * Times a polled device's rounds in this process and, on request, interleaves them with other
 * walks of the same agent so that slow drifts of machine or agent fall on all of them alike.
 * runRounds makes the devices and walkers, warms them up, resets its counters, runs the timed
 * turns and then writes samples and process totals as JSON. Each kind of walk collects into its
 * own Samples, and a null Samples pointer marks a warm-up walk. runWalks is the plain counterpart:
 * bare walks in a row, counted but not timed.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
// Without the valgrind header both requests expand to nothing and leave empty statements behind.
#define CALLGRIND_DUMP_STATS_AT(what)
#endif

#include "BareWalk.h"
#include "BenchDevice.h"
#include "BenchRuns.h"
#include "ExtraDescriptors.h"
#include "FullSignalSet.h"
#include "HostCalls.h"
#include "ProcessUsage.h"
#include "Stats.h"

namespace {

// Wall and thread-CPU seconds of each timed walk of one kind.
struct Samples {
    std::vector<double> wall;
    std::vector<double> cpu;

    // The two vectors grow together, so entry k of both belongs to the same walk.
    void add(double wallSeconds, double cpuSeconds) {
        wall.push_back(wallSeconds);
        cpu.push_back(cpuSeconds);
    }

    // The name "wall" yields the keys "wall_samples" and "wall_cpu_samples"; a kind that never ran
    // yields empty arrays.
    void write(Json::Value& out, const std::string& name) const {
        Json::Value& w = out[name + "_samples"] = Json::Value(Json::arrayValue);
        for (double v : wall) w.append(v);
        Json::Value& c = out[name + "_cpu_samples"] = Json::Value(Json::arrayValue);
        for (double v : cpu) c.append(v);
    }
};

// The order of the n walks of turn `turn`: the n rotations of 0 .. n-1 in
// turn, then the same reversed, so that none of them always meets the machine
// (or the agent) in the state one other left it in: each comes first as often
// as the others, and each pair comes in both orders (for three walks, all six
// orders).
std::vector<int> turnOrder(int turn, int n) {
    std::vector<int> order(static_cast<std::size_t>(n));
    // For n = 3, turn 1 gives 1, 2, 0; turn 4 makes the same rotation, but 4 / 3 is odd, so it is
    // reversed to 0, 2, 1. The orders balance fully after 2n turns, so 6 for three walks and 12
    // for six.
    for (int k = 0; k < n; ++k) order[static_cast<std::size_t>(k)] = (k + turn) % n;
    if ((turn / n) % 2 == 1) std::reverse(order.begin(), order.end());
    return order;
}

}  // namespace

Json::Value runRounds(const RoundsOptions& options) {
    std::atomic<int> published{0};
    standin::setHostObserver(
        [&published](const SMDVDevice&, const standin::HostCallView& call) {
            if (call.is("SendSP")) ++published;
        },
        standin::ObservedCalls::Records);

    Json::Value result(Json::objectValue);
    {
        // Declared before the devices so that it is destroyed after them.
        const standin::LoadedPlugin plugin(options.plugin);
        Json::Value config = benchConfig(options.agent.community, options.maxRepetitions, false);
        if (!options.appSettingFile.empty()) mergeAppSetting(config, options.appSettingFile);
        auto device = createDevice(plugin, 1, options.agent.address, config);
        // The cast is unchecked: it relies on the plug-in making exactly this device type.
        auto& cabinet = static_cast<CabinetDevice&>(*device);
        if (options.mode != kAsConfigured) loadFullSignalSet(cabinet, options.mode);

        // Made after the device, whose set-up readies net-snmp for SNMPv3.
        std::optional<BareV3User> bareUser;
        if (!options.bareUserFile.empty()) bareUser = bareV3UserFrom(options.bareUserFile);
        // Both walkers are made even without bareWalk, because options.walker may choose one of
        // them for the timed rounds.
        BareWalker bareOpen(options.agent, options.maxRepetitions, false, bareUser);
        BareWalker bareKept(options.agent, options.maxRepetitions, true, bareUser);
        standin::DevicePtr v2cDevice;
        std::optional<BareWalker> v2cOpen, v2cKept;
        if (options.v2cBeside) {
            // Takes a plain benchConfig, without the keys of appSettingFile, and gets no full
            // signal set whatever options.mode says.
            v2cDevice =
                createDevice(plugin, 2, options.agent.address,
                             benchConfig(options.agent.community, options.maxRepetitions, false));
            v2cOpen.emplace(options.agent, options.maxRepetitions, false);
            v2cKept.emplace(options.agent, options.maxRepetitions, true);
        }
        std::size_t bareVariables = 0;
        int bareIncomplete = 0;
        Samples driver, open, kept, crowded, v2cDriver, v2cOpenWalks, v2cKeptWalks;
        // The variable count is that of the latest walk, while incomplete walks add up.
        const auto walkBare = [&](BareWalker& walker, Samples* samples) {
            const BareWalkResult walk = walker.walk();
            if (samples != nullptr) samples->add(walk.seconds, walk.cpuSeconds);
            bareVariables = walk.variables;
            bareIncomplete += walk.completed ? 0 : 1;
        };
        const auto refresh = [](CabinetDevice& device, Samples* samples) {
            // The CPU clock is read outside the wall-clock pair, so that reading it adds nothing
            // to the wall time. It counts this thread alone.
            const double cpuStart = threadCpuSeconds();
            const auto start = std::chrono::steady_clock::now();
            device.RefreshStatus();
            const auto end = std::chrono::steady_clock::now();
            if (samples != nullptr)
                samples->add(std::chrono::duration<double>(end - start).count(),
                             threadCpuSeconds() - cpuStart);
        };
        // The samples land where the caller says, whichever walker runs: with a bare walker
        // chosen, the "wall" results are that walker's times.
        const auto round = [&](Samples* samples) {
            switch (options.walker) {
            case Walker::bareOpen:
                return walkBare(bareOpen, samples);
            case Walker::bareKept:
                return walkBare(bareKept, samples);
            case Walker::driver:
                break;
            }
            refresh(cabinet, samples);
        };
        const auto v2cRound = [&](Samples* samples) {
            refresh(static_cast<CabinetDevice&>(*v2cDevice), samples);
        };

        // Besides settling caches, this lets bareKept and v2cKept open their sessions outside the
        // timed turns; with a warmup of 0 their first timed walk pays for it.
        for (int i = 0; i < options.warmup; ++i) {
            round(nullptr);
            if (options.bareWalk) {
                walkBare(bareOpen, nullptr);
                walkBare(bareKept, nullptr);
            }
            if (options.bareWalk && options.v2cBeside) {
                v2cRound(nullptr);
                walkBare(*v2cOpen, nullptr);
                walkBare(*v2cKept, nullptr);
            }
        }
        // Walks cut short during warm-up are not held against the timed ones.
        bareIncomplete = 0;

        published = 0;
        // Under callgrind the timed rounds are counted apart from start-up and warm-up.
        CALLGRIND_ZERO_STATS;
        const ProcessUsage usageBefore = processUsage();
        driver.wall.reserve(static_cast<std::size_t>(options.rounds));
        std::string go;
        for (int i = 0; i < options.rounds; ++i) {
            // End of input leaves the loop early, so later figures use the number of samples
            // taken, not options.rounds.
            if (options.paced && !std::getline(std::cin, go)) break;
            if (options.extraDescriptors > 0) {
                // The descriptors are opened before the round's clocks start and closed after they
                // stop, so the samples show only what their presence costs.
                const auto crowd = [&] {
                    const ExtraDescriptors extra(options.extraDescriptors);
                    round(&crowded);
                };
                // Turn 0 runs crowded then plain, turn 1 plain then crowded, so neither always
                // follows the other.
                if (i % 2 == 0) crowd();
                round(&driver);
                if (i % 2 == 1) crowd();
            } else if (options.bareWalk) {
                // Numbers 3 to 5 come up only with v2cBeside, which is what makes it valid to
                // dereference the v2c device and walkers below.
                for (int which : turnOrder(i, options.v2cBeside ? 6 : 3)) {
                    if (which == 0) round(&driver);
                    if (which == 1) walkBare(bareOpen, &open);
                    if (which == 2) walkBare(bareKept, &kept);
                    if (which == 3) v2cRound(&v2cDriver);
                    if (which == 4) walkBare(*v2cOpen, &v2cOpenWalks);
                    if (which == 5) walkBare(*v2cKept, &v2cKeptWalks);
                }
            } else {
                round(&driver);
            }
            // std::endl flushes, without which the program waiting on a pipe might not see the
            // line and both would stall.
            if (options.paced) std::cout << kPacedRoundDone << std::endl;
        }
        CALLGRIND_DUMP_STATS_AT("timed rounds");
        const ProcessUsage usageAfter = processUsage();

        // The divisor is 1 when no round ran, which avoids dividing by zero.
        const double rounds = driver.wall.empty() ? 1.0 : static_cast<double>(driver.wall.size());
        result["rounds"] = static_cast<Json::UInt64>(driver.wall.size());
        // Counts SendSP calls from every device here, crowded and v2c rounds included, so it need
        // not match "rounds".
        result["published"] = published.load();
        result["mode"] = cabinet.b_mode_.load();
        result["max_repetitions"] = options.maxRepetitions;
        result["signals"] = (options.mode == 1 || options.mode == 5) ? fullSignalCount() : 0;
        result["wall_seconds"] = summarise(driver.wall);
        driver.write(result, "wall");
        if (options.extraDescriptors > 0) {
            crowded.write(result, "crowded");
            result["extra_descriptors"] = options.extraDescriptors;
        }
        if (options.walker != Walker::driver) {
            result["bare_variables"] = static_cast<Json::UInt64>(bareVariables);
            result["bare_incomplete"] = bareIncomplete;
        }
        if (options.bareWalk) {
            open.write(result, "bare");
            kept.write(result, "kept");
            result["bare_variables"] = static_cast<Json::UInt64>(bareVariables);
            result["bare_incomplete"] = bareIncomplete;
            result["bare_security"] = bareUser ? "v3" : "v2c";
        }
        if (options.bareWalk && options.v2cBeside) {
            v2cDriver.write(result, "v2c_wall");
            v2cOpenWalks.write(result, "v2c_bare");
            v2cKeptWalks.write(result, "v2c_kept");
        }
        // The totals are process-wide over the whole timed loop, so CPU spent on bare, v2c or
        // crowded walks is included, though only the driver samples are counted in the divisor.
        result["cpu_seconds_per_round"] = (usageAfter.cpuSeconds - usageBefore.cpuSeconds) / rounds;
        result["system_cpu_seconds_per_round"] =
            (usageAfter.systemSeconds - usageBefore.systemSeconds) / rounds;
    }
    // The observer refers to the local `published`, so it is removed before that goes out of
    // scope, and after the block has destroyed the devices.
    standin::setHostObserver({});
    return result;
}

Json::Value runWalks(const WalksOptions& options) {
    BareWalker walker(options.agent, options.maxRepetitions, options.keepSession);
    int incomplete = 0;
    std::size_t variables = 0;
    for (int i = 0; i < options.walks; ++i) {
        const BareWalkResult walk = walker.walk();
        incomplete += walk.completed ? 0 : 1;
        // Holds the last walk's count only, and stays 0 when no walk is asked for; `incomplete`
        // covers all of them.
        variables = walk.variables;
    }
    Json::Value result(Json::objectValue);
    result["walks"] = options.walks;
    result["incomplete"] = incomplete;
    result["variables"] = static_cast<Json::UInt64>(variables);
    return result;
}
