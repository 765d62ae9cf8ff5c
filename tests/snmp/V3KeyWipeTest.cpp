// No SNMPv3 key of a device outlives it, and Ku not its first walk: the
// process's writable memory holds neither the user's Ku once the keys are
// localized, nor, after the device is destroyed, the keys localized to the
// agent's engine, net-snmp's copies included. The keys are
// computed by tests/support/usm_keys.py and held here masked, so that the
// search never finds its own pattern.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Agents.h"
#include "Devices.h"
#include "V3Agents.h"

namespace lvc_test {
namespace {

constexpr unsigned char kMask = 0xa5;
// Enough of each key to be its own: AES-128 keeps 16 bytes of a longer one.
constexpr std::size_t kCompared = 16;

struct MaskedKey {
    const char* what;
    std::vector<unsigned char> bytes;
};

std::vector<unsigned char> fromHex(const std::string& hex) {
    std::vector<unsigned char> out;
    for (std::size_t i = 0; i + 1 < hex.size() && out.size() < kCompared; i += 2)
        out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Ku and Kul of both passphrases (SHA-256, as the user's digest) for `engine`.
std::vector<MaskedKey> maskedKeys(const std::string& authPass, const std::string& privPass,
                                  const std::string& engine) {
    const std::string dir = makeWorkDir();
    {
        std::ofstream in(dir + "/keys.in");
        in << "sha256 " << authPass << ' ' << engine << "\nsha256 " << privPass << ' ' << engine
           << '\n';
    }
    const std::string command = "python3 " LVC_SOURCE_DIR "/tests/support/usm_keys.py < " + dir +
                                "/keys.in > " + dir + "/keys.out";
    if (std::system(command.c_str()) != 0) return {};
    std::ifstream out(dir + "/keys.out");
    std::vector<MaskedKey> keys;
    const char* names[] = {"auth Ku", "auth Kul", "priv Ku", "priv Kul"};
    std::string line;
    for (const char* name : names) {
        if (!std::getline(out, line)) return {};
        keys.push_back({name, fromHex(line)});
    }
    std::remove((dir + "/keys.in").c_str());
    return keys;
}

struct Region {
    std::uintptr_t begin;
    std::uintptr_t end;
};

// This process's writable mappings, read before any of them is searched.
// Sanitizers' shadow and reserved ranges are left out: never the heap's own data.
std::vector<Region> writableRegions() {
    std::vector<Region> out;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        std::istringstream fields(line);
        std::string range, perms;
        fields >> range >> perms;
        if (perms.size() < 2 || perms[0] != 'r' || perms[1] != 'w') continue;
        if (line.find("[vvar") != std::string::npos) continue;
        const auto begin =
            static_cast<std::uintptr_t>(std::stoull(range.substr(0, range.find('-')), nullptr, 16));
        const auto end = static_cast<std::uintptr_t>(
            std::stoull(range.substr(range.find('-') + 1), nullptr, 16));
        if (static_cast<std::uint64_t>(end - begin) > (std::uint64_t{1} << 32)) continue;
        out.push_back({begin, end});
    }
    return out;
}

// Places in `regions` that hold `key`. Read in place (under qemu-arm,
// /proc/self/mem is the emulator's memory), freed memory included, which
// AddressSanitizer would otherwise report.
__attribute__((no_sanitize("address", "undefined"))) unsigned occurrences(
    const std::vector<Region>& regions, const MaskedKey& key) {
    unsigned found = 0;
    for (const Region& r : regions) {
        // The addresses come from the kernel's list of mappings, not from a pointer.
        // NOLINTNEXTLINE(performance-no-int-to-ptr)
        const auto* p = reinterpret_cast<const volatile unsigned char*>(r.begin);
        const std::size_t n = r.end - r.begin;
        for (std::size_t i = 0; i + kCompared <= n; ++i) {
            if ((p[i] ^ kMask) != key.bytes[0]) continue;
            std::size_t j = 1;
            while (j < kCompared && (p[i + j] ^ kMask) == key.bytes[j]) ++j;
            if (j == kCompared) ++found;
        }
    }
    return found;
}

unsigned occurrences(const MaskedKey& key) { return occurrences(writableRegions(), key); }

// Ku is the same for every engine, so it goes as soon as the keys localized
// to the device's engine exist: from the end of the first walk on, whether
// that walk discovered the engine or the settings named it, only the
// localized keys are in the process. After the device is destroyed, none.
TEST(V3Keys, NoKuAfterTheFirstWalkAndNoKeyAfterTheDevice) {
    const std::string authPass = "wipe-auth-3Fh9";
    const std::string privPass = "wipe-priv-8Kd2";
    auto agent =
        startSnmpd(cabinetDataFile(), "Harbor57",
                   {"createUser wipetest SHA-256 \"" + authPass + "\" AES \"" + privPass + "\"",
                    "rouser wipetest priv .1"});
    V3User user{"wipetest", "SHA-256", "AES"};
    Json::Value app = v3AppSetting(user);
    app["snmp_auth_passphrase"] = authPass;
    app["snmp_priv_passphrase"] = privPass;
    app["snmp_timeout_ms"] = 1000;
    std::vector<MaskedKey> keys;
    for (const bool pinned : {false, true}) {
        SCOPED_TRACE(pinned ? "engine id in the settings" : "engine id discovered");
        if (pinned) app["snmp_security_engine_id"] = engineIdOf(*agent);
        auto device = makeDevice(agent->address(), app);
        for (int walk = 0; walk < 2; ++walk) {
            SCOPED_TRACE(walk);
            HostCallLog calls;
            device->do_sample();
            ASSERT_EQ(calls.count("SendSP", device.get()), 1u);
            if (keys.empty()) keys = maskedKeys(authPass, privPass, engineIdOf(*agent));
            ASSERT_EQ(keys.size(), 4u);
            // The search sees the keys the live device holds.
            EXPECT_GT(occurrences(keys[1]), 0u);
            EXPECT_GT(occurrences(keys[3]), 0u);
            EXPECT_EQ(occurrences(keys[0]), 0u) << keys[0].what;
            EXPECT_EQ(occurrences(keys[2]), 0u) << keys[2].what;
        }
        device.reset();
        for (const MaskedKey& key : keys) {
            const unsigned left = occurrences(key);
            std::cout << "[ keys     ] " << key.what << ": " << left
                      << " copies after destruction\n";
            EXPECT_EQ(left, 0u) << key.what;
        }
    }
}

// The keys localized to the agent's engine live with the settings that made
// them: a settings step with other passphrases leaves none of the old keys,
// while the device lives on with the new ones.
TEST(V3Keys, ASettingsStepLeavesNoKeyOfTheSettingsBefore) {
    const std::string authPass = "step-auth-5Tq1";
    const std::string privPass = "step-priv-2Wm7";
    auto agent =
        startSnmpd(cabinetDataFile(), "Harbor57",
                   {"createUser steptest SHA-256 \"" + authPass + "\" AES \"" + privPass + "\"",
                    "rouser steptest priv .1"});
    Json::Value app = v3AppSetting(V3User{"steptest", "SHA-256", "AES"});
    app["snmp_auth_passphrase"] = authPass;
    app["snmp_priv_passphrase"] = privPass;
    app["snmp_timeout_ms"] = 1000;
    auto device = makeDevice(agent->address(), app);
    // The first walk learns the engine, the second localizes the keys to it.
    for (int walk = 0; walk < 3; ++walk) device->do_sample();
    const std::vector<MaskedKey> old = maskedKeys(authPass, privPass, engineIdOf(*agent));
    ASSERT_EQ(old.size(), 4u);
    EXPECT_GT(occurrences(old[1]), 0u);
    EXPECT_GT(occurrences(old[3]), 0u);

    const std::string newAuth = "next-auth-9Rz4";
    const std::string newPriv = "next-priv-6Jx8";
    app["snmp_auth_passphrase"] = newAuth;
    app["snmp_priv_passphrase"] = newPriv;
    Json::Value config(Json::objectValue);
    config["appSetting"] = app;
    device->InitSetting(config);
    const std::vector<MaskedKey> next = maskedKeys(newAuth, newPriv, engineIdOf(*agent));
    ASSERT_EQ(next.size(), 4u);
    EXPECT_GT(occurrences(next[0]), 0u);
    for (const MaskedKey& key : old) EXPECT_EQ(occurrences(key), 0u) << key.what;
}

}  // namespace
}  // namespace lvc_test
