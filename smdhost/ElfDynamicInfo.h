// What a shared object's ELF file says about its dynamic linking: the
// libraries it needs (DT_NEEDED), the symbol versions it asks of each
// (.gnu.version_r) and those it defines (.gnu.version_d). Read from the file
// itself, so that a library the loader cannot load can still be named.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace smdhost {

struct VersionNeed {
    std::string library;  // "libstdc++.so.6"
    std::string version;  // "GLIBCXX_3.4.22"
};

struct ElfDynamicInfo {
    std::vector<std::string> needed;
    std::vector<VersionNeed> versionNeeds;
    std::vector<std::string> versionDefinitions;
};

// The file's dynamic linking, either ELF class, little- or big-endian as
// this machine is; nullopt with `why` set when the file cannot be read, is
// not a regular file, is no ELF shared object of this machine's byte order,
// or is cut short: a loadable segment reaches past its end, which the
// loader would map and then fault on.
std::optional<ElfDynamicInfo> readElfDynamicInfo(const std::string& path, std::string& why);

// "GLIBCXX_3.4.22" < "GLIBCXX_3.4.26": the numbers after the first "_",
// compared as numbers; names of other families compare as text.
bool versionLess(const std::string& a, const std::string& b);

// The highest version of `family` ("GLIBCXX_") among `names`; empty when none.
std::string highestVersion(const std::vector<std::string>& names, const std::string& family);

}  // namespace smdhost
