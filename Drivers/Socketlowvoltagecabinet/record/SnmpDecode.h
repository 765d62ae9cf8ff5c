// Decoding of one SNMP variable of the cabinet's subtree into the sample record.
#pragma once

#include <cstddef>
#include <cstdint>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include "lowvoltagecabinet_Data.h"

namespace lvc {
enum class DecodeResult {
    Stored,        // one field of `work` was written and `decoded` raised
    Refused,       // a known variable whose type or value does not fit its field
    Unrecognised,  // not one of the 79 variables the cabinet record holds
};

// Why a known variable was refused.
enum class DecodeRefusal : std::uint8_t {
    None,          // not refused
    TypeNotTaken,  // its SNMP type is not one the field takes
    NotANumber,    // a text that does not read as a number
    OutOfRange,    // a number beyond float32 (or infinite, or NaN)
    NoValue,       // the variable carries no value (or one too short for its type)
};

// What decodeVariable found out about one variable, for the walk report.
struct DecodeDetail {
    static constexpr std::size_t kNoField = static_cast<std::size_t>(-1);
    std::size_t field = kNoField;  // index into kCabinetFields; kNoField when unrecognised
    DecodeRefusal refusal = DecodeRefusal::None;
};

// Looks up `var` by the four OID components after the first `rootLen` ones
// (T.1.C.4112) and converts its value into the matching field of `work`.
// Never throws and never logs; `decoded` is only ever raised. When `detail`
// is given it receives the field and, for a refusal, the reason.
DecodeResult decodeVariable(const netsnmp_variable_list& var, std::size_t rootLen,
                            lowvoltagecabinet_Data_t& work, bool& decoded,
                            DecodeDetail* detail = nullptr);

}  // namespace lvc
