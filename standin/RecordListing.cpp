#include "RecordListing.h"

#include <cstdint>
#include <cstring>
#include <ctime>
#include <limits>
#include <sstream>

#include "CabinetFields.h"

namespace smdhost {
namespace {

// Copies the value out, because a position inside a string need not be aligned for T. Nothing is
// bounds-checked here: callers test isRecord first.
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
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

}  // namespace

std::string quoteText(const std::string& bytes) {
    std::size_t end = bytes.size();
    while (end > 0 && bytes[end - 1] == '\0') --end;

    static const char digits[] = "0123456789abcdef";
    std::string out = "\"";
    for (std::size_t i = 0; i < end; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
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
                out += "\\x";
                out.push_back(digits[c >> 4]);
                out.push_back(digits[c & 0x0f]);
            }
        }
    }
    out.push_back('"');
    return out;
}

std::string listRecord(long round, const std::string& bytes) {
    std::ostringstream out;
    if (bytes.size() != sizeof(lowvoltagecabinet_Data_t)) {
        out << "record " << round << ": " << bytes.size() << " bytes, not a cabinet record\n";
        return out.str();
    }
    out.precision(std::numeric_limits<float>::max_digits10);
    out << "record " << round << ":\n";
    out << "  data_id = "
        << readAt<std::int32_t>(bytes, offsetof(lowvoltagecabinet_Data_t, data_id)) << '\n';
    for (const CabinetField& f : kCabinetFields) {
        out << "  " << f.name << " = ";
        if (f.kind == CabinetFieldKind::Float)
            out << readAt<float>(bytes, f.offset);
        else
            out << quoteText(bytes.substr(f.offset, kCabinetTextSize));
        out << '\n';
    }
    const auto t32 =
        readAt<std::uint32_t>(bytes, offsetof(lowvoltagecabinet_Data_t, round_time_32));
    const auto t16 =
        readAt<std::uint16_t>(bytes, offsetof(lowvoltagecabinet_Data_t, round_time_16));
    const auto t8 = readAt<std::uint8_t>(bytes, offsetof(lowvoltagecabinet_Data_t, round_time_8));
    out << "  round_time = " << t32 << ' ' << t16 << ' ' << static_cast<unsigned>(t8) << " ("
        << calendarText(t32) << ")\n";
    return out.str();
}

}  // namespace smdhost
