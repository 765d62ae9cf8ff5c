// Decoding of one full answer of the cabinet: every known variable once, as
// integers, gauges, counters, numbers in text and texts, plus columns the
// record does not hold.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "CabinetFields.h"
#include "SnmpDecode.h"

namespace {

constexpr oid kRoot[] = {1, 3, 6, 1, 4, 1, 2011, 6, 178, 1, 1, 9, 12};
// 13 components; decodeVariable receives this length to tell where the root ends and the cabinet's
// own part of the name begins.
constexpr std::size_t kRootLen = sizeof(kRoot) / sizeof(kRoot[0]);
// Columns the cabinet's agent serves that the record has no field for.
constexpr std::uint32_t kUnknownColumns[][2] = {{1, 1}, {1, 4}, {1, 34}, {2, 1}, {2, 4}, {2, 18}};

// The response PDU a walk would hand over, built once.
class FullResponse {
public:
    // Known fields come first, in table order, and their index also picks the value's encoding;
    // the unknown columns follow, each holding the integer 7.
    FullResponse() : pdu_(snmp_pdu_create(SNMP_MSG_RESPONSE)) {
        std::size_t i = 0;
        for (const lvc::CabinetField& f : lvc::kCabinetFields) add(f, i++);
        for (const auto& c : kUnknownColumns) addInteger(c[0], c[1], 7);
    }
    ~FullResponse() { snmp_free_pdu(pdu_); }
    // The destructor frees the PDU together with its variable list, so a copy would free both
    // twice.
    FullResponse(const FullResponse&) = delete;
    FullResponse& operator=(const FullResponse&) = delete;

    const netsnmp_variable_list* variables() const { return pdu_->variables; }
    std::size_t count() const {
        std::size_t n = 0;
        for (auto* v = pdu_->variables; v != nullptr; v = v->next_variable) ++n;
        return n;
    }

private:
    // Appends table, entry, column and instance to the root, which makes every name 17 components
    // long.
    std::vector<oid> nameOf(std::uint32_t table, std::uint32_t column) const {
        std::vector<oid> name(kRoot, kRoot + kRootLen);
        name.insert(name.end(), {table, lvc::kCabinetEntry, column, lvc::kCabinetInstance});
        return name;
    }

    void addInteger(std::uint32_t table, std::uint32_t column, long value) {
        const auto name = nameOf(table, column);
        // The library copies name and value into the PDU, so these locals may go out of scope
        // afterwards.
        snmp_pdu_add_variable(pdu_, name.data(), name.size(), ASN_INTEGER, &value, sizeof value);
    }

    void add(const lvc::CabinetField& f, std::size_t i) {
        const auto name = nameOf(f.table, f.column);
        if (f.kind == lvc::CabinetFieldKind::Text) {
            // The index keeps the texts distinct: field 3 becomes "LVC-1003 rev B".
            const std::string text = "LVC-" + std::to_string(1000 + i) + " rev B";
            snmp_pdu_add_variable(pdu_, name.data(), name.size(), ASN_OCTET_STR, text.data(),
                                  text.size());
            return;
        }
        // The mix a cabinet's agent answers with: mostly integers and gauges,
        // energy counters, and some readings as decimal text.
        switch (i % 8) {
        // Index 8 gives "237.50"; the length passed on leaves out the terminating zero.
        case 0: {
            char text[32];
            const int n = std::snprintf(text, sizeof text, "%.2f", 229.5 + static_cast<double>(i));
            snmp_pdu_add_variable(pdu_, name.data(), name.size(), ASN_OCTET_STR, text,
                                  static_cast<std::size_t>(n));
            break;
        }
        case 1: {
            // Index 1 gives 3999999999, which fits an unsigned 32-bit counter but is beyond the
            // signed 32-bit range.
            const u_long v = 4000000000UL - i;
            snmp_pdu_add_variable(pdu_, name.data(), name.size(), ASN_COUNTER, &v, sizeof v);
            break;
        }
        case 2:
        case 3: {
            const u_long v = 500 + i;
            snmp_pdu_add_variable(pdu_, name.data(), name.size(), ASN_GAUGE, &v, sizeof v);
            break;
        }
        // Remainders 4 to 7 land here, so index 4 gives 2296. Text fields use up an index too, so
        // the mix follows table position.
        default: {
            const long v = 2300 - static_cast<long>(i);
            snmp_pdu_add_variable(pdu_, name.data(), name.size(), ASN_INTEGER, &v, sizeof v);
            break;
        }
        }
    }

    netsnmp_pdu* pdu_;
};

void BM_DecodeFullResponse(benchmark::State& state) {
    // Built before the timed loop, so creating the PDU is not measured.
    const FullResponse response;
    // One record serves all iterations and is not cleared between them, while the decoded flag
    // starts afresh each time.
    lowvoltagecabinet_Data_t work{};
    for (auto _ : state) {
        bool decoded = false;
        for (auto* v = response.variables(); v != nullptr; v = v->next_variable)
            benchmark::DoNotOptimize(lvc::decodeVariable(*v, kRootLen, work, decoded));
        benchmark::DoNotOptimize(decoded);
        // Makes the compiler assume the record is read, so that stores into it are not dropped as
        // unused.
        benchmark::ClobberMemory();
    }
    state.counters["variables"] = static_cast<double>(response.count());
    // Counts variables, not whole answers, so the reported rate is variables per second.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(response.count()));
}

}  // namespace

BENCHMARK(BM_DecodeFullResponse);
