// What the manuals in docs/ say that the code decides: the field table that
// maps each field name to its OID and record offset, and smdhost's options.
// A change to either fails here until the manual says the same.
#include <fstream>
#include <iomanip>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "CabinetFields.h"
#include "FileText.h"
#include "SmdhostRun.h"

// The driver's field table, in whichever namespace the driver keeps it.
namespace lvc {}
using namespace lvc;

namespace {

using lvc_test::sourceFile;

const std::string kRoot = "1.3.6.1.4.1.2011.6.178.1.1.9.12";
const std::string kTableStart = "<!-- field table: made from the driver's field table -->\n";
const std::string kTableEnd = "<!-- end of field table -->\n";

// The table as docs/fields.md holds it, in the record's order.
std::string fieldTable() {
    std::ostringstream t;
    t << "| field | OID (under " << kRoot << ") | record offset | kind |\n"
      << "|---|---|---|---|\n";
    for (const CabinetField& f : kCabinetFields) {
        t << "| `" << f.name << "` | ." << f.table << '.' << kCabinetEntry << '.' << f.column << '.'
          << kCabinetInstance << " | " << f.offset << " | "
          << (f.kind == CabinetFieldKind::Float
                  ? "float32"
                  : "text, " + std::to_string(kCabinetTextSize) + " bytes")
          << " |\n";
    }
    return t.str();
}

TEST(DocsTest, FieldTableIsTheDriversOwn) {
    const std::string expected = fieldTable();
    std::ofstream(LVC_FIELD_TABLE_OUT) << expected;
    const std::string doc = sourceFile("docs/fields.md");
    const std::size_t start = doc.find(kTableStart);
    const std::size_t end = doc.find(kTableEnd);
    ASSERT_NE(start, std::string::npos) << "docs/fields.md lacks: " << kTableStart;
    ASSERT_NE(end, std::string::npos) << "docs/fields.md lacks: " << kTableEnd;
    const std::string got =
        doc.substr(start + kTableStart.size(), end - start - kTableStart.size());
    EXPECT_EQ(got, expected) << "put " << LVC_FIELD_TABLE_OUT
                             << " between the markers of docs/fields.md";
}

// Every option `smdhost --help` lists is in the man page and in the manual.
TEST(DocsTest, SmdhostsManualsNameEveryOption) {
    SmdhostRun host;
    const SmdhostResult help = host.run({"--help"});
    ASSERT_EQ(help.exitCode, 0) << help.err;
    std::set<std::string> options;
    const std::regex option("--[a-z][a-z-]+");
    for (std::sregex_iterator it(help.out.begin(), help.out.end(), option), none; it != none; ++it)
        options.insert(it->str());
    ASSERT_GT(options.size(), 10u) << help.out;

    const std::string man = sourceFile("docs/smdhost.1");
    const std::string manual = sourceFile("docs/smdhost.md");
    for (const std::string& o : options) {
        // roff writes a minus sign in an option as "\-".
        std::string roff;
        for (const char c : o) roff += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_NE(man.find(roff), std::string::npos) << o << " is not in docs/smdhost.1";
        EXPECT_NE(manual.find("`" + o), std::string::npos) << o << " is not in docs/smdhost.md";
    }
}

}  // namespace
