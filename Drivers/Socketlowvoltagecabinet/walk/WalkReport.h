// What one walk did, counted as it goes: the bound on its variables, and
// the walk report ("appSetting"/"walk_report") that tells an integrator
// which of the known fields came, which were refused and why, and which
// never came.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "CabinetFields.h"
#include "SnmpDecode.h"

namespace lvc {
struct WalkTally {
    explicit WalkTally(long maxVariables) : maxVariables(maxVariables) {}

    // Variables that advanced the walk inside the subtree.
    long variables = 0;
    const long maxVariables;

    // Per field of kCabinetFields: how many variables of the walk stored it
    // (more than one when an agent serves a longer OID under the field's),
    // else the reason its last variable was refused; None when none came.
    struct Field {
        int writes = 0;
        DecodeRefusal refusal = DecodeRefusal::None;
    };
    std::array<Field, kCabinetFields.size()> fields{};

    void record(const DecodeDetail& detail);
};

// How a walk ended, for its report line.
struct WalkEnd {
    bool failed = false;
    // The request that failed, counted from 1; 0 when the walk failed before one.
    long failedRequest = 0;
    std::string cause;  // what went wrong, as the line gives it
    // The walk was made while backing off, after a wait of this many ms; -1: it was not.
    long long backoffWaitMs = -1;
};

// "lowvoltagecabinet: walk report for ADDR[ (SNMPv3 SECURITY)]: Q requests, V
// variables, T ms[; backing off, after a wait of W ms][; failed at request N:
// CAUSE]; S stored, R refused, M missing[; refused: NAME (REASON), ...][;
// missing: NAME, ...][; written twice: NAME, ...][; written K times: NAME,
// ...]"; SECURITY is the level and protocols of a v3 walk, "authPriv
// SHA-256/AES". A failed walk keeps nothing: "S decoded (none kept)" takes
// the place of "S stored", and its missing fields are named only when it
// decoded some: a walk that decoded none would name all of them, every round.
std::string walkReportLine(const std::string& address, long requests, long long milliseconds,
                           const WalkTally& tally, const WalkEnd& end,
                           const std::string& security = "");

const char* refusalText(DecodeRefusal refusal);

}  // namespace lvc
