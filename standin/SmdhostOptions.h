// smdhost's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace smdhost {

struct Options {
    std::string address;  // the device's peer name; empty: no walk reaches anything
    int dataId = 1;
    std::optional<std::string> config;  // a JSON file; none: the configuration is {}
    std::optional<long> rounds;         // stop after this many published records
    double pollSeconds = 5.0;
    std::optional<std::string> cache;
    std::optional<std::string> events;  // "-" is standard output
    std::optional<double> deadlineSeconds;
    std::string plugin;
};

extern const char* const kUsage;

// Throws HostExit (exit code 2) naming the offending argument.
Options parseOptions(const std::vector<std::string>& args);

}  // namespace smdhost
