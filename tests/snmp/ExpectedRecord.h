// The record a full walk of an snmprec file should commit, worked out from
// the file alone (well-formed values only: integers, unsigned counters and
// decimal texts for readings, texts for text fields).
#pragma once

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CabinetFields.h"
#include "Snmprec.h"

namespace lvc_test {

inline const std::vector<oid>& cabinetRoot() {
    static const std::vector<oid> root{1, 3, 6, 1, 4, 1, 2011, 6, 178, 1, 1, 9, 12};
    return root;
}

inline lowvoltagecabinet_Data_t expectedRecord(const std::vector<SnmprecRow>& rows,
                                               lowvoltagecabinet_Data_t base, int dataId) {
    const std::vector<oid>& root = cabinetRoot();
    base.data_id = dataId;
    for (const SnmprecRow& row : rows) {
        if (row.name.size() != root.size() + 4 ||
            !std::equal(root.begin(), root.end(), row.name.begin()))
            continue;
        const oid* s = row.name.data() + root.size();
        for (const lvc::CabinetField& field : lvc::kCabinetFields) {
            if (s[0] != field.table || s[1] != 1 || s[2] != field.column || s[3] != 4112) continue;
            unsigned char* at = reinterpret_cast<unsigned char*>(&base) + field.offset;
            if (field.kind == lvc::CabinetFieldKind::Float) {
                const float value =
                    row.tag == "4"
                        ? static_cast<float>(std::strtod(row.value.c_str(), nullptr))
                        : static_cast<float>(std::strtoll(row.value.c_str(), nullptr, 10));
                std::memcpy(at, &value, sizeof(value));
            } else {
                std::memset(at, 0, lvc::kCabinetTextSize);
                std::memcpy(at, row.value.data(), std::min<std::size_t>(row.value.size(), 47));
            }
        }
    }
    return base;
}

}  // namespace lvc_test
