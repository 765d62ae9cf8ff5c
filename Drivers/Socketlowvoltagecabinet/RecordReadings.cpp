/*
 * Turns the packed record into JSON by following kCabinetFields and copying each float out at its
 * offset, so the names and members come from that table and are not repeated here.
 */
#include "RecordReadings.h"

#include <cstring>

#include "CabinetFields.h"

namespace lvc {
Json::Value recordReadings(const lowvoltagecabinet_Data_t& record) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    Json::Value readings(Json::objectValue);
    for (const CabinetField& field : kCabinetFields) {
        if (field.kind != CabinetFieldKind::Float) continue;
        float value = 0.0f;
        std::memcpy(&value, bytes + field.offset, sizeof value);  // packed: may be unaligned
        readings[field.name] = static_cast<double>(value);
    }
    return readings;
}

}  // namespace lvc
