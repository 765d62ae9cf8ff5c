// smdhost --check PLUGIN: what an integrator must know on the controller
// before the host loads the plug-in, asked of the dynamic loader itself
// rather than of ldconfig, ldd or readelf.
#pragma once

#include <string>

namespace smdhost {

// Exit codes of --check.
constexpr int kCheckLoads = 0;
constexpr int kCheckFails = 1;

// Loads the plug-in as the host would and writes on standard output the
// libraries it needs with the paths the loader found (or why one was not
// found), the net-snmp version and the SNMPv3 protocols it offers, glibc's
// version, whether the loaded C++ runtime and the other libraries define
// every symbol version the plug-in asks for, and whether its entry point is
// there. kCheckLoads when it loads and get_providers is found; otherwise
// kCheckFails, the last line saying what is missing.
int checkPlugin(const std::string& path);

}  // namespace smdhost
