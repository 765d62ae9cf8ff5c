// What the built library asks of the loader and what it offers the host,
// read from its ELF header, dynamic section, version needs and dynamic symbol
// table. The controller build (LVC_CONTROLLER_BUILD) also holds it to what the
// controller provides. LVC_LINKAGE_PLUGIN in the environment points the checks
// at another copy of the library, such as the stripped one of a package.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <gtest/gtest.h>

#include "LvcVersion.h"

namespace {

std::string pluginPath() {
    const char* other = std::getenv("LVC_LINKAGE_PLUGIN");
    return other != nullptr && *other != '\0' ? other : LVC_PLUGIN_PATH;
}

// Standard output of a shell command; its exit status must be 0.
std::string commandOutput(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return out;
    }
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << " failed";
    return out;
}

std::string readelf(const std::string& options) {
    return commandOutput("readelf " + options + " -W '" + pluginPath() + "'");
}

std::vector<std::string> neededLibraries() {
    const std::string dynamic = readelf("-d");
    static const std::regex needed(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])");
    std::vector<std::string> out;
    for (std::sregex_iterator it(dynamic.begin(), dynamic.end(), needed), end; it != end; ++it)
        out.push_back((*it)[1]);
    return out;
}

struct DynamicSymbol {
    std::string size, type, bind, visibility, section, name;
};

std::vector<DynamicSymbol> dynamicSymbols() {
    std::istringstream lines(readelf("--dyn-syms"));
    std::vector<DynamicSymbol> out;
    std::string line;
    static const std::regex row(
        R"(^\s*\d+:\s+\S+\s+(\S+)\s+(\S+)\s+(\S+)\s+(\S+)\s+(\S+)\s+(\S+))");
    std::smatch m;
    while (std::getline(lines, line)) {
        if (!std::regex_search(line, m, row)) continue;
        std::string name = m[6];
        const std::size_t version = name.find('@');
        if (version != std::string::npos) name.resize(version);
        out.push_back({m[1], m[2], m[3], m[4], m[5], name});
    }
    return out;
}

const DynamicSymbol* findSymbol(const std::vector<DynamicSymbol>& symbols,
                                const std::string& name) {
    for (const DynamicSymbol& s : symbols)
        if (s.name == name) return &s;
    return nullptr;
}

TEST(LinkageTest, NeedsOnlyNetSnmpAndTheStandardRuntime) {
    // Sanitizer builds add their runtime; nothing else may appear, libssl and
    // libcrypto (which net-snmp's own link line brings) least of all.
    static const std::regex allowed(
        R"(libnetsnmp\.so\.\d+|libstdc\+\+\.so\.\d+|libm\.so\.\d+|libgcc_s\.so\.\d+|libc\.so\.\d+|libpthread\.so\.0|ld-linux[-\w.]*\.so\.\d+|lib(asan|ubsan|tsan)\.so\.\d+)");
    const std::vector<std::string> needed = neededLibraries();
    ASSERT_FALSE(needed.empty()) << "readelf found no NEEDED entries in " << pluginPath();
    bool netsnmp = false;
    for (const std::string& lib : needed) {
        EXPECT_TRUE(std::regex_match(lib, allowed)) << "unexpected NEEDED entry " << lib;
        netsnmp = netsnmp || lib.rfind("libnetsnmp.so.", 0) == 0;
    }
    EXPECT_TRUE(netsnmp) << "net-snmp's client library is not NEEDED";
}

TEST(LinkageTest, CarriesNoSearchPathAndNoTextRelocations) {
    // A search path would let whoever can create that folder supply
    // net-snmp; text relocations make the loader write to the code.
    const std::string dynamic = readelf("-d");
    for (const char* tag : {"(RUNPATH)", "(RPATH)", "(TEXTREL)"})
        EXPECT_EQ(dynamic.find(tag), std::string::npos) << tag << " in " << pluginPath();
    static const std::regex textrelFlag(R"(\(FLAGS\).*TEXTREL)");
    EXPECT_FALSE(std::regex_search(dynamic, textrelFlag)) << "DF_TEXTREL in " << pluginPath();
}

TEST(LinkageTest, ShowsItsReleaseAsText) {
    const std::string text = commandOutput("strings -a '" + pluginPath() + "'");
    EXPECT_NE(text.find("lowvoltagecabinet version " LVC_VERSION "\n"), std::string::npos);
}

