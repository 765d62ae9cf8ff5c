// The library search paths that smdhost and the stand-in host's library carry,
// as readelf shows them: each element a folder of its own, absolute or from the
// file's own folder ($ORIGIN). An empty element, or a relative one, makes the
// loader search the folder smdhost was started from, where anyone may have put
// a library of the same name.
#include <cstdio>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::string dynamicSection(const std::string& path) {
    std::string out;
    FILE* pipe = popen(("readelf -d -W '" + path + "'").c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run readelf";
        return out;
    }
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "readelf -d " << path;
    return out;
}

// The elements of every RUNPATH and RPATH entry, empty ones included.
std::vector<std::string> searchPathElements(const std::string& dynamic) {
    static const std::regex entry(
        R"(\((?:RUNPATH|RPATH)\)\s+Library (?:runpath|rpath): \[([^\]]*)\])");
    std::vector<std::string> elements;
    for (std::sregex_iterator it(dynamic.begin(), dynamic.end(), entry), end; it != end; ++it) {
        const std::string path = (*it)[1];
        std::size_t start = 0;
        for (;;) {
            const std::size_t colon = path.find(':', start);
            elements.push_back(path.substr(start, colon - start));
            if (colon == std::string::npos) break;
            start = colon + 1;
        }
    }
    return elements;
}

bool anchored(const std::string& element) {
    return element.rfind('/', 0) == 0 || element == "$ORIGIN" || element.rfind("$ORIGIN/", 0) == 0;
}

TEST(SearchPathTest, SmdhostSearchesNoFolderOfTheCaller) {
    for (const std::string path : {LVC_SMDHOST_PATH, LVC_STANDIN_LIBRARY_PATH}) {
        SCOPED_TRACE(path);
        const std::vector<std::string> elements = searchPathElements(dynamicSection(path));
        for (const std::string& element : elements)
            EXPECT_TRUE(anchored(element)) << "search path element \"" << element << "\"";
    }
    // smdhost itself needs one, to find the stand-in host's library.
    EXPECT_FALSE(searchPathElements(dynamicSection(LVC_SMDHOST_PATH)).empty());
}

}  // namespace
