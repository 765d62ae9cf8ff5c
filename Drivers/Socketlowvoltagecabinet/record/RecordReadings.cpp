#include "RecordReadings.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "CabinetFields.h"
#include "KeptFloatText.h"
#include "SameText.h"

namespace lvc {
namespace {

float floatAt(const lowvoltagecabinet_Data_t& record, const CabinetField& field) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    float value = 0.0f;
    std::memcpy(&value, bytes + field.offset, sizeof value);  // packed: may be unaligned
    return value;
}

struct NamedField {
    std::string_view name;
    const CabinetField* field;
};

// The float fields in the order of their names, which is the order in which
// a JSON object holds its members.
const std::vector<NamedField>& floatFieldsByName() {
    static const std::vector<NamedField> fields = [] {
        std::vector<NamedField> sorted;
        for (const CabinetField& field : kCabinetFields) {
            if (field.kind == CabinetFieldKind::Float) sorted.push_back({field.name, &field});
        }
        std::sort(sorted.begin(), sorted.end(),
                  [](const NamedField& a, const NamedField& b) { return a.name < b.name; });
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

bool refreshReadings(Json::Value& readings, const lowvoltagecabinet_Data_t& record,
                     lvc::RoundReadings& list) {
    const std::vector<NamedField>& fields = floatFieldsByName();
    if (!readings.isObject() || readings.size() != fields.size()) return false;
    list.start(fields.size());
    auto member = readings.begin();
    for (const NamedField& field : fields) {
        const char* nameEnd = nullptr;
        const char* name = member.memberName(&nameEnd);
        const std::string_view heldName(name, static_cast<std::size_t>(nameEnd - name));
        if (!sameText(heldName, field.name)) return false;
        const double value = floatAt(record, *field.field);
        // A value whose bits stay is left as it is: most readings keep theirs
        // from round to round, and writing one makes and moves a JSON value.
        Json::Value& held = *member;
        if (held.type() != Json::realValue || bitsOf(held.asDouble()) != bitsOf(value))
            held = value;
        list.add(heldName, held, static_cast<float>(value));
        ++member;
    }
    return true;
}

}  // namespace lvc
