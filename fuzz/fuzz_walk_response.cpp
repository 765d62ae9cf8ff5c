// Bytes from the network as the walk sees them: net-snmp parses them as the
// PDU of an answer, and what parses is handed to handleResponse from the
// start of a walk (the current OID is the root).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "WalkStep.h"

namespace {

constexpr oid kRoot[] = {1, 3, 6, 1, 4, 1, 2011, 6, 178, 1, 1, 9, 12};
constexpr std::size_t kRootLen = sizeof(kRoot) / sizeof(kRoot[0]);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The parser takes a writable buffer; a copy of exactly the input's size.
    u_char* bytes = static_cast<u_char*>(std::malloc(size == 0 ? 1 : size));
    if (size != 0) std::memcpy(bytes, data, size);

    netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_RESPONSE);
    pdu->version = SNMP_VERSION_2c;
    std::size_t length = size;
    if (snmp_pdu_parse(pdu, bytes, &length) == 0) {
        oid cur[MAX_OID_LEN];
        std::memcpy(cur, kRoot, sizeof kRoot);
        std::size_t curLen = kRootLen;
        lowvoltagecabinet_Data_t work{};
        bool decoded = false;
        const lvc::WalkStep step = lvc::handleResponse(
            *pdu, lvc::WalkPosition{kRoot, kRootLen, cur, curLen}, work, decoded);
        // The walk's position stays a valid OID inside the subtree.
        if (curLen < kRootLen || curLen > MAX_OID_LEN) std::abort();
        if (std::memcmp(cur, kRoot, sizeof kRoot) != 0) std::abort();
        if (step == lvc::WalkStep::Continue && curLen == kRootLen) std::abort();
    }
    snmp_free_pdu(pdu);
    std::free(bytes);
    return 0;
}
