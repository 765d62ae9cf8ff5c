/*
 * Copies the command-line options that were given into the application settings and leaves the
 * keys of absent ones as they were. Plain options run through a table of value and key. The two
 * passphrases are read from their files first, under a size limit, and a failing read throws
 * before its key is written.
 */
#include "V3Overrides.h"

#include "BoundedRead.h"
#include "HostExit.h"

namespace smdhost {
namespace {

// A passphrase is at most a few hundred bytes; a larger file is not one.
constexpr ReadLimit kPassphraseLimit{4096, "4 KiB"};

std::string passphraseFrom(const std::string& path, const char* what) {
    std::optional<std::string> text = readBoundedFile(path, what, kPassphraseLimit);
    if (!text) throw failure(std::string("cannot read ") + what + " " + path + ": no such file");
    // LF goes before CR, so "abc\r\n" gives "abc", while "abc\n\n" keeps one newline. An empty
    // file gives an empty passphrase.
    if (!text->empty() && text->back() == '\n') text->pop_back();
    if (!text->empty() && text->back() == '\r') text->pop_back();
    return *text;
}

}  // namespace

void applyV3Overrides(Json::Value& app, const V3Overrides& o) {
    const struct {
        const std::optional<std::string>& value;
        const char* key;
    } texts[] = {
        {o.version, "snmp_version"},
        {o.securityName, "snmp_security_name"},
        {o.securityLevel, "snmp_security_level"},
        {o.authProtocol, "snmp_auth_protocol"},
        {o.privProtocol, "snmp_priv_protocol"},
    };
    for (const auto& t : texts)
        if (t.value) app[t.key] = *t.value;
    if (o.authPassphraseFile)
        app["snmp_auth_passphrase"] = passphraseFrom(*o.authPassphraseFile, "auth passphrase file");
    if (o.privPassphraseFile)
        app["snmp_priv_passphrase"] = passphraseFrom(*o.privPassphraseFile, "priv passphrase file");
}

}  // namespace smdhost
