// Files that hold a secret (a passphrase file, a configuration with a
// community or passphrases) may be open to their owner alone, as ssh wants of
// a private key: the status checked is that of the file opened, so it cannot
// be swapped in between.
#pragma once

#include <string>
#include <sys/stat.h>

#include "HostExit.h"

namespace smdhost {

// Any permission for the group or others.
constexpr mode_t kGroupOrOthersBits = S_IRWXG | S_IRWXO;

// "0644"
std::string modeText(mode_t mode);

// Throws HostExit (exit code 2) when the group or others have any
// permission on the file: "SUBJECT is open to its group or others (mode
// 0644); it must be readable by its owner only (chmod 600)".
void requireOwnerOnly(mode_t mode, const std::string& subject);

}  // namespace smdhost
