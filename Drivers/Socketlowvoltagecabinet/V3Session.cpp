#include "V3Session.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include <poll.h>

#include <net-snmp/library/snmp_secmod.h>
#include <net-snmp/library/snmpusm.h>

#include "LineOutput.h"
#include "UsmSalts.h"
#include "UsmUsers.h"

namespace lvc {

namespace {

constexpr std::size_t kMinEngineId = 5;
constexpr std::size_t kMaxEngineId = 32;

// --- The discovery's own messages (RFC 3412, 3414) --------------------------

constexpr std::size_t kMaxAnswer = 65507;

// BER length: one byte below 128, else 0x80 plus the count of length bytes, then those bytes from
// high to low. 300 is 0x012c: the loop collects 2c, 01, the count is 2, and the output is 82 01
// 2c.
void appendLength(std::vector<unsigned char>& out, std::size_t n) {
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

// Takes finished contents, because the length comes before them: nested elements are built from
// the inside out.
std::vector<unsigned char> tlv(unsigned char tag, const std::vector<unsigned char>& body) {
    std::vector<unsigned char> out{tag};
    appendLength(out, body.size());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::vector<unsigned char> integer(long value) {
    std::vector<unsigned char> body;
    // Keeps 32 bits, so a negative value is sent as a large positive one. 65507 starts as 00 00 ff
    // e3; the loop below drops one zero and stops, as dropping the next would leave ff in front
    // and make the number negative: 00 ff e3.
    const auto u = static_cast<unsigned long>(value) & 0xffffffffUL;
    for (int shift = 24; shift >= 0; shift -= 8)
        body.push_back(static_cast<unsigned char>(u >> shift));
    while (body.size() > 1 && body[0] == 0 && (body[1] & 0x80) == 0) body.erase(body.begin());
    // Only values from 0x80000000 up arrive here with the top bit set; the added zero keeps them
    // positive, in five bytes.
    if ((body[0] & 0x80) != 0) body.insert(body.begin(), 0);
    return tlv(0x02, body);
}

std::vector<unsigned char> joined(std::initializer_list<std::vector<unsigned char>> parts) {
    std::vector<unsigned char> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// An unauthenticated, reportable GET without variables, from the nameless
// user to no engine: the agent answers with a report that carries its
// engine id, boots and time.
std::vector<unsigned char> discoveryProbe(long msgId, long reqId) {
    const std::vector<unsigned char> empty = tlv(0x04, {});
    // Flags 0x04 mean reportable, with neither authentication nor privacy; without that bit the
    // agent need not send a report. The last integer, 3, selects the user-based security model.
    const auto header =
        tlv(0x30, joined({integer(msgId), integer(65507), tlv(0x04, {0x04}), integer(3)}));
    // The security parameters are a SEQUENCE wrapped in an OCTET STRING, hence the two tlv calls.
    // In order: engine id, boots, time, user name, digest, privacy salt.
    const auto security =
        tlv(0x04, tlv(0x30, joined({empty, integer(0), integer(0), empty, empty, empty})));
    const auto pdu = tlv(0xa0, joined({integer(reqId), integer(0), integer(0), tlv(0x30, {})}));
    const auto scoped = tlv(0x30, joined({empty, empty, pdu}));
    return tlv(0x30, joined({integer(3), header, security, scoped}));
}

// A BER reader over one buffer; every read is bounded by it.
class Ber {
public:
    // Only points into the buffer, which must outlive this reader and the readers of contents made
    // from it.
    Ber(const unsigned char* p, std::size_t n) : p_(p), end_(p + n) {}
    // The next element's tag and contents; false past the end or when malformed.
    bool next(unsigned char& tag, Ber& contents) {
        if (end_ - p_ < 2) return false;
        tag = *p_++;
        std::size_t length = *p_++;
        if ((length & 0x80) != 0) {
            // A count of 0 would be the indefinite form, which is refused, as are lengths of more
            // than four bytes. 82 01 2c has count 2 and gives (1 << 8) | 0x2c = 300.
            const std::size_t count = length & 0x7f;
            if (count == 0 || count > 4 || static_cast<std::size_t>(end_ - p_) < count)
                return false;
            length = 0;
            for (std::size_t i = 0; i < count; ++i) length = (length << 8) | *p_++;
        }
        // Compares with what remains before moving the pointer, so a huge length cannot carry it
        // past the end. The contents become a reader of their own, bounded by this element.
        if (static_cast<std::size_t>(end_ - p_) < length) return false;
        contents = Ber(p_, length);
        p_ += length;
        return true;
    }
    // The element is consumed even when its tag is not the wanted one, so a failed call cannot be
    // repeated with another tag.
    bool expect(unsigned char want, Ber& contents) {
        unsigned char tag = 0;
        return next(tag, contents) && tag == want;
    }
    // A non-negative INTEGER of at most 32 bits.
    bool unsignedInteger(unsigned long& out) {
        Ber c(nullptr, 0);
        // Five bytes are allowed because a value from 0x80000000 up needs a leading zero to stay
        // positive, as integer() writes it.
        if (!expect(0x02, c) || c.size() == 0 || c.size() > 5) return false;
        if ((*c.p_ & 0x80) != 0) return false;
        out = 0;
        for (const unsigned char* q = c.p_; q < c.end_; ++q) out = (out << 8) | *q;
        return out <= 0xffffffffUL;
    }
    std::size_t size() const { return static_cast<std::size_t>(end_ - p_); }
    const unsigned char* data() const { return p_; }

private:
    const unsigned char* p_;
    const unsigned char* end_;
};

// found is set last, after all checks have passed; until then the other fields mean nothing.
struct EngineReport {
    bool found = false;
    std::vector<u_char> engineId;
    u_int boots = 0;
    u_int time = 0;
};

// The engine id, boots and time of a report that answers the probe `msgId`.
EngineReport readEngineReport(const unsigned char* bytes, std::size_t length, long msgId) {
    EngineReport out;
    Ber message(bytes, length);
    Ber msg(nullptr, 0), header(nullptr, 0), security(nullptr, 0), params(nullptr, 0),
        engine(nullptr, 0), scoped(nullptr, 0), part(nullptr, 0);
    unsigned long version = 0, id = 0, boots = 0, time = 0;
    if (!message.expect(0x30, msg) || !msg.unsignedInteger(version) || version != 3) return out;
    // The id is compared in 32 bits, as integer() sent it. A datagram that answers something else
    // is turned away here.
    if (!msg.expect(0x30, header) || !header.unsignedInteger(id) ||
        id != (static_cast<unsigned long>(msgId) & 0xffffffffUL))
        return out;
    if (!msg.expect(0x04, security) || !security.expect(0x30, params)) return out;
    // An engine id outside 5 to 32 bytes counts as no answer. This also keeps out an empty one,
    // which discoverEngineId would later take for an engine not yet discovered.
    if (!params.expect(0x04, engine) || engine.size() < kMinEngineId ||
        engine.size() > kMaxEngineId)
        return out;
    if (!params.unsignedInteger(boots) || !params.unsignedInteger(time)) return out;
    // An unauthenticated report: its scoped PDU is plain.
    if (!msg.expect(0x30, scoped) || !scoped.expect(0x04, part) || !scoped.expect(0x04, part) ||
        !scoped.expect(0xa8, part))
        return out;
    // Copied, as the readers point into the receive buffer, which is gone when probeForEngine
    // returns.
    out.engineId.assign(engine.data(), engine.data() + engine.size());
    out.boots = static_cast<u_int>(boots);
    out.time = static_cast<u_int>(time);
    out.found = true;
    return out;
}

enum class Wait { Readable, TimedOut, Stopped };

// Until `fd` is readable, the deadline passes or the stop is raised.
Wait waitReadable(int fd, const StopSignal& stop, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        // Looked at before the deadline, so a stop is reported as such even when the time is up as
        // well.
        if (stop.raised()) return Wait::Stopped;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return Wait::TimedOut;
        auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now);
        // Without a stop descriptor nothing can wake ppoll, so it sleeps at most one slice; an
        // expired slice gives a count of 0 and the loop looks at the flag again.
        if (stop.fd() < 0 && left > StopSignal::kSlice) left = StopSignal::kSlice;
        timespec wait{static_cast<time_t>(left.count() / 1000000000),
                      static_cast<long>(left.count() % 1000000000)};
        pollfd polled[2] = {{fd, POLLIN, 0}, {stop.fd(), POLLIN, 0}};
        const int count = ppoll(polled, 2, &wait, nullptr);
        // A signal only restarts the loop with the time that is left; another failure ends this
        // wait like a time-out, which costs the caller one try.
        if (count < 0 && errno != EINTR) return Wait::TimedOut;
        if (count > 0 && polled[1].revents != 0) return Wait::Stopped;
        if (count > 0 && polled[0].revents != 0) return Wait::Readable;
    }
}

}  // namespace

void registerV3Library() {
    if (find_sec_mod(SNMP_SEC_MODEL_USM) != nullptr) return;  // the host's init_snmp did
    // USM registers its configuration lines under the application's name,
    // which init_snmp would have set.
    if (netsnmp_ds_get_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_APPTYPE) == nullptr)
        netsnmp_ds_set_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_APPTYPE, "lowvoltagecabinet");
    if (!registerUsmWithFreshSalts())
        errorLine("lowvoltagecabinet: SNMPv3 privacy salts could not be seeded in this process "
                  "(another module registered on net-snmp's configuration step first)");
}

