// Reading snmprec files (OID|TAG|VALUE lines), the data files of the agents.
#pragma once

#include <string>
#include <vector>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

namespace lvc_test {

struct SnmprecRow {
    std::vector<oid> name;
    std::string tag;    // "2", "4", "65", "4x", ...
    std::string value;  // as written; hex digits for tags ending in "x"
};

// Throws std::runtime_error naming the file and line on a malformed line.
std::vector<SnmprecRow> readSnmprec(const std::string& path);
void writeSnmprec(const std::string& path, const std::vector<SnmprecRow>& rows);

// A private snmprec file for one test, removed with it.
class SnmprecFile {
public:
    explicit SnmprecFile(const std::vector<SnmprecRow>& rows);
    ~SnmprecFile();
    SnmprecFile(const SnmprecFile&) = delete;
    SnmprecFile& operator=(const SnmprecFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// "1.3.6.1" <-> {1, 3, 6, 1}
std::vector<oid> parseOid(const std::string& text);
std::string oidText(const std::vector<oid>& name);

}  // namespace lvc_test
