// Bytes from the network as the walk sees them: net-snmp parses them as the
// PDU of an answer, and what parses is handed to handleResponse from the
// start of a walk (the current OID is the root): once as the decoding alone
// sees it, then with the walk report's tally, whose line is then written,
// under a bound that the answer cannot reach and under one it passes at once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "WalkReport.h"
#include "WalkStep.h"

namespace {

constexpr oid kRoot[] = {1, 3, 6, 1, 4, 1, 2011, 6, 178, 1, 1, 9, 12};
constexpr std::size_t kRootLen = sizeof(kRoot) / sizeof(kRoot[0]);

struct Pass {
    lvc::WalkStep step;
    lowvoltagecabinet_Data_t work;
    bool decoded;
};

// One handling of the answer from the root, with the walk's own checks of
// its position.
Pass handleFromRoot(const netsnmp_pdu& pdu, lvc::WalkTally* tally) {
    oid cur[MAX_OID_LEN];
    std::memcpy(cur, kRoot, sizeof kRoot);
    std::size_t curLen = kRootLen;
    Pass pass{lvc::WalkStep::End, {}, false};
    pass.step = lvc::handleResponse(pdu, lvc::WalkPosition{kRoot, kRootLen, cur, curLen}, pass.work,
                                    pass.decoded, tally);
    // The walk's position stays a valid OID inside the subtree.
    if (curLen < kRootLen || curLen > MAX_OID_LEN) std::abort();
    if (std::memcmp(cur, kRoot, sizeof kRoot) != 0) std::abort();
    if (pass.step == lvc::WalkStep::Continue && curLen == kRootLen) std::abort();
    return pass;
}

long variablesIn(const netsnmp_pdu& pdu) {
    long n = 0;
    for (const netsnmp_variable_list* v = pdu.variables; v != nullptr; v = v->next_variable) ++n;
    return n;
}

// The tally agrees with the answer and with itself, and its report line says so.
void checkTally(const lvc::WalkTally& tally, const Pass& pass, long variables) {
    if (tally.variables < 0 || tally.variables > variables) std::abort();
    if (tally.variables > tally.maxVariables + 1) std::abort();
    std::size_t stored = 0;
    std::size_t refused = 0;
    for (const lvc::WalkTally::Field& f : tally.fields) {
        if (f.writes > 0) {
            ++stored;
        } else if (f.refusal != lvc::DecodeRefusal::None) {
            ++refused;
            if (std::string(lvc::refusalText(f.refusal)) == "not refused") std::abort();
        }
    }
    if (pass.decoded != (stored != 0)) std::abort();

    lvc::WalkEnd end;
    end.failed = pass.step != lvc::WalkStep::Continue && pass.step != lvc::WalkStep::End;
    end.failedRequest = end.failed ? 1 : 0;
    end.cause = "fuzzed";
    const std::string line = lvc::walkReportLine("127.0.0.1:161", 1, 0, tally, end);
    // A failed walk keeps nothing of what it decoded.
    const std::string counts = std::to_string(stored) +
                               (end.failed ? " decoded (none kept), " : " stored, ") +
                               std::to_string(refused) + " refused, " +
                               std::to_string(tally.fields.size() - stored - refused) + " missing";
    if (line.rfind("lowvoltagecabinet: walk report for 127.0.0.1:161: 1 request, ", 0) != 0)
        std::abort();
    if (line.find(counts) == std::string::npos) std::abort();
    if (line.find('\n') != std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The parser takes a writable buffer; a copy of exactly the input's size.
    u_char* bytes = static_cast<u_char*>(std::malloc(size == 0 ? 1 : size));
    if (size != 0) std::memcpy(bytes, data, size);

    netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_RESPONSE);
    pdu->version = SNMP_VERSION_2c;
    std::size_t length = size;
    if (snmp_pdu_parse(pdu, bytes, &length) == 0) {
        const Pass plain = handleFromRoot(*pdu, nullptr);
        const long variables = variablesIn(*pdu);

        // A bound the answer cannot reach: the tally only counts.
        lvc::WalkTally roomy(variables + 1);
        const Pass counted = handleFromRoot(*pdu, &roomy);
        if (counted.step != plain.step || counted.decoded != plain.decoded) std::abort();
        if (std::memcmp(&counted.work, &plain.work, sizeof plain.work) != 0) std::abort();
        checkTally(roomy, counted, variables);

        // A bound of one: a second variable that advances ends the walk before it is decoded.
        lvc::WalkTally tight(1);
        const Pass bounded = handleFromRoot(*pdu, &tight);
        if (bounded.step != plain.step && bounded.step != lvc::WalkStep::TooManyVariables)
            std::abort();
        checkTally(tight, bounded, variables);
    }
    snmp_free_pdu(pdu);
    std::free(bytes);
    return 0;
}
