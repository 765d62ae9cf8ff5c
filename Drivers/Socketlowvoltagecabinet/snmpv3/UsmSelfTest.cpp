#include "UsmSelfTest.h"

#include <array>
#include <cstring>
#include <string_view>

namespace lvc {
namespace {

constexpr std::string_view kPassphrase = "maplesyrup";

// The longest key a digest here makes (SHA-512); net-snmp's OpenSSL build
// refuses a buffer shorter than OpenSSL's largest digest, which is as long.
constexpr std::size_t kMaxKeyBytes = 64;

// The values below are in hex digits, as they are published.
struct KnownKey {
    const char* protocol;
    std::string_view key;  // Ku of kPassphrase
};

// MD5 and SHA from RFC 3414 A.3.1 and A.3.2; the SHA-2 keys are the same
// steps (a megabyte of the repeated passphrase, hashed once), computed with
// Python's hashlib.
constexpr std::array<KnownKey, 6> kKnownKeys{{
    {"MD5", "9faf3283884e92834ebc9847d8edd963"},
    {"SHA", "9fb5cc0381497b3793528939ff788d5d79145211"},
    {"SHA-224", "282a5867ee9aac639ad59df9572c7d3ac0fbc13a905b6df07dbbf00b"},
    {"SHA-256", "ab51014d1e077f6017df2b12bee5f5aa72993177e9bb569c4dff5a4ca0b4afac"},
    {"SHA-384",
     "e06eccdf2c68a06ed034723c9c26e0db3b669e1e2efed49150b55377a2e98f38"
     "3c86fb836857444654b287c93f51ff64"},
    {"SHA-512",
     "7e4396de5aadc77be853819b98c9406265b3a9c37cc3176569847a4e4f6fba63"
     "dd3a73d04924d31a63f95a601f9385af6be4ed1b37f87d040f7c6ed6f8d38a91"},
}};
static_assert(kKnownKeys.size() == kAuthProtocols.size(), "a known key for every digest");

struct KnownBlock {
    const char* protocol;
    std::string_view key;
    std::string_view iv;
    std::string_view plain;
    std::string_view cipher;
};

// FIPS 81 appendix B's CBC example ("Now is t"), its first block; SP 800-38A
// F.3.13, F.3.15 and F.3.17 (CFB128), their first block each.
constexpr std::string_view kAesIv = "000102030405060708090a0b0c0d0e0f";
constexpr std::string_view kAesPlain = "6bc1bee22e409f96e93d7e117393172a";
constexpr std::array<KnownBlock, 4> kKnownBlocks{{
    {"DES", "0123456789abcdef", "1234567890abcdef", "4e6f772069732074", "e5c7cdde872bf27c"},
    {"AES", "2b7e151628aed2a6abf7158809cf4f3c", kAesIv, kAesPlain,
     "3b3fd92eb72dad20333449f8e83cfb4a"},
    {"AES-192", "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b", kAesIv, kAesPlain,
     "cdc80d6fddf18cab34c25909c99a4174"},
    {"AES-256", "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4", kAesIv,
     kAesPlain, "dc7e84bfda79164b7ecd8486985d3860"},
}};
static_assert(kKnownBlocks.size() == kPrivProtocols.size(), "a known block for every cipher");

// The longest key, IV or block above, in bytes.
constexpr std::size_t kMaxBlockBytes = 32;

template <typename Known, std::size_t N>
const Known* knownFor(const std::array<Known, N>& table, const UsmProtocol& protocol) {
    for (const Known& k : table)
        if (std::strcmp(k.protocol, protocol.name) == 0) return &k;
    return nullptr;
}

int hexValue(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

// The bytes of `hex`, writable: net-snmp's cipher calls take their key and
// IV as such.
struct Bytes {
    std::array<u_char, kMaxKeyBytes> data{};
    std::size_t size = 0;

    explicit Bytes(std::string_view hex) : size(hex.size() / 2) {
        for (std::size_t i = 0; i < size; ++i)
            data[i] = static_cast<u_char>(hexValue(hex[2 * i]) * 16 + hexValue(hex[2 * i + 1]));
    }
    bool same(const u_char* bytes, std::size_t length) const {
        return length == size && std::memcmp(bytes, data.data(), length) == 0;
    }
};

}  // namespace

bool authProtocolWorks(const UsmProtocol& protocol, const UsmCalls& calls) {
    const KnownKey* known = knownFor(kKnownKeys, protocol);
    const auto idLength = static_cast<u_int>(protocol.length);
    // An unknown digest is not hashed: generate_Ku would log a line of its own.
    if (known == nullptr || !calls.complete() || calls.authType(protocol.id.data(), idLength) < 0)
        return false;
    std::array<u_char, kMaxKeyBytes> key{};
    std::size_t length = key.size();
    const int made = calls.generateKu(protocol.id.data(), idLength,
                                      reinterpret_cast<const u_char*>(kPassphrase.data()),
                                      kPassphrase.size(), key.data(), &length);
    return made == SNMPERR_SUCCESS && Bytes(known->key).same(key.data(), length);
}

bool privProtocolWorks(const UsmProtocol& protocol, const UsmCalls& calls) {
    const KnownBlock* known = knownFor(kKnownBlocks, protocol);
    if (known == nullptr || !calls.complete() ||
        calls.privType(protocol.id.data(), static_cast<u_int>(protocol.length)) < 0)
        return false;
    Bytes key(known->key);
    Bytes iv(known->iv);
    const Bytes plain(known->plain);
    const Bytes cipher(known->cipher);

    std::array<u_char, kMaxBlockBytes> out{};
    std::size_t outLength = out.size();
    if (calls.encrypt(protocol.id.data(), protocol.length, key.data.data(),
                      static_cast<u_int>(key.size), iv.data.data(), static_cast<u_int>(iv.size),
                      plain.data.data(), static_cast<u_int>(plain.size), out.data(),
                      &outLength) != SNMPERR_SUCCESS ||
        !cipher.same(out.data(), outLength))
        return false;

    iv = Bytes(known->iv);
    std::array<u_char, kMaxBlockBytes> back{};
    std::size_t backLength = back.size();
    return calls.decrypt(protocol.id.data(), protocol.length, key.data.data(),
                         static_cast<u_int>(key.size), iv.data.data(), static_cast<u_int>(iv.size),
                         out.data(), static_cast<u_int>(outLength), back.data(),
                         &backLength) == SNMPERR_SUCCESS &&
           plain.same(back.data(), backLength);
}

}  // namespace lvc
