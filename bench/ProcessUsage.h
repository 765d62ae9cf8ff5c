// What the process has used so far: CPU seconds and peak resident memory.
#pragma once

#include <sys/resource.h>

#include <fstream>
#include <string>

struct ProcessUsage {
    double cpuSeconds;     // user + system, all threads
    double systemSeconds;  // the kernel's part of cpuSeconds
    long peakRssKiB;       // high-water mark of this program's own memory
};

// VmHWM starts afresh with the program; getrusage's ru_maxrss would carry the
// parent's size over from before the exec, which hides a small program's own.
inline long peakRssKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmHWM:" && status >> value) return value;
        status.ignore(4096, '\n');
    }
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

inline ProcessUsage processUsage() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return {seconds(u.ru_utime) + seconds(u.ru_stime), seconds(u.ru_stime), peakRssKiB()};
}
