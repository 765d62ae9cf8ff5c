/*
 * Builds an SNMPv3 discovery request as nested BER elements and reads the report that answers it.
 * The writing side works from the inside out: each helper returns finished bytes, which the next
 * tlv() wraps with a tag and a length. The reading side walks the same nesting from the outside
 * in, with one Ber cursor per level, each a view into the caller's buffer. The message id ties the
 * two together, as a report carrying another id is not accepted.
 */
#include "EngineProbe.h"

#include <initializer_list>

namespace lvc {
namespace {

using Bytes = std::vector<unsigned char>;

// BER tags of the messages.
constexpr unsigned char kInteger = 0x02;
constexpr unsigned char kOctets = 0x04;
constexpr unsigned char kSequence = 0x30;
constexpr unsigned char kGetRequest = 0xa0;
constexpr unsigned char kReport = 0xa8;
constexpr std::int32_t kSnmpV3 = 3;
constexpr std::int32_t kUsm = 3;
constexpr std::int32_t kMaxMessageSize = 65507;
// msgFlags: reportable, neither authenticated nor private.
constexpr unsigned char kReportableFlags = 0x04;
// Longest length field read: four bytes, so a length fits 32 bits.
constexpr std::size_t kMaxLengthBytes = 4;

// Below 128 the length is its own single byte; otherwise a byte with the top bit set counts the
// big-endian bytes that follow. 300 becomes 82 01 2c.
void appendLength(Bytes& out, std::size_t n) {
    if (n < 0x80) {
        out.push_back(static_cast<unsigned char>(n));
        return;
    }
    unsigned char bytes[sizeof(std::size_t)];
    std::size_t count = 0;
    for (; n != 0; n >>= 8) bytes[count++] = static_cast<unsigned char>(n & 0xff);
    out.push_back(static_cast<unsigned char>(0x80 | count));
    while (count > 0) out.push_back(bytes[--count]);
}

Bytes tlv(unsigned char tag, const Bytes& body) {
    Bytes out{tag};
    appendLength(out, body.size());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// The shortest two's-complement form of a 32-bit value.
Bytes integer(std::int32_t value) {
    const auto u = static_cast<std::uint32_t>(value);
    Bytes body;
    for (int shift = 24; shift >= 0; shift -= 8)
        body.push_back(static_cast<unsigned char>((u >> shift) & 0xff));
    // A leading byte goes only while the next one still carries the same sign, and one byte
    // remains for zero. 65507 starts as 00 00 ff e3 and ends as 00 ff e3: without that zero it
    // would read as negative.
    while (body.size() > 1 &&
           ((body[0] == 0 && (body[1] & 0x80) == 0) || (body[0] == 0xff && (body[1] & 0x80) != 0)))
        body.erase(body.begin());
    return tlv(kInteger, body);
}

Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A BER reader over one buffer; every read is bounded by it.
class Ber {
public:
    Ber() = default;
    Ber(const unsigned char* p, std::size_t n) : p_(p), end_(p + n) {}
    // The next element's tag and contents; false past the end or when malformed.
    bool next(unsigned char& tag, Ber& contents) {
        if (size() < 2) return false;
        tag = *p_++;
        std::uint32_t length = *p_++;
        if ((length & 0x80) != 0) {
            const std::size_t count = length & 0x7f;
            // A count of zero is BER's indefinite length, which is refused like one too long for
            // `length`.
            if (count == 0 || count > kMaxLengthBytes || size() < count) return false;
            length = 0;
            for (std::size_t i = 0; i < count; ++i) length = (length << 8) | *p_++;
        }
        // Checked before the cursor moves, so neither this reader nor the one handed out can pass
        // the end of the buffer.
        if (size() < length) return false;
        contents = Ber(p_, length);
        p_ += length;
        return true;
    }
    // The element is consumed even when its tag differs, so a caller cannot try another tag at the
    // same place.
    bool expect(unsigned char want, Ber& contents) {
        unsigned char tag = 0;
        return next(tag, contents) && tag == want;
    }
    // A non-negative INTEGER that fits 32 bits: at most four bytes of value,
    // after one leading zero byte that keeps it positive.
    bool unsignedInteger(std::uint32_t& out) {
        Ber c;
        if (!expect(kInteger, c) || c.size() == 0 || (*c.p_ & 0x80) != 0) return false;
        // Lets 00 ff ff ff ff through as 4294967295; five bytes with another first byte fail the
        // next check.
        if (c.size() == 5 && *c.p_ == 0) ++c.p_;
        if (c.size() > 4) return false;
        out = 0;
        for (const unsigned char* q = c.p_; q < c.end_; ++q) out = (out << 8) | *q;
        return true;
    }
    std::size_t size() const { return static_cast<std::size_t>(end_ - p_); }
    const unsigned char* data() const { return p_; }

private:
    const unsigned char* p_ = nullptr;
    const unsigned char* end_ = nullptr;
};

}  // namespace

Bytes discoveryProbe(std::int32_t msgId, std::int32_t reqId) {
    const Bytes empty = tlv(kOctets, {});
    const auto header = tlv(kSequence, joined({integer(msgId), integer(kMaxMessageSize),
                                               tlv(kOctets, {kReportableFlags}), integer(kUsm)}));
    // The security parameters are a sequence of their own, carried as the contents of an octet
    // string; the reader unwraps both layers too.
    const auto security =
        tlv(kOctets, tlv(kSequence, joined({empty, integer(0), integer(0), empty, empty, empty})));
    const auto pdu =
        tlv(kGetRequest, joined({integer(reqId), integer(0), integer(0), tlv(kSequence, {})}));
    const auto scoped = tlv(kSequence, joined({empty, empty, pdu}));
    return tlv(kSequence, joined({integer(kSnmpV3), header, security, scoped}));
}

// `msgId` must not be negative: the integer reader refuses negative values, so no report could
// match. Fields must be read in message order, as each read advances its cursor.
EngineReport readEngineReport(const unsigned char* bytes, std::size_t length, std::int32_t msgId) {
    EngineReport out;
    Ber message(bytes, length);
    Ber msg, header, security, params, engine, scoped, part;
    std::uint32_t version = 0, id = 0, boots = 0, time = 0;
    if (!message.expect(kSequence, msg) || !msg.unsignedInteger(version) ||
        version != static_cast<std::uint32_t>(kSnmpV3))
        return out;
    if (!msg.expect(kSequence, header) || !header.unsignedInteger(id) ||
        id != static_cast<std::uint32_t>(msgId))
        return out;
    if (!msg.expect(kOctets, security) || !security.expect(kSequence, params)) return out;
    if (!params.expect(kOctets, engine) || engine.size() < kMinEngineIdBytes ||
        engine.size() > kMaxEngineIdBytes)
        return out;
    if (!params.unsignedInteger(boots) || !params.unsignedInteger(time)) return out;
    // An unauthenticated report: its scoped PDU is plain.
    if (!msg.expect(kSequence, scoped) || !scoped.expect(kOctets, part) ||
        !scoped.expect(kOctets, part) || !scoped.expect(kReport, part))
        return out;
    // Filled only after every check has passed, so an early return leaves the result at its
    // defaults. The id is copied because `engine` merely points into `bytes`.
    out.engineId.assign(engine.data(), engine.data() + engine.size());
    out.boots = boots;
    out.time = time;
    out.found = true;
    return out;
}

}  // namespace lvc
