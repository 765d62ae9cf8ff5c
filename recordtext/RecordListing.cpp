/*
 * Turns the raw bytes of a cabinet record into text, either a listing for a person or one compact
 * JSON object. Both paths check the buffer's size first, since the reads behind that check use
 * fixed offsets without bounds tests. They then walk kCabinetFields in table order, reading each
 * field as a float or a padded text, and put data_id before the fields and the round time after
 * them. No state is kept between calls.
 */
#include "RecordListing.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <locale>
#include <sstream>

#include <json/value.h>
#include <json/writer.h>

#include "CabinetFields.h"
#include "HexBytes.h"
#include "ShortestFloatText.h"

namespace lvc {
namespace {

// Copies the bytes out, so the offset need not be aligned for T. Nothing is checked here: offset +
// sizeof(T) must lie within the buffer, which callers ensure by testing isRecord first.
template <typename T>
T readAt(const std::string& bytes, std::size_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// The stand-in's time value counts seconds of local time since 1970, so it
// reads back as a calendar time with the UTC rules.
std::string calendarText(std::uint32_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm parts{};
    if (gmtime_r(&t, &parts) == nullptr) return "?";
    // The seconds come from 32 bits, so the year has four digits and the 19 characters with their
    // terminator fit. 86400 gives "1970-01-02 00:00:00".
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

// Scans from the end, so a zero byte inside the text stays: 'a', 0, 'b', 0, 0 becomes the three
// bytes 'a', 0, 'b'. A field of zeros only gives an empty string.
std::string withoutPadding(const std::string& bytes) {
    std::size_t end = bytes.size();
    while (end > 0 && bytes[end - 1] == '\0') --end;
    return bytes.substr(0, end);
}

// The full fixed-width field, padding included; quoteText strips it for the listing,
// recordFieldsJson strips it itself.
std::string textOf(const std::string& bytes, const lvc::CabinetField& f) {
    return bytes.substr(f.offset, lvc::kCabinetTextSize);
}

struct RoundTime {
    std::uint32_t t32;
    std::uint16_t t16;
    std::uint8_t t8;
};

RoundTime roundTimeOf(const std::string& bytes) {
    // The braces fill t32, t16 and t8 by position, so the reads must keep the order of RoundTime's
    // members.
    return {readAt<std::uint32_t>(bytes, offsetof(lowvoltagecabinet_Data_t, round_time_32)),
            readAt<std::uint16_t>(bytes, offsetof(lowvoltagecabinet_Data_t, round_time_16)),
            readAt<std::uint8_t>(bytes, offsetof(lowvoltagecabinet_Data_t, round_time_8))};
}

std::int32_t dataIdOf(const std::string& bytes) {
    return readAt<std::int32_t>(bytes, offsetof(lowvoltagecabinet_Data_t, data_id));
}

// The size is the only test; the contents are not looked at.
bool isRecord(const std::string& bytes) { return bytes.size() == sizeof(lowvoltagecabinet_Data_t); }

// NaN and the infinities are caught first because their printed forms, such as "nan" and "inf",
// are not JSON numbers.
std::string jsonNumber(float value) {
    if (std::isnan(value)) return "null";
    if (std::isinf(value)) return value > 0 ? "1e+9999" : "-1e+9999";
    return shortestFloatText(value);
}

std::string jsonString(const std::string& text) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    // Passing begin and end keeps zero bytes inside the text; a plain C string would stop at the
    // first one.
    return Json::writeString(builder, Json::Value(text.data(), text.data() + text.size()));
}

}  // namespace

std::string oidSuffix(unsigned table, unsigned column) {
    return std::to_string(table) + "." + std::to_string(lvc::kCabinetEntry) + "." +
           std::to_string(column) + "." + std::to_string(lvc::kCabinetInstance);
}

std::string quoteText(const std::string& bytes) {
    const std::string text = withoutPadding(bytes);
    std::string out = "\"";
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c >= 0x20 && c < 0x7f) {
                out.push_back(static_cast<char>(c));
            } else {
                // A zero byte inside the text also lands here, as only trailing ones were
                // stripped.
                out += "\\x" + lvc::toHex(&c, 1);
            }
        }
    }
    out.push_back('"');
    return out;
}

std::string listRecord(const std::string& heading, const std::string& bytes) {
    std::ostringstream out;
    // Whatever the global locale: no thousands separators in the numbers.
    out.imbue(std::locale::classic());
    if (!isRecord(bytes)) {
        out << heading << ": " << bytes.size() << " bytes, not a cabinet record\n";
        return out.str();
    }
    out << heading << ":\n";
    out << "  data_id = " << dataIdOf(bytes) << '\n';
    for (const lvc::CabinetField& f : lvc::kCabinetFields) {
        out << "  " << f.name << " (" << oidSuffix(f.table, f.column) << ") = ";
        // Any kind other than Float is read as a text, so a new kind needs its own branch here and
        // in recordFieldsJson.
        if (f.kind == lvc::CabinetFieldKind::Float)
            out << shortestFloatText(readAt<float>(bytes, f.offset));
        else
            out << quoteText(textOf(bytes, f));
        out << '\n';
    }
    const RoundTime t = roundTimeOf(bytes);
    // t8 is widened because a stream would write an 8-bit integer as a character.
    out << "  round_time = " << t.t32 << ' ' << t.t16 << ' ' << static_cast<unsigned>(t.t8) << " ("
        << calendarText(t.t32) << ")\n";
    return out.str();
}

std::string listRecord(long round, const std::string& bytes) {
    return listRecord("record " + std::to_string(round), bytes);
}

std::optional<std::string> recordFieldsJson(const std::string& bytes) {
    if (!isRecord(bytes)) return std::nullopt;
    // Written by hand, since jsoncpp would write each float's double value
    // with 17 digits.
    std::string out = "{\"data_id\":" + std::to_string(dataIdOf(bytes));
    for (const lvc::CabinetField& f : lvc::kCabinetFields) {
        // data_id is already written, so each field can start with a comma. The name goes in
        // unescaped and must need no JSON escaping.
        out += ",\"";
        out += f.name;
        out += "\":";
        out += f.kind == lvc::CabinetFieldKind::Float
                   ? jsonNumber(readAt<float>(bytes, f.offset))
                   : jsonString(withoutPadding(textOf(bytes, f)));
    }
    const RoundTime t = roundTimeOf(bytes);
    out += ",\"round_time\":{\"time32\":" + std::to_string(t.t32) +
           ",\"time16\":" + std::to_string(t.t16) +
           ",\"time8\":" + std::to_string(static_cast<unsigned>(t.t8)) + "}}";
    return out;
}

}  // namespace lvc
