// One SNMP variable of the cabinet's subtree through decodeVariable.
// Input: type code (1 byte), number of OID components after the root (1 byte,
// taken modulo 9), each component as 4 bytes little-endian, then the value
// bytes (their count is the value length). Name and value live in buffers of
// exactly their size, so a read past either end is caught.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "SnmpDecode.h"

namespace {

constexpr oid kRoot[] = {1, 3, 6, 1, 4, 1, 2011, 6, 178, 1, 1, 9, 12};
constexpr std::size_t kRootLen = sizeof(kRoot) / sizeof(kRoot[0]);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const u_char type = data[0];
    const std::size_t suffixLen = data[1] % 9;
    std::size_t pos = 2;
    if (size - pos < 4 * suffixLen) return 0;

    std::vector<oid> name(kRoot, kRoot + kRootLen);
    for (std::size_t i = 0; i < suffixLen; ++i, pos += 4) {
        std::uint32_t component = 0;
        for (int b = 3; b >= 0; --b) component = (component << 8) | data[pos + b];
        name.push_back(component);
    }
    name.shrink_to_fit();

    const std::size_t valueLen = size - pos;
    u_char* value = valueLen == 0 ? nullptr : static_cast<u_char*>(std::malloc(valueLen));
    if (valueLen != 0) std::memcpy(value, data + pos, valueLen);

    netsnmp_variable_list var{};
    var.name = name.data();
    var.name_length = name.size();
    var.type = type;
    var.val.string = value;
    var.val_len = valueLen;

    lowvoltagecabinet_Data_t work{};
    std::memset(&work, 0xA5, sizeof work);
    lowvoltagecabinet_Data_t before = work;
    bool decoded = false;
    const lvc::DecodeResult result = lvc::decodeVariable(var, kRootLen, work, decoded);

    // Stored raises the flag; anything else leaves record and flag alone. The
    // record is compared as the bytes the host receives, floats included.
    const bool untouched = std::memcmp(&work, &before, sizeof work) == 0;
    if (result == lvc::DecodeResult::Stored) {
        if (!decoded) std::abort();
    } else if (decoded || !untouched) {
        std::abort();
    }
    std::free(value);
    return 0;
}
