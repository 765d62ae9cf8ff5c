/*
 * Guards against a cache path that names another file of the same run. The devices, config,
 * passphrase and events files are first collected with their identities, then each device's cache
 * is compared with that list, and the first match throws. Files are matched by identity instead of
 * by path text. The check only refuses, so it has to come before the first record is saved.
 */
#include "RunFiles.h"

#include <string>

#include "AppSettingOverrides.h"
#include "ConfigOverrides.h"
#include "FileIdentity.h"
#include "HostExit.h"

namespace smdhost {
namespace {

struct RunFile {
    std::string what;  // "the devices file"
    FileIdentity id;
};

std::vector<RunFile> filesOfTheRun(const std::vector<const DeviceEntry*>& devices,
                                   const Options& options) {
    // The whole list is built before any cache is looked at, so the cache of device 1 is also held
    // against the config file of device 2.
    std::vector<RunFile> files;
    if (options.devices) files.push_back({"the devices file", fileIdentity(*options.devices)});
    for (std::size_t i = 0; i < devices.size(); ++i) {
        if (!devices[i]->configFile) continue;
        // Numbers count from 1 and include devices without a config file: if only the second entry
        // has one, it is still "device 2".
        const std::string what = options.devices
                                     ? "the config file of device " + std::to_string(i + 1)
                                     : std::string("the config file");
        files.push_back({what, fileIdentity(*devices[i]->configFile)});
    }
    for (const AppSettingOverride& o : kAppSettingOverrides) {
        if (o.kind != OverrideKind::PassphraseFile) continue;
        const auto given = options.appSettings.find(o.key);
        if (given != options.appSettings.end())
            files.push_back({"the " + passphraseFileWhat(o.option), fileIdentity(given->second)});
    }
    // "-" stands for standard output, so there is no file to compare.
    if (options.events && *options.events != "-")
        files.push_back({"the events file", fileIdentity(*options.events)});
    return files;
}

}  // namespace

void refuseCachesOverRunFiles(const std::vector<const DeviceEntry*>& devices,
                              const Options& options) {
    const std::vector<RunFile> files = filesOfTheRun(devices, options);
    for (std::size_t i = 0; i < devices.size(); ++i) {
        if (!devices[i]->cache) continue;
        const FileIdentity cache = fileIdentity(*devices[i]->cache);
        for (const RunFile& file : files) {
            if (!sameFile(cache, file.id)) continue;
            std::string line = "cache file " + *devices[i]->cache + " is " + file.what +
                               "; every saved record would replace it";
            if (options.devices)
                line = "invalid devices file " + *options.devices + ": device " +
                       std::to_string(i + 1) + ": " + line;
            throw failure(line);
        }
    }
}

}  // namespace smdhost
