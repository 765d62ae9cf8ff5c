#include "PluginCheck.h"

#include <algorithm>
#include <cstddef>
#include <dlfcn.h>
#include <gnu/libc-version.h>
#include <link.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "BoundedRead.h"
#include "ElfDynamicInfo.h"
#include "HostExit.h"
#include "LineOutput.h"
#include "PluginLoader.h"
#include "PluginVersionText.h"
#include "SnmpV3Settings.h"
#include "UsmSelfTest.h"

namespace smdhost {
namespace {

// One library the plug-in needs, as the loader resolved it.
struct Resolved {
    std::string name;
    void* handle = nullptr;  // null: not found
    std::string path;        // or why it was not found
};

template <typename... Parts>
void say(Parts&&... parts) {
    lvc::writeLine(stdout, lvc::lineText(std::forward<Parts>(parts)...));
}

const char* const kUnknownLoaderError = "unknown loader error";

std::string loaderError() {
    const char* text = dlerror();
    return text != nullptr ? text : kUnknownLoaderError;
}

std::string pathOf(void* handle) {
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr)
        return "(path unknown)";
    return map->l_name;
}

// With the plug-in loaded, its libraries are there already (RTLD_NOLOAD
// finds the very objects it was bound to); without it, each is loaded on
// its own, to learn which one the loader cannot find.
Resolved resolve(const std::string& name, bool pluginLoaded) {
    Resolved r{name, nullptr, ""};
    r.handle = dlopen(name.c_str(), RTLD_LAZY | RTLD_LOCAL | (pluginLoaded ? RTLD_NOLOAD : 0));
    r.path = r.handle != nullptr ? pathOf(r.handle) : "not found (" + loaderError() + ")";
    return r;
}

template <typename Function>
Function symbolOf(void* handle, const char* name) {
    return standin::asFunction<Function>(handle != nullptr ? dlsym(handle, name) : nullptr);
}

// The library's own calls that the plug-in's protocol self-test makes.
lvc::UsmCalls usmCallsOf(void* library) {
    lvc::UsmCalls calls{};
    calls.authType = symbolOf<decltype(calls.authType)>(library, "sc_get_authtype");
    calls.privType = symbolOf<decltype(calls.privType)>(library, "sc_get_privtype");
    calls.generateKu = symbolOf<decltype(calls.generateKu)>(library, "generate_Ku");
    calls.encrypt = symbolOf<decltype(calls.encrypt)>(library, "sc_encrypt");
    calls.decrypt = symbolOf<decltype(calls.decrypt)>(library, "sc_decrypt");
    return calls;
}

// "MD5, SHA, SHA-224 (not offered: SHA-384)": each protocol tried with the
// library as the plug-in tries it before it takes settings that name it.
template <std::size_t N>
std::string protocols(const std::array<lvc::UsmProtocol, N>& table, const lvc::UsmCalls& calls,
                      bool (*works)(const lvc::UsmProtocol&, const lvc::UsmCalls&)) {
    if (!calls.complete()) return "unknown (the library lacks the calls to try them)";
    std::string offered, missing;
    for (const lvc::UsmProtocol& p : table) {
        std::string& list = works(p, calls) ? offered : missing;
        list += (list.empty() ? "" : ", ") + std::string(p.name);
    }
    std::string text = offered.empty() ? "none" : offered;
    if (!missing.empty()) text += " (not offered: " + missing + ")";
    return text;
}

void netSnmpLines(const std::vector<Resolved>& libraries) {
    void* library = nullptr;
    for (const Resolved& r : libraries)
        if (r.name.rfind("libnetsnmp.so", 0) == 0) library = r.handle;
    if (library == nullptr) {
        say("net-snmp: not loaded");
        return;
    }
    using VersionQuery = const char* (*)();
    const auto version = symbolOf<VersionQuery>(library, "netsnmp_get_version");
    say("net-snmp: ", version != nullptr ? version() : "unknown");
    const lvc::UsmCalls calls = usmCallsOf(library);
    say("SNMPv3 authentication protocols: ",
        protocols(lvc::kAuthProtocols, calls, lvc::authProtocolWorks));
    say("SNMPv3 privacy protocols: ",
        protocols(lvc::kPrivProtocols, calls, lvc::privProtocolWorks));
}

bool defines(const std::optional<ElfDynamicInfo>& library, const std::string& version) {
    if (!library) return false;
    const std::vector<std::string>& defined = library->versionDefinitions;
    return std::find(defined.begin(), defined.end(), version) != defined.end();
}

// The symbol versions the plug-in asks of the libraries found, and those
// of them their library does not define ("PATH does not define VERSION").
struct VersionsAsked {
    std::size_t asked = 0;
    std::vector<std::string> missing;
};

VersionsAsked versionsAsked(const ElfDynamicInfo& plugin, const std::vector<Resolved>& libraries) {
    VersionsAsked out;
    for (const Resolved& r : libraries) {
        if (r.handle == nullptr) continue;
        std::string why;
        const std::optional<ElfDynamicInfo> library = readElfDynamicInfo(r.path, why);
        for (const VersionNeed& need : plugin.versionNeeds) {
            if (need.library != r.name) continue;
            ++out.asked;
            if (!defines(library, need.version))
                out.missing.push_back(r.path + " does not define " + need.version);
        }
    }
    return out;
}

bool isCxxRuntime(const std::string& library) { return library.rfind("libstdc++.so", 0) == 0; }

// Whether the C++ runtime loaded offers the highest GLIBCXX version the
// plug-in asks for; no line when it asks for none.
void cxxRuntimeLine(const ElfDynamicInfo& plugin, const std::vector<Resolved>& libraries,
                    const std::vector<std::string>& missing) {
    std::vector<std::string> cxx;
    for (const VersionNeed& need : plugin.versionNeeds)
        if (isCxxRuntime(need.library)) cxx.push_back(need.version);
    const std::string highest = highestVersion(cxx, "GLIBCXX_");
    if (highest.empty()) return;
    std::string runtime = "(not loaded)";
    for (const Resolved& r : libraries)
        if (isCxxRuntime(r.name) && r.handle != nullptr) runtime = r.path;
    const bool offered = std::none_of(missing.begin(), missing.end(), [&](const std::string& m) {
        return m.find(highest) != std::string::npos;
    });
    say("C++ runtime: ", runtime, offered ? " offers " : " lacks ", highest,
        ", the highest GLIBCXX version the plug-in asks for");
}

// Every symbol version the plug-in asks of a library that library defines;
// the missing ones go into `problems`.
void versionLines(const ElfDynamicInfo& plugin, const std::vector<Resolved>& libraries,
                  std::vector<std::string>& problems) {
    const VersionsAsked versions = versionsAsked(plugin, libraries);
    cxxRuntimeLine(plugin, libraries, versions.missing);
    say("symbol versions: ", versions.asked - versions.missing.size(), " of the ", versions.asked,
        " the plug-in asks of the libraries found are defined");
    problems.insert(problems.end(), versions.missing.begin(), versions.missing.end());
}

std::string versionOrNone(const std::string& path) {
    try {
        return pluginVersionText(path);
    } catch (const HostExit& e) {
        return "no version text";
    }
}

// Each library the plug-in needs, with the path the loader took it from;
// those it cannot find go into `problems`.
std::vector<Resolved> libraryLines(const ElfDynamicInfo& plugin, bool pluginLoaded,
                                   std::vector<std::string>& problems) {
    say("libraries, as the loader resolves them:");
    std::vector<Resolved> libraries;
    for (const std::string& name : plugin.needed) {
        libraries.push_back(resolve(name, pluginLoaded));
        say("  ", name, " => ", libraries.back().path);
        if (libraries.back().handle == nullptr) problems.push_back(name + " is not found");
    }
    return libraries;
}

}  // namespace

