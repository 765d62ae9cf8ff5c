// An SNMPv3 protocol counts as offered only when the library was seen to do
// it: against the net-snmp this test links, and against libraries that name
// a protocol they cannot do, as net-snmp built without OpenSSL names SHA
// (and hashes it with MD5) and DES (and refuses to encrypt).
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <net-snmp/library/keytools.h>
#include <net-snmp/library/scapi.h>

#include "SnmpV3Settings.h"
#include "UsmSelfTest.h"

namespace {

const lvc::UsmProtocol& authNamed(const char* name) {
    for (const lvc::UsmProtocol& p : lvc::kAuthProtocols)
        if (std::strcmp(p.name, name) == 0) return p;
    throw std::invalid_argument(name);
}

const lvc::UsmProtocol& privNamed(const char* name) {
    for (const lvc::UsmProtocol& p : lvc::kPrivProtocols)
        if (std::strcmp(p.name, name) == 0) return p;
    throw std::invalid_argument(name);
}

// Every build this suite links against (Debian's, the controller's with
// OpenSSL) can do each protocol its tables name: the known keys and blocks
// are right, and the settings step finds what the check finds.
TEST(ProvenProtocols, EveryProtocolTheLinkedLibraryNamesWorks) {
    const lvc::UsmCalls linked = lvc::linkedUsmCalls();
    for (const lvc::UsmProtocol& p : lvc::kAuthProtocols) {
        SCOPED_TRACE(p.name);
        const bool named = sc_get_authtype(p.id.data(), static_cast<u_int>(p.length)) >= 0;
        EXPECT_EQ(lvc::authProtocolWorks(p, linked), named);
        EXPECT_EQ(lvc::authProtocolAvailable(p), named);
    }
    for (const lvc::UsmProtocol& p : lvc::kPrivProtocols) {
        SCOPED_TRACE(p.name);
        const bool named = sc_get_privtype(p.id.data(), static_cast<u_int>(p.length)) >= 0;
        EXPECT_EQ(lvc::privProtocolWorks(p, linked), named);
        EXPECT_EQ(lvc::privProtocolAvailable(p), named);
    }
    for (const char* name : {"MD5", "SHA", "SHA-256"})
        EXPECT_TRUE(lvc::authProtocolWorks(authNamed(name), linked)) << name;
    for (const char* name : {"DES", "AES"})
        EXPECT_TRUE(lvc::privProtocolWorks(privNamed(name), linked)) << name;
}

// Libraries that get one thing wrong each.
int md5ForEveryDigest(const oid*, u_int, const u_char* passphrase, size_t length, u_char* ku,
                      size_t* kuLength) {
    static const oid md5[] = {1, 3, 6, 1, 6, 3, 10, 1, 1, 2};
    return generate_Ku(md5, 10, passphrase, length, ku, kuLength);
}

int namesNothing(const oid*, u_int) { return -1; }

int notConfigured(const oid*, size_t, u_char*, u_int, u_char*, u_int, const u_char*, u_int, u_char*,
                  size_t*) {
    return SNMPERR_SC_NOT_CONFIGURED;
}

int copiesTheBlock(const oid*, size_t, u_char*, u_int, u_char*, u_int, const u_char* plain,
                   u_int plainLength, u_char* out, size_t* outLength) {
    std::memcpy(out, plain, plainLength);
    *outLength = plainLength;
    return SNMPERR_SUCCESS;
}

int decryptsToZeros(const oid*, size_t, u_char*, u_int, u_char*, u_int, u_char*, u_int inLength,
                    u_char* plain, size_t* plainLength) {
    std::memset(plain, 0, inLength);
    *plainLength = inLength;
    return SNMPERR_SUCCESS;
}

TEST(ProvenProtocols, ALibraryThatNamesAProtocolItCannotDoIsNotBelieved) {
    struct Case {
        const char* what;
        lvc::UsmCalls calls;
        std::vector<const char*> working;  // of MD5, SHA, SHA-512, DES, AES
    };
    const lvc::UsmCalls real = lvc::linkedUsmCalls();
    const auto with = [&](auto change) {
        lvc::UsmCalls calls = real;
        change(calls);
        return calls;
    };
    const Case cases[] = {
        {"the real library", with([](lvc::UsmCalls&) {}), {"MD5", "SHA", "SHA-512", "DES", "AES"}},
        {"every digest hashed with MD5",
         with([](lvc::UsmCalls& c) { c.generateKu = md5ForEveryDigest; }),
         {"MD5", "DES", "AES"}},
        {"no cipher configured",
         with([](lvc::UsmCalls& c) { c.encrypt = notConfigured; }),
         {"MD5", "SHA", "SHA-512"}},
        {"a cipher that leaves the block as it is",
         with([](lvc::UsmCalls& c) { c.encrypt = copiesTheBlock; }),
         {"MD5", "SHA", "SHA-512"}},
        {"a decryption that does not give the block back",
         with([](lvc::UsmCalls& c) { c.decrypt = decryptsToZeros; }),
         {"MD5", "SHA", "SHA-512"}},
        {"tables that name nothing",
         with([](lvc::UsmCalls& c) {
             c.authType = namesNothing;
             c.privType = namesNothing;
         }),
         {}},
        {"a call the library lacks", with([](lvc::UsmCalls& c) { c.decrypt = nullptr; }), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto works = [&](const char* name) {
            for (const char* w : c.working)
                if (std::strcmp(w, name) == 0) return true;
            return false;
        };
        for (const char* name : {"MD5", "SHA", "SHA-512"})
            EXPECT_EQ(lvc::authProtocolWorks(authNamed(name), c.calls), works(name)) << name;
        for (const char* name : {"DES", "AES"})
            EXPECT_EQ(lvc::privProtocolWorks(privNamed(name), c.calls), works(name)) << name;
    }
}

}  // namespace
