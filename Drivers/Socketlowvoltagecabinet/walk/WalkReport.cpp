/*
 * Turns the tally of one walk into a single line of text. During the walk record() notes for a
 * variable's field either a store or the reason for a refusal. Afterwards walkReportLine() has
 * outcomesOf() put each known field into one of three groups, stored, refused or missing, and
 * appends the parts in a fixed order. The groups do not overlap, so their counts add up to the
 * number of known fields.
 */
#include "WalkReport.h"

#include <algorithm>
#include <map>
#include <numeric>

#include "LineOutput.h"

namespace lvc {
namespace {

// Field indexes in OID order (table, then column), the order of a walk.
const std::array<std::size_t, kCabinetFields.size()>& oidOrder() {
    // Sorted once, on the first call; the language makes the initialization of a local static safe
    // when several threads arrive together. Column 9 of table 1 comes before column 1 of table 2.
    static const auto order = [] {
        std::array<std::size_t, kCabinetFields.size()> o{};
        std::iota(o.begin(), o.end(), std::size_t{0});
        std::sort(o.begin(), o.end(), [](std::size_t a, std::size_t b) {
            const CabinetField& x = kCabinetFields[a];
            const CabinetField& y = kCabinetFields[b];
            return x.table != y.table ? x.table < y.table : x.column < y.column;
        });
        return o;
    }();
    return order;
}

// The fields of a walk by what became of them, names in OID order.
struct FieldOutcomes {
    std::size_t stored = 0;
    std::size_t refused = 0;
    std::string refusedNames;
    std::string missingNames;
    // Fields stored by more than one variable, by how often.
    std::map<int, std::string> rewritten;
};

void appendName(std::string& names, const char* name) {
    if (!names.empty()) names += ", ";
    names += name;
}

FieldOutcomes outcomesOf(const WalkTally& tally) {
    FieldOutcomes out;
    for (const std::size_t i : oidOrder()) {
        const WalkTally::Field& f = tally.fields[i];
        if (f.writes > 1) appendName(out.rewritten[f.writes], kCabinetFields[i].name);
        // Writes are tested before the refusal: a field with one stored and one refused variable
        // counts as stored, and its refusal is not told.
        if (f.writes > 0) {
            ++out.stored;
        } else if (f.refusal != DecodeRefusal::None) {
            // The count before the increment tells whether a name is already there, so the first
            // refused field gets no comma.
            if (out.refused++ != 0) out.refusedNames += ", ";
            appendLineParts(out.refusedNames, kCabinetFields[i].name, " (", refusalText(f.refusal),
                            ")");
        } else {
            appendName(out.missingNames, kCabinetFields[i].name);
        }
    }
    return out;
}

// "; backing off ...; failed at request N: cause", as far as the walk came.
void appendWalkEnd(std::string& line, const WalkEnd& end) {
    // Told for a walk that succeeded as well, hence ahead of the return below.
    if (end.backoffWaitMs >= 0)
        appendLineParts(line, "; backing off, after a wait of ", end.backoffWaitMs, " ms");
    if (!end.failed) return;
    line += "; failed";
    if (end.failedRequest > 0) appendLineParts(line, " at request ", end.failedRequest);
    appendLineParts(line, ": ", end.cause);
}

void appendRewritten(std::string& line, const std::map<int, std::string>& rewritten) {
    // The map is ordered by count, so "written twice" comes before "written 3 times". Its keys
    // start at 2, because outcomesOf() enters only fields with more than one write.
    for (const auto& times : rewritten) {
        line += "; written ";
        if (times.first == 2) {
            line += "twice";
        } else {
            appendLineParts(line, times.first, " times");
        }
        appendLineParts(line, ": ", times.second);
    }
}

}  // namespace

void WalkTally::record(const DecodeDetail& detail) {
    // An index past the table stands for no known field; without this check it would write outside
    // the array.
    if (detail.field >= fields.size()) return;
    Field& f = fields[detail.field];
    if (detail.refusal == DecodeRefusal::None) {
        ++f.writes;
    } else {
        // A later refusal replaces an earlier one, and the writes already counted stay.
        f.refusal = detail.refusal;
    }
}

const char* refusalText(DecodeRefusal refusal) {
    switch (refusal) {
    case DecodeRefusal::TypeNotTaken:
        return "type not taken";
    case DecodeRefusal::NotANumber:
        return "text not a number";
    case DecodeRefusal::OutOfRange:
        return "value out of range";
    case DecodeRefusal::NoValue:
        return "no value";
    case DecodeRefusal::None:
        break;
    }
    // Reached for None and for a value outside the enumerators, so a caller gets text in either
    // case.
    return "not refused";
}

std::string walkReportLine(const std::string& address, long requests, long long milliseconds,
                           const WalkTally& tally, const WalkEnd& end,
                           const std::string& security) {
    const FieldOutcomes fields = outcomesOf(tally);
    // Cannot wrap below zero, as no field is both stored and refused: of 20 fields with 15 stored
    // and 2 refused, 3 are missing.
    const std::size_t missing = tally.fields.size() - fields.stored - fields.refused;

    // Numbers in the classic locale's form, whatever the host's global locale.
    std::string line;
    appendLineParts(line, "lowvoltagecabinet: walk report for ", address);
    if (!security.empty()) appendLineParts(line, " (SNMPv3 ", security, ")");
    appendLineParts(line, ": ", requests, requests == 1 ? " request, " : " requests, ",
                    tally.variables, tally.variables == 1 ? " variable, " : " variables, ",
                    milliseconds, " ms");
    appendWalkEnd(line, end);
    appendLineParts(line, "; ", fields.stored, end.failed ? " decoded (none kept), " : " stored, ",
                    fields.refused, " refused, ", missing, " missing");
    if (fields.refused != 0) appendLineParts(line, "; refused: ", fields.refusedNames);
    const bool nameMissing = missing != 0 && (!end.failed || fields.stored != 0);
    if (nameMissing) appendLineParts(line, "; missing: ", fields.missingNames);
    appendRewritten(line, fields.rewritten);
    return line;
}

}  // namespace lvc
