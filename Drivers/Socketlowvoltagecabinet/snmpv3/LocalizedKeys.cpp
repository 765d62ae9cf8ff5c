/*
 * Derives a user's authentication and privacy keys for one engine through net-snmp, giving either
 * a complete set or a wiped one.
 */
#include "LocalizedKeys.h"

#include <net-snmp/library/keytools.h>

#include "UsmUsers.h"

namespace lvc {
namespace {

bool localize(const UsmProtocol& digest, const std::vector<u_char>& engineId, const SecretKey& ku,
              SecretKey& kul) {
    if (ku.size() == 0) return true;  // no key at this level
    // Goes in as the room in `kul` and comes back as the length of the key made.
    std::size_t length = SecretKey::capacity();
    if (generate_kul(digest.id.data(), static_cast<u_int>(digest.length), engineId.data(),
                     engineId.size(), ku.data(), ku.size(), kul.data(), &length) != SNMPERR_SUCCESS)
        return false;
    kul.setSize(length);
    return true;
}

}  // namespace

bool localizeKeys(const V3Settings& security, const std::vector<u_char>& engineId,
                  LocalizedKeys& out) {
    // Wiped first, so that no early return leaves keys of a previous engine behind.
    out.auth.wipe();
    out.priv.wipe();
    out.engineId.clear();
    if (security.auth == nullptr || engineId.empty()) return false;
    const bool made = localize(*security.auth, engineId, security.authKey, out.auth) &&
                      localize(*security.auth, engineId, security.privKey, out.priv);
    // The localization leaves Ku in a buffer on the stack.
    scrubStackBelow();
    if (!made) {
        out.auth.wipe();
        out.priv.wipe();
        return false;
    }
    // Set last, so an engine id in `out` means its keys were made.
    out.engineId = engineId;
    return true;
}

}  // namespace lvc
