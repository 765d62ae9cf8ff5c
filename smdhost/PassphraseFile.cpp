#include "PassphraseFile.h"

#include <cstdio>
#include <optional>

#include <sys/stat.h>

#include "BoundedRead.h"
#include "HostExit.h"

namespace smdhost {
namespace {

// A passphrase is at most a few hundred bytes; a larger file is not one.
constexpr ReadLimit kPassphraseLimit{4096, "4 KiB"};

// Any permission for the group or others, as ssh refuses a private key: the
// status is that of the file opened, so it cannot be swapped in between.
constexpr mode_t kOthersBits = S_IRWXG | S_IRWXO;

std::string modeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

}  // namespace

std::string readPassphraseFile(const std::string& path, const std::string& what) {
    const auto ownerOnly = [&](const struct stat& info) {
        if ((info.st_mode & kOthersBits) != 0)
            throw failure(what + " " + path + " is open to its group or others (mode " +
                          modeText(info.st_mode) +
                          "); it must be readable by its owner only "
                          "(chmod 600)");
    };
    std::optional<std::string> text = readBoundedFile(path, what, kPassphraseLimit, FileKinds::Any, ownerOnly);
    if (!text) throw failure("cannot read " + what + " " + path + ": no such file");
    if (!text->empty() && text->back() == '\n') text->pop_back();
    if (!text->empty() && text->back() == '\r') text->pop_back();
    return *text;
}

}  // namespace smdhost
