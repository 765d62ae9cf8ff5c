// The engine id discovery's own messages: which reports the reader takes,
// the same on every platform (an INTEGER of five bytes is taken only when
// its value fits 32 bits, whatever the width of long), and the request it
// builds for the largest message id net-snmp makes.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DiscoveryMessages.h"

namespace {

using Bytes = std::vector<unsigned char>;

// BER with one length byte, or 0x81 and one byte from 128 on: a body of 200 bytes starts tag,
// 0x81, 0xc8. A body must stay below 256 bytes, since the cast would cut a longer length.
Bytes tlv(unsigned char tag, const Bytes& body) {
    Bytes out{tag};
    if (body.size() >= 0x80) out.push_back(0x81);
    out.push_back(static_cast<unsigned char>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Messages are built from the inside out: the parts joined here are already encoded, and the tlv()
// around them counts their bytes, so the outer lengths stay right when a case changes one part.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// For 0 to 127 only: from 0x80 on, a single byte reads as a negative INTEGER.
Bytes small(unsigned char n) { return tlv(0x02, {n}); }

// The defaults make a report the reader takes for message id 1234. `msgId`, `boots` and `time` are
// whole encoded INTEGERs, so a case can give them odd lengths; `engine` is the bare content and
// `pdu` the bare tag.
struct ReportParts {
    Bytes msgId = tlv(0x02, {0x04, 0xd2});  // 1234
    Bytes engine = Bytes(13, 0x80);
    Bytes boots = small(7);
    Bytes time = tlv(0x02, {0x0f, 0xa0});  // 4000
    unsigned char pdu = 0xa8;
};

// The engine id goes in twice, as the USM's authoritative engine and as the scoped PDU's context
// engine, so a case that changes it changes both.
Bytes report(const ReportParts& p) {
    const Bytes empty = tlv(0x04, {});
    const Bytes header =
        tlv(0x30, cat({p.msgId, tlv(0x02, {0x00, 0xff, 0xe3}), tlv(0x04, {0}), small(3)}));
    // The USM parameters are a SEQUENCE packed in an OCTET STRING, hence two tlv() calls. The
    // three empty strings are the user name and the authentication and privacy parameters.
    const Bytes usm =
        tlv(0x04, tlv(0x30, cat({tlv(0x04, p.engine), p.boots, p.time, empty, empty, empty})));
    // The binding list is empty, so the reader takes a report without looking for a counter in it.
    const Bytes pdu = tlv(p.pdu, cat({small(0), small(0), small(0), tlv(0x30, {})}));
    return tlv(0x30,
               cat({small(3), header, usm, tlv(0x30, cat({tlv(0x04, p.engine), empty, pdu}))}));
}

TEST(EngineDiscovery, TheReaderTakesOnlyAWellFormedReportOfItsRequest) {
    struct Case {
        const char* name;
        ReportParts parts;
        bool found;
        std::uint32_t boots;
    };
    // Starts from fresh defaults each time, so a case differs from the good report only in what
    // its lambda sets.
    auto with = [](auto change) {
        ReportParts p;
        change(p);
        return p;
    };
    const Case cases[] = {
        {"a report", ReportParts{}, true, 7},
        {"boots of 2^32 - 1 in five bytes", with([](ReportParts& p) {
             // The leading zero is the sign byte; without it the same four bytes would mean -1.
             p.boots = tlv(0x02, {0x00, 0xff, 0xff, 0xff, 0xff});
         }),
         true, 0xffffffffU},
        {"boots of 2^32 in five bytes", with([](ReportParts& p) {
             // One more than the case above at the same length: cut to 32 bits it would pass as 0
             // boots.
             p.boots = tlv(0x02, {0x01, 0x00, 0x00, 0x00, 0x00});
         }),
         false, 0},
        {"boots in six bytes", with([](ReportParts& p) {
             // The value is only 1, so it is the length that gets this refused.
             p.boots = tlv(0x02, {0, 0, 0, 0, 0, 1});
         }),
         false, 0},
        {"negative boots", with([](ReportParts& p) { p.boots = tlv(0x02, {0xff}); }), false, 0},
        {"boots without bytes", with([](ReportParts& p) { p.boots = tlv(0x02, {}); }), false, 0},
        {"an engine id of 4 bytes", with([](ReportParts& p) { p.engine = Bytes(4, 0x80); }), false,
         0},
        {"an engine id of 5 bytes", with([](ReportParts& p) { p.engine = Bytes(5, 0x80); }), true,
         7},
        {"an engine id of 32 bytes", with([](ReportParts& p) { p.engine = Bytes(32, 0x80); }), true,
         7},
        {"an engine id of 33 bytes", with([](ReportParts& p) { p.engine = Bytes(33, 0x80); }),
         false, 0},
        {"another message id", with([](ReportParts& p) {
             p.msgId = tlv(0x02, {0x04, 0xd3});
         }),
         false, 0},
        {"a message id of 2^32 + 1234", with([](ReportParts& p) {
             // The low 32 bits are 0x04d2, the id asked for, so a reader that dropped the top byte
             // would take it.
             p.msgId = tlv(0x02, {0x01, 0x00, 0x00, 0x04, 0xd2});
         }),
         false, 0},
        {"a response", with([](ReportParts& p) { p.pdu = 0xa2; }), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = report(c.parts);
        const lvc::EngineReport r = lvc::readEngineReport(bytes.data(), bytes.size(), 1234);
        EXPECT_EQ(r.found, c.found);
        if (c.found) {
            EXPECT_EQ(r.boots, c.boots);
            EXPECT_EQ(r.time, 4000u);
            EXPECT_EQ(r.engineId, c.parts.engine);
        }
        // Every shorter piece of it is refused.
        for (std::size_t n = 0; n < bytes.size(); ++n)
            EXPECT_FALSE(lvc::readEngineReport(bytes.data(), n, 1234).found) << n;
    }
}

TEST(EngineDiscovery, TheRequestCarriesItsIdsAndAsksForAReport) {
    const Bytes request = lvc::discoveryRequest(0x7fffffff, 1);
    // version 3, then the header: msgID 2^31 - 1, msgMaxSize 65507, reportable, USM.
    const Bytes start = {0x02, 0x01, 0x03, 0x30, 0x11, 0x02, 0x04, 0x7f, 0xff, 0xff, 0xff,
                         0x02, 0x03, 0x00, 0xff, 0xe3, 0x04, 0x01, 0x04, 0x02, 0x01, 0x03};
    // Guards the iterator arithmetic below, which would run past the end of a shorter request.
    ASSERT_GT(request.size(), start.size() + 2);
    EXPECT_EQ(request[0], 0x30);
    // Holds for the one-byte length form, so the body must be shorter than 128 bytes.
    EXPECT_EQ(request[1], request.size() - 2);
    EXPECT_EQ(Bytes(request.begin() + 2, request.begin() + 2 + start.size()), start);
}

}  // namespace
