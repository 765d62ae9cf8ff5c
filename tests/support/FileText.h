// The whole of a file as text, for tests that compare or search it.
#pragma once

#include <string>

namespace lvc_test {

// The file's bytes; empty when it cannot be read.
std::string fileText(const std::string& path);

// A file of the source tree, by its path from the tree's top ("docs/messages.md").
std::string sourceFile(const std::string& relative);

}  // namespace lvc_test
