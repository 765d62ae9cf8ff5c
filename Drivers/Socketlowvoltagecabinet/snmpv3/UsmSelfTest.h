// Whether a net-snmp library can do an SNMPv3 protocol, found by doing it.
//
// net-snmp built without OpenSSL still names SHA and DES in its protocol
// tables, yet hashes a SHA passphrase with MD5 and refuses every cipher
// ("Encryption support not enabled"): asking its tables offers what every
// walk then fails with. So a digest counts only when it turned a known
// passphrase into its known key, and a cipher only when it turned a known
// block into its known cipher text and back.
//
// The library is reached through `UsmCalls` only: the plug-in hands in the
// functions it is linked with, and smdhost's check, which has the library
// through dlsym alone, the same functions of the library the plug-in loaded.
// Nothing here names a net-snmp symbol.
#pragma once

#include <cstddef>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include "SnmpV3Settings.h"

namespace lvc {

// net-snmp's own calls, with its signatures (keytools.h, scapi.h).
struct UsmCalls {
    int (*authType)(const oid* id, u_int length);  // sc_get_authtype
    int (*privType)(const oid* id, u_int length);  // sc_get_privtype
    int (*generateKu)(const oid* digest, u_int digestLength, const u_char* passphrase,
                      size_t passphraseLength, u_char* ku, size_t* kuLength);
    int (*encrypt)(const oid* cipher, size_t cipherLength, u_char* key, u_int keyLength, u_char* iv,
                   u_int ivLength, const u_char* plain, u_int plainLength, u_char* out,
                   size_t* outLength);
    int (*decrypt)(const oid* cipher, size_t cipherLength, u_char* key, u_int keyLength, u_char* iv,
                   u_int ivLength, u_char* in, u_int inLength, u_char* plain, size_t* plainLength);

    bool complete() const {
        return authType != nullptr && privType != nullptr && generateKu != nullptr &&
               encrypt != nullptr && decrypt != nullptr;
    }
};

// True when the library knows the digest and makes RFC 3414's key of
// "maplesyrup" with it (its appendix A.3 for MD5 and SHA; the same
// password-to-key steps for SHA-224 to SHA-512, RFC 7860). A megabyte of
// hashing: once per process (authProtocolAvailable).
bool authProtocolWorks(const UsmProtocol& protocol, const UsmCalls& calls);

// True when the library knows the cipher and encrypts one known block to its
// known cipher text (FIPS 81's DES-CBC; SP 800-38A's AES-CFB128 for 128,
// 192 and 256 bits) and decrypts it back.
bool privProtocolWorks(const UsmProtocol& protocol, const UsmCalls& calls);

}  // namespace lvc