TEST(LinkageTest, ExportsTheEntryPointAndTheLayoutMarker) {
    const std::vector<DynamicSymbol> symbols = dynamicSymbols();
    ASSERT_FALSE(symbols.empty());

    const DynamicSymbol* entry = findSymbol(symbols, "get_providers");
    ASSERT_NE(entry, nullptr) << "get_providers is not in the dynamic symbol table";
    EXPECT_EQ(entry->type, "FUNC");
    EXPECT_EQ(entry->bind, "GLOBAL");
    EXPECT_EQ(entry->visibility, "DEFAULT");
    EXPECT_NE(entry->section, "UND");

    const DynamicSymbol* marker = findSymbol(symbols, "lowvoltagecabinet_snmp_layout_marker");
    ASSERT_NE(marker, nullptr) << "the layout marker is not in the dynamic symbol table";
    EXPECT_EQ(marker->type, "OBJECT");
    EXPECT_EQ(marker->size, "40");
    EXPECT_NE(marker->section, "UND");
}

TEST(LinkageTest, ExportsTheDeviceAndProviderClasses) {
    const std::vector<DynamicSymbol> symbols = dynamicSymbols();
    // Mangled names: virtual tables, type information, and the members the
    // host calls through them or that make and destroy the objects.
    static const char* const required[] = {
        "_ZTV17lowvoltagecabinet",
        "_ZTI17lowvoltagecabinet",
        "_ZTS17lowvoltagecabinet",
        "_ZN17lowvoltagecabinetC1Ev",
        "_ZN17lowvoltagecabinetD0Ev",
        "_ZN17lowvoltagecabinetD1Ev",
        "_ZN17lowvoltagecabinet11InitSettingERKN4Json5ValueE",
        "_ZN17lowvoltagecabinet13RefreshStatusEv",
        "_ZN17lowvoltagecabinet12process_dataEiPhi",
        "_ZN17lowvoltagecabinet17RunCheckThresholdEv",
        "_ZN17lowvoltagecabinet11GenJsonDataEv",
        "_ZN17lowvoltagecabinet9do_sampleEv",
        "_ZN17lowvoltagecabinet11sample_dataEPv",
        "_ZN17lowvoltagecabinet12StopSamplingEv",
        "_ZNK17lowvoltagecabinet15SettingsRefusedEv",
        "_ZTV25lowvoltagecabinetProvider",
        "_ZTI25lowvoltagecabinetProvider",
        "_ZTS25lowvoltagecabinetProvider",
        "_ZNK25lowvoltagecabinetProvider6createEv",
        "_ZN25lowvoltagecabinetProviderD0Ev",
        "_ZN25lowvoltagecabinetProviderD1Ev",
    };
    for (const char* name : required) {
        const DynamicSymbol* s = findSymbol(symbols, name);
        if (s == nullptr) {
            ADD_FAILURE() << name << " is not in the dynamic symbol table";
            continue;
        }
        EXPECT_NE(s->section, "UND") << name;
        EXPECT_EQ(s->visibility, "DEFAULT") << name;
    }
}

// Whose a defined symbol is, from its mangled name (a local static, a
// virtual table or type information, a thunk, or a plain member): the classes
// and names the host reaches, or a template of the standard library or Boost
// that the library instantiated (those keep their own default visibility).
bool mayBeExported(const std::string& name) {
    static const std::regex exported(
        R"(get_providers|lowvoltagecabinet_snmp_layout_marker|_Z(Z|T[VIST]|T[hv][n\d_]+)?N?[KVr]*(17lowvoltagecabinet|25lowvoltagecabinetProvider|St|9__gnu_cxx|5boost)\w*)");
    // Symbols the linker defines, and sanitizer bookkeeping.
    static const std::regex linker(
        R"(_edata|_end|__end__|__bss_start__?|_?_bss_end__|_init|_fini|__(asan|odr_asan|tsan|ubsan|sancov)[\w.]*)");
    return std::regex_match(name, exported) || std::regex_match(name, linker);
}

