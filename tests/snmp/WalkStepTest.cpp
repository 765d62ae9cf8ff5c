// The walk's handling of one answer, from parsed PDUs: the order of its
// checks and where it leaves the walk's position.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Snmprec.h"
#include "WalkStep.h"

namespace lvc_test {
namespace {

using lvc::handleResponse;
using lvc::WalkPosition;
using lvc::WalkStep;

// Thirteen components; the columns in the table add four more, so ".1.1.2.4112" under it makes an
// OID of seventeen.
const std::string kRoot = "1.3.6.1.4.1.2011.6.178.1.1.9.12";

// One variable of the answer to build. With only a name given it is an INTEGER with a truthful
// name length.
struct Binding {
    std::string name;
    u_char type = ASN_INTEGER;
    // The default is negative because 0 is itself a length under test: 0 and 129 reach the PDU, -1
    // leaves the real length.
    long nameLength = -1;  // >= 0: the name's length as the PDU claims it
};

// One row: the walk stands at cur, an answer with vars arrives, and step, curAfter and decoded are
// what must result. When the walk stops at a later variable, the earlier ones still count:
// "stopping after a good one" expects DidNotAdvance together with a moved position and decoded
// true.
struct Case {
    const char* what;
    std::string cur;
    std::vector<Binding> vars;
    WalkStep step;
    std::string curAfter;
    bool decoded;
    // Last and defaulted, so only the error row spells it out. That row also carries a good
    // variable, yet expects no move and no decoding: the status has to be checked before the
    // variables.
    long errstat = 0;
};

// Builds the answer in memory with net-snmp's own calls, so no agent or session is needed, and
// owns it until the end of the case.
struct Pdu {
    explicit Pdu(const Case& c) : pdu(snmp_pdu_create(SNMP_MSG_RESPONSE)) {
        pdu->errstat = c.errstat;
        for (const Binding& b : c.vars) {
            const std::vector<oid> name = parseOid(b.name);
            const long value = 5;
            // The library copies the name and the value, so both may be locals of this loop.
            // Exception types such as endOfMibView carry no value, hence the length 0 for anything
            // but an INTEGER.
            netsnmp_variable_list* var =
                snmp_pdu_add_variable(pdu, name.data(), name.size(), b.type, &value,
                                      b.type == ASN_INTEGER ? sizeof(value) : 0);
            // Changed only after the variable is added, so the stored name stays whole and just
            // its claimed length is false.
            if (b.nameLength >= 0) var->name_length = static_cast<std::size_t>(b.nameLength);
        }
    }
    ~Pdu() {
        // Names made malformed on purpose: give them back their real length to be freed.
        for (netsnmp_variable_list* v = pdu->variables; v != nullptr; v = v->next_variable)
            if (v->name_length > MAX_OID_LEN) v->name_length = MAX_OID_LEN;
        snmp_free_pdu(pdu);
    }
    netsnmp_pdu* pdu;
};

// clang-format off
const Case kCases[] = {
    {"a known variable", kRoot, {{kRoot + ".1.1.2.4112"}},
     WalkStep::Continue, kRoot + ".1.1.2.4112", true},
    {"an unknown one still moves the walk", kRoot, {{kRoot + ".1.1.1.4112"}},
     WalkStep::Continue, kRoot + ".1.1.1.4112", false},
    {"several in one answer", kRoot, {{kRoot + ".1.1.1.4112"}, {kRoot + ".1.1.2.4112"}, {kRoot + ".1.1.3.4112"}},
     WalkStep::Continue, kRoot + ".1.1.3.4112", true},
    {"the root again", kRoot, {{kRoot}},
     WalkStep::DidNotAdvance, kRoot, false},
    {"a smaller OID", kRoot + ".1.1.5.4112", {{kRoot + ".1.1.2.4112"}},
     WalkStep::DidNotAdvance, kRoot + ".1.1.5.4112", false},
    {"a longer OID with the same start is greater", kRoot + ".1.1.2.4112", {{kRoot + ".1.1.2.4112.0"}},
     WalkStep::Continue, kRoot + ".1.1.2.4112.0", true},
    {"a shorter OID with the same start is smaller", kRoot + ".1.1.2.4112", {{kRoot + ".1.1.2"}},
     WalkStep::DidNotAdvance, kRoot + ".1.1.2.4112", false},
    {"stopping after a good one", kRoot, {{kRoot + ".1.1.2.4112"}, {kRoot + ".1.1.2.4112"}},
     WalkStep::DidNotAdvance, kRoot + ".1.1.2.4112", true},
    {"an exception repeating the request", kRoot, {{kRoot, SNMP_NOSUCHINSTANCE}},
     WalkStep::End, kRoot, false},
    {"noSuchObject", kRoot, {{kRoot + ".1", SNMP_NOSUCHOBJECT}},
     WalkStep::End, kRoot, false},
    {"endOfMibView after a good one", kRoot, {{kRoot + ".1.1.2.4112"}, {kRoot + ".1.1.2.4112", SNMP_ENDOFMIBVIEW}},
     WalkStep::End, kRoot + ".1.1.2.4112", true},
    {"past the subtree", kRoot, {{"1.3.6.1.4.1.2011.6.178.1.1.9.13.1.0"}},
     WalkStep::End, kRoot, false},
    {"past the subtree and shorter", kRoot, {{"1.3.6.1.4.1.2011.6.179"}},
     WalkStep::End, kRoot, false},
    {"a name of length 0", kRoot, {{kRoot + ".1.1.2.4112", ASN_INTEGER, 0}},
     WalkStep::MalformedName, kRoot, false},
    {"a name of 129 parts", kRoot, {{kRoot + ".1.1.2.4112", ASN_INTEGER, 129}},
     WalkStep::MalformedName, kRoot, false},
    {"malformed before an exception", kRoot, {{kRoot, SNMP_ENDOFMIBVIEW, 0}},
     WalkStep::MalformedName, kRoot, false},
    {"an error status", kRoot, {{kRoot + ".1.1.2.4112"}},
     WalkStep::ErrorStatus, kRoot, false, 2},
    {"no variables", kRoot, {},
     WalkStep::NoVariables, kRoot, false},
};
// clang-format on

TEST(HandleResponse, ChecksInOrder) {
    const std::vector<oid> root = parseOid(kRoot);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const Pdu response(c);
        // Full size rather than the start's, because the walk may move to a longer OID: from the
        // root's 13 components to 17 in the first row.
        oid cur[MAX_OID_LEN] = {};
        const std::vector<oid> start = parseOid(c.cur);
        std::copy(start.begin(), start.end(), cur);
        std::size_t curLen = start.size();
        lowvoltagecabinet_Data_t work{};
        // Starts false for each row, so true can only come from this answer. The content of work
        // is not compared here.
        bool decoded = false;

        const WalkStep step = handleResponse(
            *response.pdu, WalkPosition{root.data(), root.size(), cur, curLen}, work, decoded);

        EXPECT_EQ(static_cast<int>(step), static_cast<int>(c.step));
        // Read through curLen as the call left it, so a wrong length fails here as well as a wrong
        // component.
        EXPECT_EQ(oidText(std::vector<oid>(cur, cur + curLen)), c.curAfter);
        EXPECT_EQ(decoded, c.decoded);
    }
}

}  // namespace
}  // namespace lvc_test
