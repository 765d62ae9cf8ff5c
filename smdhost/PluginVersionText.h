// The version text a plug-in carries ("lowvoltagecabinet version X"), read
// from its file: `smdhost --version PLUGIN` tells which release a host would
// load without loading it, so none of the plug-in's code runs.
#pragma once

#include <string>

namespace smdhost {

// The text, up to its terminating zero byte. Throws HostExit (exit code 2)
// when the file cannot be read, is too large for a plug-in, or carries no
// such text:
//   "plug-in PATH carries no version text (\"lowvoltagecabinet version ...\")"
std::string pluginVersionText(const std::string& path);

}  // namespace smdhost