TEST(LinkageTest, KeepsItsInternalFunctionsHidden) {
    const std::vector<DynamicSymbol> symbols = dynamicSymbols();
    ASSERT_FALSE(symbols.empty());
    for (const DynamicSymbol& s : symbols) {
        if (s.section == "UND" || s.name.empty() || s.type == "SECTION") continue;
        EXPECT_TRUE(mayBeExported(s.name)) << s.name << " is exported";
    }
    // The decoding, the walk step and the settings helpers by name, in case a
    // change of their mangling slipped past the pattern above.
    for (const char* name :
         {"14decodeVariable", "14handleResponse", "19readSessionSettings", "11CabinetWalk"}) {
        for (const DynamicSymbol& s : symbols)
            EXPECT_EQ(s.name.find(name), std::string::npos) << s.name << " is exported";
    }
}

TEST(LinkageTest, HostAndJsonCodeIsLeftToTheLoadingProcess) {
    const std::vector<DynamicSymbol> symbols = dynamicSymbols();
    ASSERT_FALSE(symbols.empty());

    // Mangled-name prefixes of the host framework's classes and functions and
    // of jsoncpp. Inline functions of their headers may be copied into the
    // plug-in as weak symbols, and the host's setting record is a plain struct
    // the plug-in may build inline: neither counts.
    static const std::regex hostOrJson(
        R"(_ZN?K?(4Json|16VDeviceInterface|10SMDVDevice|15SMDSocketDevice|13SMDController|8Provider|23SMDSocketDeviceProvider)\d.*|_Z9get_ttime.*|_ZT[VIS](16VDeviceInterface|10SMDVDevice|15SMDSocketDevice|8Provider|23SMDSocketDeviceProvider))");
    static const std::regex settingRecord(R"(_ZN10SMDVDevice10BAOSetting.*)");
    bool referencesHost = false;
    for (const DynamicSymbol& s : symbols) {
        if (!std::regex_match(s.name, hostOrJson) || std::regex_match(s.name, settingRecord))
            continue;
        referencesHost = true;
        if (s.bind == "WEAK") continue;
        EXPECT_EQ(s.section, "UND") << s.name << " is defined in the plug-in";
    }
    EXPECT_TRUE(referencesHost) << "no host symbol found; the pattern no longer matches";
    EXPECT_NE(findSymbol(symbols, "_Z9get_ttimeN5boost10posix_time5ptimeE"), nullptr);
}

// net-snmp built without OpenSSL has no symbol for the SHA-2 digests or AES:
// the plug-in names its SNMPv3 protocols by OID and asks the library at run
// time, so that it loads against either build.
TEST(LinkageTest, NamesNoNetSnmpProtocolSymbol) {
    const std::vector<DynamicSymbol> symbols = dynamicSymbols();
    ASSERT_FALSE(symbols.empty());
    static const std::regex protocol(R"(usm\w*Protocol)");
    for (const DynamicSymbol& s : symbols)
        EXPECT_FALSE(std::regex_search(s.name, protocol)) << s.name << " is referenced";
}

#if LVC_CONTROLLER_BUILD

// Every net-snmp function the plug-in asks for is in net-snmp 5.8 built
// without OpenSSL as well, the other library a controller may have.
TEST(ControllerLinkageTest, LoadsAgainstNetSnmpWithoutOpenSsl) {
    const std::string library = "/opt/net-snmp-5.8-nocrypto/lib/libnetsnmp.so.35";
    std::istringstream lines(commandOutput("readelf --dyn-syms -W " + library));
    std::vector<std::string> defined;
    std::string line;
    static const std::regex row(R"(^\s*\d+:\s+\S+\s+\S+\s+\S+\s+\S+\s+\S+\s+(\S+)\s+(\S+))");
    std::smatch m;
    while (std::getline(lines, line))
        if (std::regex_search(line, m, row) && m[1] != "UND") defined.push_back(m[2]);
    ASSERT_FALSE(defined.empty()) << library;
    // net-snmp's names: snmp_, netsnmp_, usm_, sc_, generate_Ku and the like.
    static const std::regex netsnmp(
        R"((snmp|netsnmp|usm|sc|snmpv3)_\w+|generate_Ku|create_user_from_session|init_secmod|find_sec_mod|set_enginetime|setup_engineID)");
    for (const DynamicSymbol& s : dynamicSymbols()) {
        if (s.section != "UND" || !std::regex_match(s.name, netsnmp)) continue;
        EXPECT_NE(std::find(defined.begin(), defined.end(), s.name), defined.end())
            << s.name << " is not in " << library;
    }
}

