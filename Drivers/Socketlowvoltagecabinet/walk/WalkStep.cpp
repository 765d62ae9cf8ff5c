/*
 * Turns one parsed GETBULK answer into decoded cabinet data and a verdict on whether the walk goes
 * on. handleResponse tests each variable in a fixed order (name length, exception, advance,
 * subtree, bound) and only then copies its OID into the caller's position and decodes it.
 * Variables taken before the one that ends the walk stay decoded.
 */
#include "WalkStep.h"

#include <algorithm>

#include "SnmpDecode.h"

namespace lvc {
namespace {

bool isException(u_char type) {
    return type == SNMP_NOSUCHOBJECT || type == SNMP_NOSUCHINSTANCE || type == SNMP_ENDOFMIBVIEW;
}

// Lexicographic order; on a common prefix the longer OID is the greater.
bool greaterThan(const oid* a, std::size_t aLen, const oid* b, std::size_t bLen) {
    const std::size_t n = std::min(aLen, bLen);
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return a[i] > b[i];
    return aLen > bLen;
}

bool inSubtree(const oid* name, std::size_t len, const oid* root, std::size_t rootLen) {
    // The length test comes first so that std::equal cannot read past a shorter name; the root
    // itself counts as inside.
    return len >= rootLen && std::equal(root, root + rootLen, name);
}

}  // namespace

WalkStep handleResponse(const netsnmp_pdu& response, WalkPosition pos,
                        lowvoltagecabinet_Data_t& work, bool& decoded, WalkTally* tally) {
    if (response.errstat != SNMP_ERR_NOERROR) return WalkStep::ErrorStatus;
    if (response.variables == nullptr) return WalkStep::NoVariables;

    for (const netsnmp_variable_list* var = response.variables; var != nullptr;
         var = var->next_variable) {
        if (var->name == nullptr || var->name_length < 1 || var->name_length > MAX_OID_LEN)
            return WalkStep::MalformedName;
        // Before the advance test: an agent may repeat the requested OID with an exception.
        if (isException(var->type)) return WalkStep::End;
        if (!greaterThan(var->name, var->name_length, pos.cur, pos.curLen))
            return WalkStep::DidNotAdvance;
        if (!inSubtree(var->name, var->name_length, pos.root, pos.rootLen)) return WalkStep::End;

        if (tally != nullptr && ++tally->variables > tally->maxVariables)
            return WalkStep::TooManyVariables;
        std::copy(var->name, var->name + var->name_length, pos.cur);
        // `pos` is a copy, but `curLen` is a reference, so the caller sees the new length too.
        pos.curLen = var->name_length;
        if (tally == nullptr) {
            decodeVariable(*var, pos.rootLen, work, decoded);
        } else {
            DecodeDetail detail;
            decodeVariable(*var, pos.rootLen, work, decoded, &detail);
            tally->record(detail);
        }
    }
    return WalkStep::Continue;
}

}  // namespace lvc