int checkPlugin(const std::string& path) {
    // A named pipe would hold the loader's open for ever, and a device would
    // be read without end: neither is opened for reading.
    if (const std::optional<std::string> kind = nonRegularFileKind(path)) {
        say("check: ", path, " is ", *kind, ", not a regular file; the host cannot load it");
        return kCheckFails;
    }
    std::vector<std::string> problems;
    say("plug-in: ", path, " (", versionOrNone(path), ")");
    say("glibc: ", gnu_get_libc_version());

    std::string why;
    const std::optional<ElfDynamicInfo> elf = readElfDynamicInfo(path, why);
    if (!elf) problems.push_back("cannot read the plug-in's ELF: " + why);

    // As the host loads it: every symbol bound now, kept to itself. A file
    // that its ELF reader refused (a plug-in cut short among them) is not
    // handed to the loader, which could crash on it.
    std::optional<standin::PluginLibrary> plugin;
    if (elf) plugin.emplace(path);
    const bool loaded = plugin && plugin->loaded();
    if (plugin && !loaded)
        problems.push_back("the loader refuses it: " + plugin->refusal(kUnknownLoaderError));

    std::vector<Resolved> libraries;
    if (elf) libraries = libraryLines(*elf, loaded, problems);
    netSnmpLines(libraries);
    if (elf) versionLines(*elf, libraries, problems);

    if (loaded) {
        const bool entry = plugin->symbol("get_providers") != nullptr;
        say("entry point: get_providers ", entry ? "found" : "missing");
        if (!entry) problems.push_back("it has no get_providers");
    }
    // The libraries stay loaded: the process ends next, and a library that
    // registered exit handlers must not go before them.
    if (problems.empty()) {
        say("check: ", path, " loads, and its entry point is there");
        return kCheckLoads;
    }
    for (const std::string& p : problems) say("missing: ", p);
    say("check: ", path, " cannot be loaded by the host");
    return kCheckFails;
}

}  // namespace smdhost
