/*
 * Reads files whole through a string stream, with LVC_SOURCE_DIR put before source tree paths.
 */
#include "FileText.h"

#include <fstream>
#include <sstream>

namespace lvc_test {

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // An unopened file inserts nothing, leaving "".
    text << in.rdbuf();
    return text.str();
}

std::string sourceFile(const std::string& relative) {
    return fileText(std::string(LVC_SOURCE_DIR) + "/" + relative);
}

}  // namespace lvc_test
