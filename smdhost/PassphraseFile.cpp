#include "PassphraseFile.h"

#include <optional>

#include <sys/stat.h>

#include "BoundedRead.h"
#include "HostExit.h"
#include "OwnerOnlyFile.h"

namespace smdhost {
namespace {

// A passphrase is at most a few hundred bytes; a larger file is not one.
constexpr ReadLimit kPassphraseLimit{4096, "4 KiB"};

}  // namespace

std::string readPassphraseFile(const std::string& path, const std::string& what) {
    const auto ownerOnly = [&](const struct stat& info) {
        requireOwnerOnly(info.st_mode, what + " " + path);
    };
    std::optional<std::string> text =
        readBoundedFile(path, what, kPassphraseLimit, FileKinds::Any, ownerOnly);
    if (!text) throw failure("cannot read " + what + " " + path + ": no such file");
    if (!text->empty() && text->back() == '\n') text->pop_back();
    if (!text->empty() && text->back() == '\r') text->pop_back();
    return *text;
}

}  // namespace smdhost
