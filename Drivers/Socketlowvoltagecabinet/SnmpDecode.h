// Decoding of one SNMP variable of the cabinet's subtree into the sample record.
#pragma once

#include <cstddef>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include "lowvoltagecabinet_Data.h"

enum class DecodeResult {
    Stored,        // one field of `work` was written and `decoded` raised
    Refused,       // a known variable whose type or value does not fit its field
    Unrecognised,  // not one of the 79 variables the cabinet record holds
};

// Looks up `var` by the four OID components after the first `rootLen` ones
// (T.1.C.4112) and converts its value into the matching field of `work`.
// Never throws and never logs; `decoded` is only ever raised.
DecodeResult decodeVariable(const netsnmp_variable_list& var, std::size_t rootLen,
                            lowvoltagecabinet_Data_t& work, bool& decoded);
