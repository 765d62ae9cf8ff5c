#include "PassphraseFile.h"

#include <optional>

#include "BoundedRead.h"
#include "HostExit.h"

namespace smdhost {
namespace {

// A passphrase is at most a few hundred bytes; a larger file is not one.
constexpr ReadLimit kPassphraseLimit{4096, "4 KiB"};

}  // namespace

std::string readPassphraseFile(const std::string& path, const std::string& what) {
    std::optional<std::string> text = readBoundedFile(path, what, kPassphraseLimit);
    if (!text) throw failure("cannot read " + what + " " + path + ": no such file");
    if (!text->empty() && text->back() == '\n') text->pop_back();
    if (!text->empty() && text->back() == '\r') text->pop_back();
    return *text;
}

}  // namespace smdhost