void initV3Library() {
    // Reading an authenticated answer compares its engine with this
    // process's own, which init_snmp would have made: a random one.
    u_char own[USM_MAX_ID_LENGTH];
    if (snmpv3_get_engineID(own, sizeof(own)) == 0) setup_engineID(nullptr, nullptr);
}

std::mutex& usmMutex() {
    static std::mutex mutex;
    return mutex;
}

// The mutex is not recursive: openV3Session and discoverEngineId lock it themselves, so neither
// may be called while a guard for v3 is held.
UsmGuard::UsmGuard(bool v3) : locked_(v3) {
    if (locked_) usmMutex().lock();
}

UsmGuard::~UsmGuard() {
    if (locked_) usmMutex().unlock();
}

void* openV3Session(snmp_session& settings) {
    std::lock_guard<std::mutex> lock(usmMutex());
    settings.flags |= SNMP_FLAGS_DONT_PROBE;
    userInUse(settings);
    void* handle = snmp_sess_open(&settings);
    scrubStackBelow();
    if (handle == nullptr) return nullptr;
    netsnmp_session* opened = snmp_sess_session(handle);
    // The open clears the flag again; the first send would then probe.
    opened->flags |= SNMP_FLAGS_DONT_PROBE;
    // With its engine id known, the open made the user.
    userTaken(*opened);
    return handle;
}

