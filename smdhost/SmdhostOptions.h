// smdhost's command line.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace smdhost {

struct Options {
    enum class Action { Run, Help, Version, Dump, Check };
    Action action = Action::Run;
    std::string helpText;  // for Action::Help: what --help prints

    std::string address;  // the device's peer name; empty: no walk reaches anything
    int dataId = 1;
    std::optional<std::string> config;  // a JSON file; none: the configuration is {}
    std::optional<long> rounds;         // stop after this many published records
    double pollSeconds = 5.0;
    std::optional<std::string> cache;
    std::optional<std::string> events;  // "-" is standard output
    std::optional<double> deadlineSeconds;
    std::optional<std::string> devices;  // a JSON file listing the devices, in place of
                                         // --address, --data-id, --config and --cache
    std::optional<std::string> dump;     // for Action::Dump: the record file to list
    // for Action::Version: empty, or the plug-in whose version to show; for
    // Action::Check: the plug-in to check
    std::string plugin;

    // "appSetting" values that replace the configuration's, by key, as given
    // (a passphrase as its file's name; "1" for a flag): the device checks
    // them as it checks the file's. The community is a secret.
    std::map<std::string, std::string> appSettings;
    bool quiet = false;  // no record listing: the lines alone, as the host runs
};

// "smdhost 1.1.0"
extern const char* const kVersionLine;

// Throws HostExit (exit code 2) naming the offending option; never shows a
// value given for --community.
Options parseOptions(const std::vector<std::string>& args);

}  // namespace smdhost
