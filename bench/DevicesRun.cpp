#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>

#include "BenchDevice.h"
#include "BenchRuns.h"
#include "ExtraDescriptors.h"
#include "HostCalls.h"
#include "ProcessUsage.h"
#include "SMDVDevice.h"
#include "Stats.h"

namespace {

using Clock = std::chrono::steady_clock;

// When each device published its rounds, in seconds since the run began.
class PublishLog {
public:
    explicit PublishLog(Clock::time_point start) : start_(start) {}

    void record(int dataId) {
        // Taken before the lock, so that waiting for another device's entry does not shift the
        // time.
        const double at = std::chrono::duration<double>(Clock::now() - start_).count();
        std::lock_guard<std::mutex> lock(mutex_);
        times_[dataId].push_back(at);
    }

    // Hands out a copy made under the lock, so the caller can go through it while devices still
    // record.
    std::map<int, std::vector<double>> snapshot() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return times_;
    }

private:
    Clock::time_point start_;
    mutable std::mutex mutex_;
    std::map<int, std::vector<double>> times_;
};

// What the kernel counted for the process's threads so far (each thread's
// /proc schedstat): time on a processor, and time runnable but waiting for
// one. The second is what a walk loses to the device threads' own processors
// being busy, apart from what it waits for its agent.
struct ThreadsSchedule {
    double runSeconds = 0;
    double queuedSeconds = 0;
};

ThreadsSchedule threadsSchedule() {
    ThreadsSchedule out;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return out;
    // One entry per thread: bounded by the devices the run made.
    while (const dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream stat(std::string("/proc/self/task/") + entry->d_name + "/schedstat");
        unsigned long long run = 0, queued = 0;
        if (stat >> run >> queued) {
            out.runSeconds += static_cast<double>(run) / 1e9;
            out.queuedSeconds += static_cast<double>(queued) / 1e9;
        }
    }
    closedir(tasks);
    return out;
}

}  // namespace

Json::Value runDevices(const DevicesOptions& options) {
    const Clock::time_point start = Clock::now();
    PublishLog log(start);
    standin::setHostObserver([&log](const SMDVDevice& device, const standin::HostCallView& call) {
        if (call.is("SendSP")) log.record(device.DataId());
    });

    Json::Value result(Json::objectValue);
    {
        if (options.agents.empty()) throw std::runtime_error("no agent to walk");
        const standin::LoadedPlugin plugin(options.plugin);
        const ExtraDescriptors extra(options.extraDescriptors);
        const ProcessUsage usageBefore = processUsage();
        std::vector<Json::Value> configs;
        for (const AgentTarget& agent : options.agents) {
            configs.push_back(benchConfig(agent.community, options.maxRepetitions, true));
            if (!options.appSettingFile.empty())
                mergeAppSetting(configs.back(), options.appSettingFile);
        }
        std::vector<standin::DevicePtr> devices;
        devices.reserve(static_cast<std::size_t>(options.devices));
        for (int i = 0; i < options.devices; ++i) {
            const std::size_t agent = static_cast<std::size_t>(i) % options.agents.size();
            devices.push_back(
                createDevice(plugin, i + 1, options.agents[agent].address, configs[agent]));
        }

        // Making a device costs what its settings step costs (an SNMPv3 device's keys are
        // a megabyte of hashing each), which its rounds do not: apart, so that the rounds'
        // CPU can be read without it (the devices made first walk meanwhile).
        const ProcessUsage usageMade = processUsage();
        const ThreadsSchedule scheduleBefore = threadsSchedule();
        std::this_thread::sleep_for(std::chrono::duration<double>(options.seconds));
        const ProcessUsage usageAfter = processUsage();
        const ThreadsSchedule scheduleAfter = threadsSchedule();
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        const auto published = log.snapshot();
        // Each destructor stops its device's thread and waits for its walk.
        const Clock::time_point destroyStart = Clock::now();
        devices.clear();
        const double destroySeconds =
            std::chrono::duration<double>(Clock::now() - destroyStart).count();

        std::vector<double> perMinute, firstRound;
        std::size_t totalRounds = 0;
        int silent = 0;
        for (int id = 1; id <= options.devices; ++id) {
            auto it = published.find(id);
            if (it == published.end() || it->second.empty()) {
                ++silent;
                continue;
            }
            const std::vector<double>& times = it->second;
            totalRounds += times.size();
            firstRound.push_back(times.front());
            // The period between the first and the last round, free of the run's edges.
            if (times.size() >= 2)
                perMinute.push_back(60.0 * static_cast<double>(times.size() - 1) /
                                    (times.back() - times.front()));
        }

        result["devices"] = options.devices;
        result["agents"] = static_cast<Json::UInt64>(options.agents.size());
        result["extra_descriptors"] = options.extraDescriptors;
        result["highest_extra_descriptor"] = extra.highest();
        result["destroy_seconds"] = destroySeconds;
        result["max_repetitions"] = options.maxRepetitions;
        result["seconds"] = elapsed;
        result["rounds"] = static_cast<Json::UInt64>(totalRounds);
        result["devices_without_round"] = silent;
        result["rounds_per_device_per_minute"] = summarise(perMinute);
        result["rounds_per_device_per_minute"]["min"] = quantile(perMinute, 0.0);
        result["first_round_seconds"] = summarise(firstRound);
        result["cpu_seconds"] = usageAfter.cpuSeconds - usageBefore.cpuSeconds;
        result["make_cpu_seconds"] = usageMade.cpuSeconds - usageBefore.cpuSeconds;
        result["cpu_seconds_per_round"] = totalRounds
                                              ? (usageAfter.cpuSeconds - usageBefore.cpuSeconds) /
                                                    static_cast<double>(totalRounds)
                                              : 0.0;
        // From when the last device was made to the end of the run's wait.
        const double queued = scheduleAfter.queuedSeconds - scheduleBefore.queuedSeconds;
        result["run_queue_seconds"] = queued;
        result["run_queue_seconds_per_round"] =
            totalRounds ? queued / static_cast<double>(totalRounds) : 0.0;
        result["peak_rss_kib"] = static_cast<Json::Int64>(usageAfter.peakRssKiB);
        result["rss_before_devices_kib"] = static_cast<Json::Int64>(usageBefore.peakRssKiB);
        result["rss_per_device_kib"] =
            static_cast<double>(usageAfter.peakRssKiB - usageBefore.peakRssKiB) /
            static_cast<double>(std::max(options.devices, 1));
    }
    standin::setHostObserver({});
    return result;
}
