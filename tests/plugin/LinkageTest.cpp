// What the built library asks of the loader and what it offers the host,
// read from its dynamic section and dynamic symbol table.
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <gtest/gtest.h>

namespace {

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

std::vector<std::string> neededLibraries() {
    const std::string dynamic =
        commandOutput(std::string("readelf -d -W '") + LVC_PLUGIN_PATH + "'");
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
    std::istringstream lines(
        commandOutput(std::string("readelf --dyn-syms -W '") + LVC_PLUGIN_PATH + "'"));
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
        R"(libnetsnmp\.so\.\d+|libstdc\+\+\.so\.\d+|libm\.so\.\d+|libgcc_s\.so\.\d+|libc\.so\.\d+|ld-linux[-\w.]*\.so\.\d+|lib(asan|ubsan|tsan)\.so\.\d+)");
    const std::vector<std::string> needed = neededLibraries();
    ASSERT_FALSE(needed.empty()) << "readelf found no NEEDED entries in " << LVC_PLUGIN_PATH;
    bool netsnmp = false;
    for (const std::string& lib : needed) {
        EXPECT_TRUE(std::regex_match(lib, allowed)) << "unexpected NEEDED entry " << lib;
        netsnmp = netsnmp || lib.rfind("libnetsnmp.so.", 0) == 0;
    }
    EXPECT_TRUE(netsnmp) << "net-snmp's client library is not NEEDED";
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

}  // namespace
