// What a device learns from its walks (the request size, the agent's engine
// and the keys localized to it) is kept apart from the settings the host
// gave, is dropped when it comes from a walk of settings since replaced, and
// starts afresh with each settings step.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "SessionSettings.h"

namespace lvc_test {
namespace {

using Bytes = std::vector<unsigned char>;

const Bytes kEngine{0x80, 0x00, 0x1f, 0x88, 0x04, 0x01};
const Bytes kOtherEngine{0x80, 0x00, 0x1f, 0x88, 0x04, 0x02};

// SNMPv3 settings with Ku made, as a settings step leaves them.
lvc::SessionSettings v3Settings(const Bytes& configuredEngine) {
    lvc::SessionSettings s;
    s.walk.maxRepetitions = 40;
    s.security.v3 = true;
    lvc::V3Settings& v3 = s.security.security;
    v3.engineId = configuredEngine;
    v3.authKey.setSize(20);
    v3.privKey.setSize(20);
    v3.authKey.data()[0] = 0x5a;
    return s;
}

lvc::LocalizedKeys keysFor(const Bytes& engine) {
    lvc::LocalizedKeys keys;
    keys.engineId = engine;
    keys.auth.setSize(20);
    keys.auth.data()[0] = 0xa5;
    return keys;
}

TEST(LearntSession, ASettingsStepStartsItAfreshAndDropsWhatOlderWalksLearnt) {
    lvc::SharedSessionSettings store;
    store.replace(v3Settings({}));
    const std::uint64_t first = store.copy().generation;
    store.keepMaxRepetitions(first, 10);
    store.keepEngineId(first, kEngine, keysFor(kEngine));
    store.keepAuthenticatedClaim(first, kOtherEngine);

    lvc::SharedSessionSettings::Copy learnt = store.copy();
    EXPECT_EQ(learnt.learnt.maxRepetitions, 10);
    EXPECT_EQ(learnt.learnt.engine.engineId, kEngine);
    EXPECT_TRUE(learnt.learnt.engine.keys.madeFor(kEngine));
    EXPECT_EQ(learnt.learnt.engine.authenticatedClaim, kOtherEngine);
    // The settings stay as given, but for Ku, which goes once the keys exist.
    EXPECT_EQ(learnt.settings.walk.maxRepetitions, 40);
    EXPECT_TRUE(learnt.settings.security.security.engineId.empty());
    EXPECT_EQ(learnt.settings.security.security.authKey.size(), 0u);
    EXPECT_EQ(learnt.settings.security.security.privKey.size(), 0u);

    store.replace(v3Settings({}));
    // A walk of the settings replaced finishes after the step.
    store.keepMaxRepetitions(first, 5);
    store.keepEngineId(first, kEngine, keysFor(kEngine));
    store.keepLocalizedKeys(first, keysFor(kEngine));
    store.keepAuthenticatedClaim(first, kOtherEngine);
    const lvc::SharedSessionSettings::Copy fresh = store.copy();
    EXPECT_NE(fresh.generation, first);
    EXPECT_EQ(fresh.learnt.maxRepetitions, 0);
    EXPECT_TRUE(fresh.learnt.engine.engineId.empty());
    EXPECT_TRUE(fresh.learnt.engine.keys.engineId.empty());
    EXPECT_TRUE(fresh.learnt.engine.authenticatedClaim.empty());
    EXPECT_EQ(fresh.settings.security.security.authKey.size(), 20u);
}

TEST(LearntSession, TheEngineIsLearntOnceAndNeverOverAConfiguredOne) {
    struct Case {
        const char* name;
        Bytes configured;
        Bytes kept;  // what keepEngineId is given
        Bytes keysMadeFor;
        Bytes wantLearnt;
        bool wantKeys;  // the keys kept, and Ku gone
    };
    const Case cases[] = {
        {"discovered, with its keys", {}, kEngine, kEngine, kEngine, true},
        {"discovered, keys for another engine", {}, kEngine, kOtherEngine, kEngine, false},
        {"configured", kEngine, kOtherEngine, kOtherEngine, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lvc::SharedSessionSettings store;
        store.replace(v3Settings(c.configured));
        const std::uint64_t generation = store.copy().generation;
        store.keepEngineId(generation, c.kept, keysFor(c.keysMadeFor));
        // A second walk's engine never replaces the first one's.
        store.keepEngineId(generation, kOtherEngine, keysFor(kOtherEngine));
        const lvc::SharedSessionSettings::Copy now = store.copy();
        EXPECT_EQ(now.learnt.engine.engineId, c.wantLearnt);
        EXPECT_EQ(now.learnt.engine.keys.madeFor(c.kept), c.wantKeys);
        EXPECT_EQ(now.settings.security.security.authKey.size(), c.wantKeys ? 0u : 20u);
        EXPECT_EQ(now.settings.security.security.engineId, c.configured);
        EXPECT_EQ(lvc::engineInUse(now.settings.security.security, now.learnt.engine),
                  c.configured.empty() ? c.wantLearnt : c.configured);
    }
}

// Keys localized to the configured engine are kept; keys for another are not.
TEST(LearntSession, OnlyKeysForTheEngineInUseAreKept) {
    lvc::SharedSessionSettings store;
    store.replace(v3Settings(kEngine));
    const std::uint64_t generation = store.copy().generation;
    store.keepLocalizedKeys(generation, keysFor(kOtherEngine));
    EXPECT_TRUE(store.copy().learnt.engine.keys.engineId.empty());
    EXPECT_EQ(store.copy().settings.security.security.authKey.size(), 20u);
    store.keepLocalizedKeys(generation, keysFor(kEngine));
    const lvc::SharedSessionSettings::Copy now = store.copy();
    EXPECT_TRUE(now.learnt.engine.keys.madeFor(kEngine));
    EXPECT_EQ(now.learnt.engine.keys.auth.data()[0], 0xa5);
    EXPECT_EQ(now.settings.security.security.authKey.size(), 0u);
}

}  // namespace
}  // namespace lvc_test
