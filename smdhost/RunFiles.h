// The files one smdhost run reads and writes besides its caches: no cache may
// be one of them, however either is named, since every saved record replaces
// the cache file whole.
#pragma once

#include <vector>

#include "DeviceList.h"
#include "SmdhostOptions.h"

namespace smdhost {

// Throws HostExit (exit code 2) for a cache that is the devices file, a
// configuration file, a passphrase file or the events file of the run:
//   "invalid devices file FILE: device N: cache file C is WHAT; every saved
//    record would replace it" (with --devices)
//   "cache file C is WHAT; every saved record would replace it" (without)
// WHAT: "the devices file", "the config file" ("the config file of device M"),
// "the auth passphrase file", "the priv passphrase file", "the events file".
void refuseCachesOverRunFiles(const std::vector<const DeviceEntry*>& devices,
                              const Options& options);

}  // namespace smdhost
