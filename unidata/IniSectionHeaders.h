// The section headers an INI file has, found the way Boost's INI reader finds
// them. The reader drops a section that has no keys, so its tree cannot tell a
// header with nothing under it from no header at all; the file can.
#pragma once

#include <locale>
#include <set>
#include <sstream>
#include <string>

namespace lvc {

namespace ini_section_headers_detail {

// Blanks removed at both ends, by the stream locale's idea of a blank, as the
// reader trims its lines and section names.
inline std::string trimmed(const std::string& text, const std::locale& loc) {
    std::string::size_type first = 0;
    std::string::size_type last = text.size();
    while (first < last && std::isspace(text[first], loc)) ++first;
    while (last > first && std::isspace(text[last - 1], loc)) --last;
    return text.substr(first, last - first);
}

}  // namespace ini_section_headers_detail

// Names of the "[name]" lines of a file's text (trimmed; what follows "]" is
// not part of the name; comment lines, starting with ";" or "#" once trimmed,
// are not headers).
inline std::set<std::string> iniSectionHeaders(const std::string& text,
                                               const std::locale& loc = std::locale()) {
    using ini_section_headers_detail::trimmed;
    std::set<std::string> names;
    std::istringstream in(text);
    in.imbue(loc);
    std::string line;
    while (std::getline(in, line)) {
        line = trimmed(line, loc);
        if (line.empty() || line[0] != '[') continue;
        const std::string::size_type end = line.find(']');
        if (end == std::string::npos) continue;
        names.insert(trimmed(line.substr(1, end - 1), loc));
    }
    return names;
}

}  // namespace lvc