// What the controller's loader reads first.
TEST(ControllerLinkageTest, IsArmEabi5HardFloat) {
    const std::string header = readelf("-h");
    EXPECT_TRUE(std::regex_search(header, std::regex(R"(Class:\s+ELF32\n)"))) << header;
    EXPECT_TRUE(std::regex_search(header, std::regex(R"(Machine:\s+ARM\n)"))) << header;
    EXPECT_TRUE(std::regex_search(header, std::regex(R"(Flags:.*Version5 EABI)"))) << header;
    EXPECT_TRUE(std::regex_search(header, std::regex(R"(Flags:.*hard-float ABI)"))) << header;
}

// The controller provides net-snmp 5.8 and the system runtime of glibc 2.31,
// where libpthread is still a library of its own.
TEST(ControllerLinkageTest, NeedsWhatTheControllerProvides) {
    static const std::regex provided(
        R"(libnetsnmp\.so\.35|libstdc\+\+\.so\.6|libgcc_s\.so\.1|libm\.so\.6|libc\.so\.6|libpthread\.so\.0)");
    const std::vector<std::string> needed = neededLibraries();
    bool netsnmp = false;
    for (const std::string& lib : needed) {
        EXPECT_TRUE(std::regex_match(lib, provided)) << lib << " is not on the controller";
        netsnmp = netsnmp || lib == "libnetsnmp.so.35";
    }
    EXPECT_TRUE(netsnmp) << "libnetsnmp.so.35 is not NEEDED";
}

// The oldest system the plug-in loads on: glibc 2.28, the oldest that shipped
// beside net-snmp 5.8, and GCC 8's C++ runtime. INSTALL and docs/building.md
// state the same floor.
struct Floor {
    const char* family;
    std::vector<int> highest;
};
const Floor kFloor[] = {
    {"GLIBC_", {2, 28}},
    {"GLIBCXX_", {3, 4, 25}},
    {"CXXABI_", {1, 3, 11}},
};

// "2.30" -> {2, 30}; empty when a part is not a number.
std::vector<int> versionNumbers(const std::string& text) {
    std::vector<int> version;
    std::istringstream parts(text);
    std::string part;
    while (std::getline(parts, part, '.')) {
        if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos) return {};
        version.push_back(std::stoi(part));
    }
    return version;
}

// The plug-in's symbols that ask for `version`, to name what raised the floor.
std::string symbolsAsking(const std::string& version) {
    const std::string symbols = readelf("--dyn-syms");
    static const std::regex versioned(R"(\s(\S+?)@@?([\w.]+))");
    std::string out;
    for (std::sregex_iterator it(symbols.begin(), symbols.end(), versioned), end; it != end; ++it)
        if ((*it)[2] == version) out += (out.empty() ? "" : ", ") + (*it)[1].str();
    return out.empty() ? "no symbol found" : out;
}

// Versioned symbols, from the version needs: none newer than the floor.
TEST(ControllerLinkageTest, AsksNoSymbolVersionAboveTheFloor) {
    const std::string needs = readelf("-V");
    static const std::regex versionName(R"(Name: ((GLIBC|GLIBCXX|CXXABI)_\d[\w.]*))");
    int seen = 0;
    for (std::sregex_iterator it(needs.begin(), needs.end(), versionName), end; it != end; ++it) {
        const std::string name = (*it)[1];
        for (const Floor& floor : kFloor) {
            const std::string family = floor.family;
            if (name.compare(0, family.size(), family) != 0 ||
                name.find_first_not_of("0123456789.", family.size()) != std::string::npos)
                continue;
            const std::vector<int> version = versionNumbers(name.substr(family.size()));
            EXPECT_FALSE(version.empty()) << name << " is not a release version";
            EXPECT_LE(version, floor.highest)
                << name << " is above the floor the plug-in promises; asked by "
                << symbolsAsking(name);
            ++seen;
        }
    }
    EXPECT_GT(seen, 0) << "readelf -V showed no GLIBC, GLIBCXX or CXXABI version";
}

#endif

}  // namespace