namespace {

// Sends the probe up to retries + 1 times and waits for the report that
// answers it; `result` says why when none came.
EngineReport probeForEngine(netsnmp_session& s, netsnmp_transport& transport,
                            const StopSignal& stop, DiscoveryResult& result) {
    // One message id serves all tries, so a late report to the first try is still accepted during
    // the second.
    const long msgId = snmp_get_next_msgid();
    const std::vector<unsigned char> probe = discoveryProbe(msgId, snmp_get_next_reqid());
    std::vector<unsigned char> answer(kMaxAnswer);
    EngineReport report;
    // Retries come on top of the first try: 2 gives three sends, and a negative value gives one.
    const int tries = s.retries < 0 ? 1 : s.retries + 1;
    for (int attempt = 0; attempt < tries && !report.found; ++attempt) {
        void* to = nullptr;
        int toLength = 0;
        if (netsnmp_transport_send(&transport, probe.data(), static_cast<int>(probe.size()), &to,
                                   &toLength) < 0) {
            s.s_snmp_errno = SNMPERR_BAD_SENDTO;
            result.request.status = STAT_ERROR;
            return report;
        }
        // Each try has its own deadline, with the timeout in microseconds: 1000000 and 2 retries
        // wait about three seconds in all. A stray datagram does not extend it, as the inner loop
        // waits on towards the same deadline.
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::microseconds(s.timeout > 0 ? s.timeout : 0);
        while (!report.found) {
            const Wait wait = waitReadable(transport.sock, stop, deadline);
            if (wait == Wait::Stopped) {
                result.abandoned = true;
                return report;
            }
            if (wait == Wait::TimedOut) break;
            void* from = nullptr;
            int fromLength = 0;
            const int n = netsnmp_transport_recv(
                &transport, answer.data(), static_cast<int>(answer.size()), &from, &fromLength);
            // The transport allocates the sender's address for the caller to free; it is not used
            // here.
            std::free(from);
            if (n > 0) report = readEngineReport(answer.data(), static_cast<std::size_t>(n), msgId);
        }
    }
    if (!report.found) {
        s.s_snmp_errno = SNMPERR_TIMEOUT;
        result.request.status = STAT_TIMEOUT;
    }
    return report;
}

// Gives the session the agent's engine id and net-snmp the user with its
// keys localized to it; false when net-snmp would not take the user.
bool adoptEngine(netsnmp_session& s, const EngineReport& report) {
    std::lock_guard<std::mutex> lock(usmMutex());
    s.securityEngineID =
        static_cast<u_char*>(netsnmp_memdup(report.engineId.data(), report.engineId.size()));
    s.securityEngineIDLen = report.engineId.size();
    if (s.contextEngineIDLen == 0) {
        s.contextEngineID =
            static_cast<u_char*>(netsnmp_memdup(report.engineId.data(), report.engineId.size()));
        s.contextEngineIDLen = report.engineId.size();
    }
    userInUse(s);
    const bool taken = create_user_from_session(&s) == SNMPERR_SUCCESS;
    scrubStackBelow();
    if (taken) userTaken(s);
    // The agent's boots and time, unauthenticated, as a first guess: an
    // authenticated answer or report corrects them, and a wrong guess costs
    // one report that net-snmp answers by sending the request again.
    set_enginetime(report.engineId.data(), static_cast<u_int>(report.engineId.size()), report.boots,
                   report.time, FALSE);
    return taken;
}

}  // namespace

