// The SNMPv3 passphrases smdhost takes from files named on the command line
// (--auth-passphrase-file, --priv-passphrase-file), never as an option's
// value, which any user could read in the process list.
#pragma once

#include <string>

namespace smdhost {

// The file's text, one trailing newline (LF or CR LF) left out. `what` names
// the file in messages ("auth passphrase file"). Throws HostExit (exit code
// 2) for a file that cannot be read, is larger than 4 KiB, or that its group
// or others may read, write or run (its mode has any of 077), naming the
// file (and its mode) and never its text.
std::string readPassphraseFile(const std::string& path, const std::string& what);

}  // namespace smdhost
