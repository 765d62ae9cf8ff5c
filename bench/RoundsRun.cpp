#include <atomic>
#include <chrono>
#include <iostream>
#include <string>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(what)
#endif

#include "BareWalk.h"
#include "BenchDevice.h"
#include "BenchRuns.h"
#include "FullSignalSet.h"
#include "HostCalls.h"
#include "ProcessUsage.h"
#include "Stats.h"

Json::Value runRounds(const RoundsOptions& options) {
    std::atomic<int> published{0};
    standin::setHostObserver([&published](const SMDVDevice&, const standin::HostCallView& call) {
        if (call.is("SendSP")) ++published;
    });

    Json::Value result(Json::objectValue);
    {
        const standin::LoadedPlugin plugin(options.plugin);
        auto device =
            createDevice(plugin, 1, options.agent.address,
                         benchConfig(options.agent.community, options.maxRepetitions, false));
        auto& cabinet = static_cast<CabinetDevice&>(*device);
        if (options.mode != kAsConfigured) loadFullSignalSet(cabinet, options.mode);

        for (int i = 0; i < options.warmup; ++i) cabinet.RefreshStatus();

        published = 0;
        // Under callgrind the timed rounds are counted apart from start-up and warm-up.
        CALLGRIND_ZERO_STATS;
        const ProcessUsage usageBefore = processUsage();
        std::vector<double> wall;
        wall.reserve(static_cast<std::size_t>(options.rounds));
        std::vector<double> bare;
        std::size_t bareVariables = 0;
        int bareIncomplete = 0;
        const auto walkBare = [&] {
            const BareWalkResult walk = bareWalk(options.agent, options.maxRepetitions);
            bare.push_back(walk.seconds);
            bareVariables = walk.variables;
            bareIncomplete += walk.completed ? 0 : 1;
        };
        std::string go;
        for (int i = 0; i < options.rounds; ++i) {
            if (options.paced && !std::getline(std::cin, go)) break;
            if (options.bareWalk && i % 2 == 1) walkBare();
            const auto start = std::chrono::steady_clock::now();
            cabinet.RefreshStatus();
            const auto end = std::chrono::steady_clock::now();
            wall.push_back(std::chrono::duration<double>(end - start).count());
            if (options.bareWalk && i % 2 == 0) walkBare();
            if (options.paced) std::cout << kPacedRoundDone << std::endl;
        }
        CALLGRIND_DUMP_STATS_AT("timed rounds");
        const ProcessUsage usageAfter = processUsage();

        const double rounds = wall.empty() ? 1.0 : static_cast<double>(wall.size());
        result["rounds"] = static_cast<Json::UInt64>(wall.size());
        result["published"] = published.load();
        result["mode"] = cabinet.b_mode_.load();
        result["max_repetitions"] = options.maxRepetitions;
        result["signals"] = (options.mode == 1 || options.mode == 5) ? fullSignalCount() : 0;
        result["wall_seconds"] = summarise(wall);
        Json::Value& samples = result["wall_samples"] = Json::Value(Json::arrayValue);
        for (double w : wall) samples.append(w);
        if (options.bareWalk) {
            Json::Value& bareSamples = result["bare_samples"] = Json::Value(Json::arrayValue);
            for (double w : bare) bareSamples.append(w);
            result["bare_variables"] = static_cast<Json::UInt64>(bareVariables);
            result["bare_incomplete"] = bareIncomplete;
        }
        result["cpu_seconds_per_round"] = (usageAfter.cpuSeconds - usageBefore.cpuSeconds) / rounds;
        result["system_cpu_seconds_per_round"] =
            (usageAfter.systemSeconds - usageBefore.systemSeconds) / rounds;
    }
    standin::setHostObserver({});
    return result;
}