DiscoveryResult discoverEngineId(WalkSession& session, const StopSignal& stop) {
    DiscoveryResult result;
    netsnmp_session* s = snmp_sess_session(session.handle());
    netsnmp_transport* transport = snmp_sess_transport(session.handle());
    {
        // Held for the check alone: keeping it through the probe would block the other devices' v3
        // calls for as long as an agent stays silent.
        std::lock_guard<std::mutex> lock(usmMutex());
        if (s->securityEngineIDLen != 0) {
            result.found = true;
            return result;
        }
    }
    if (transport == nullptr) {
        result.request.status = STAT_ERROR;
        return result;
    }
    result.probed = true;
    // On failure the probe has already filled in the status or the abandoned flag, so the result
    // is returned as it is.
    const EngineReport report = probeForEngine(*s, *transport, stop, result);
    if (!report.found) return result;
    result.found = adoptEngine(*s, report);
    if (!result.found) result.request.status = STAT_ERROR;
    return result;
}

// Gives string literals, which the caller must not free.
const char* v3ReportText(int reportType) {
    switch (reportType) {
    case SNMPERR_UNKNOWN_USER_NAME:
        return "unknown user";
    case SNMPERR_AUTHENTICATION_FAILURE:
        return "wrong digest (wrong passphrase or protocol)";
    case SNMPERR_DECRYPTION_ERR:
        return "decryption error (wrong privacy passphrase or protocol)";
    case SNMPERR_UNKNOWN_ENG_ID:
        return "unknown engine id";
    case SNMPERR_NOT_IN_TIME_WINDOW:
        return "not in time window";
    case SNMPERR_UNSUPPORTED_SEC_LEVEL:
        return "security level not offered to this user";
    case SNMPERR_BAD_CONTEXT:
        return "unknown context";
    default:
        return nullptr;
    }
}

}  // namespace lvc
