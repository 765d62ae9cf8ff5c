// What the process has used so far: CPU seconds and peak resident memory.
#pragma once

#include <sys/resource.h>

struct ProcessUsage {
    double cpuSeconds;     // user + system, all threads
    double systemSeconds;  // the kernel's part of cpuSeconds
    long peakRssKiB;
};

inline ProcessUsage processUsage() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return {seconds(u.ru_utime) + seconds(u.ru_stime), seconds(u.ru_stime), u.ru_maxrss};
}
