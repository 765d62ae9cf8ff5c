/*
 * Turns the float fields of a sample record into a JSON object keyed by field name, leaving the
 * texts out. recordReadings builds the object afresh, while refreshReadings overwrites the values
 * of an existing one in a single pass without looking up keys. That works because the sorted field
 * list and the object's members run in the same order.
 */
#include "RecordReadings.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "CabinetFields.h"

namespace lvc {
namespace {

float floatAt(const lowvoltagecabinet_Data_t& record, const CabinetField& field) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    float value = 0.0f;
    std::memcpy(&value, bytes + field.offset, sizeof value);  // packed: may be unaligned
    return value;
}

// The float fields in the order of their names, which is the order in which
// a JSON object holds its members.
const std::vector<const CabinetField*>& floatFieldsByName() {
    // Sorted once and then shared; the pointers stay valid because kCabinetFields lasts as long as
    // the program.
    static const std::vector<const CabinetField*> fields = [] {
        std::vector<const CabinetField*> sorted;
        for (const CabinetField& field : kCabinetFields) {
            if (field.kind == CabinetFieldKind::Float) sorted.push_back(&field);
        }
        std::sort(sorted.begin(), sorted.end(), [](const CabinetField* a, const CabinetField* b) {
            // Names compare as text, not by number: tab1_col10 comes before tab1_col2.
            return std::string_view(a->name) < std::string_view(b->name);
        });
        return sorted;
    }();
    return fields;
}

}  // namespace

Json::Value recordReadings(const lowvoltagecabinet_Data_t& record) {
    Json::Value readings(Json::objectValue);
    for (const CabinetField& field : kCabinetFields) {
        if (field.kind != CabinetFieldKind::Float) continue;
        readings[field.name] = static_cast<double>(floatAt(record, field));
    }
    return readings;
}

// False means the object does not have exactly the expected members. After a mismatch in the
// middle, the members before it already hold new values, so the object is then a mix of two
// records.
bool refreshReadings(Json::Value& readings, const lowvoltagecabinet_Data_t& record) {
    const std::vector<const CabinetField*>& fields = floatFieldsByName();
    if (!readings.isObject() || readings.size() != fields.size()) return false;
    auto member = readings.begin();
    for (const CabinetField* field : fields) {
        const char* nameEnd = nullptr;
        const char* name = member.memberName(&nameEnd);
        if (std::string_view(name, static_cast<std::size_t>(nameEnd - name)) != field->name)
            return false;
        *member = static_cast<double>(floatAt(record, *field));
        ++member;
    }
    return true;
}

}  // namespace lvc
