/*
 * Converts between OID|TAG|VALUE lines and rows that hold the OID as numbers and the other two
 * fields as untouched text. SnmprecFile builds on the writer to give a test its own file under a
 * unique name.
 */
#include "Snmprec.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <unistd.h>

namespace lvc_test {

std::vector<oid> parseOid(const std::string& text) {
    std::vector<oid> name;
    // One leading dot is skipped, so ".1.3" and "1.3" both give {1, 3}; empty text gives an empty
    // name.
    std::size_t pos = text.empty() || text[0] != '.' ? 0 : 1;
    while (pos < text.size()) {
        char* end = nullptr;
        const unsigned long long part = std::strtoull(text.c_str() + pos, &end, 10);
        const std::size_t stop = static_cast<std::size_t>(end - text.c_str());
        // In "1.3" the first number stops at index 1, on the dot, and the next starts at 2. "1..3"
        // fails because no digits are consumed at index 2, "1x" because the number stops on
        // something other than a dot.
        if (stop == pos || (stop < text.size() && text[stop] != '.'))
            throw std::runtime_error("not an OID: " + text);
        name.push_back(static_cast<oid>(part));
        pos = stop + 1;
    }
    return name;
}

std::string oidText(const std::vector<oid>& name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (i != 0) out += '.';
        out += std::to_string(name[i]);
    }
    return out;
}

std::vector<SnmprecRow> readSnmprec(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::vector<SnmprecRow> rows;
    std::string line;
    // Skipped blank and comment lines are counted too, so the number in an error is the line's
    // place in the file.
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.empty() || line[0] == '#') continue;
        const std::size_t bar1 = line.find('|');
        // A missing first bar carries npos into bar2, so one check covers both. Later bars belong
        // to the value: "1.3|4|a|b" gives the value "a|b".
        const std::size_t bar2 = bar1 == std::string::npos ? bar1 : line.find('|', bar1 + 1);
        if (bar2 == std::string::npos)
            throw std::runtime_error(path + ":" + std::to_string(number) + ": not OID|TAG|VALUE");
        rows.push_back({parseOid(line.substr(0, bar1)), line.substr(bar1 + 1, bar2 - bar1 - 1),
                        line.substr(bar2 + 1)});
    }
    return rows;
}

void writeSnmprec(const std::string& path, const std::vector<SnmprecRow>& rows) {
    std::ofstream out(path);
    for (const SnmprecRow& row : rows)
        out << oidText(row.name) << '|' << row.tag << '|' << row.value << '\n';
    // A failed open leaves the stream in a failed state through the loop, so this check reports
    // that as well.
    if (!out) throw std::runtime_error("cannot write " + path);
}

SnmprecFile::SnmprecFile(const std::vector<SnmprecRow>& rows) {
    char path[] = "/tmp/lvc-data-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) throw std::runtime_error("cannot create a data file in /tmp");
    close(fd);
    path_ = path;
    writeSnmprec(path_, rows);
}

SnmprecFile::~SnmprecFile() { std::remove(path_.c_str()); }

}  // namespace lvc_test
