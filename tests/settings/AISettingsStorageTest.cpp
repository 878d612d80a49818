/*
 * Checks how AI settings are read from and written to the preference suites and the keychain,
 * including moving older keys, falling back on bad values and undoing a save that fails halfway.
 * Tests seed the fixture's fakes, run a load or save through context(), then compare the returned
 * record, the raw stored data and the recorded calls. The fakes keep their contents for the length
 * of one test, so later steps and table cases build on earlier ones unless an item is removed
 * first. Write failures are set up just before the call they should hit, because they count or
 * consume writes in order.
 */
#include "tests/settings/SettingsFixture.h"

#include "platform/prefs/SqlitePreferenceSuites.h"
#include "shared/settings/AISettings.h"
#include "shared/settings/KeychainItemStore.h"
#include "shared/settings/SyncedCredentialKeychain.h"
#include "tests/support/http/RunTask.h"
#include "tests/support/log/CapturingLogSink.h"

#include <QTemporaryDir>

#include <functional>

namespace quill {
namespace {

namespace keys = AISettingsKeys;
using L = InputLanguage;
using Op = test::FakeKeychainStore::Operation;

// Model and base URL that a load with nothing stored gives for the ark provider.
const QString kMini = u"doubao-seed-2-0-mini-260428"_qs;
const QString kArkURL = u"https://ark.cn-beijing.volces.com/api/v3"_qs;

class AISettingsStorageTest : public test::SettingsFixture {
protected:
    // Each provider's key has its own item, whose account is a fixed prefix followed by the
    // provider id.
    KeychainQuery ownKeyItem(const QString &provider) const
    {
        return KeychainItems::byokKey(KeychainItems::kBYOKAccountPrefix + provider).query();
    }
    // The single item of the older format, which is not tied to a provider. A load moves it to the
    // item of the provider in use.
    KeychainQuery legacyKeyItem() const
    {
        return KeychainItems::byokKey(KeychainItems::kBYOKLegacyAccount).query();
    }
    // Stores the key in its encoded form, as a save would. Tests that need a damaged item seed raw
    // bytes through the keychain instead.
    void seedOwnKey(const QString &provider, const QString &key)
    {
        keychain.seed(ownKeyItem(provider), encodeKeychainString(key));
    }
    // Gives nothing when there is no item. The item must hold a well-formed string; damaged ones
    // are compared as bytes through storedData.
    std::optional<QString> storedOwnKey(const QString &provider) const
    {
        const auto data = keychain.storedData(ownKeyItem(provider));
        return data ? decodeKeychainString(*data).value() : std::optional<QString>();
    }
};

TEST_F(AISettingsStorageTest, FreshMachine)
{
    const AISettings settings = AISettings::load(context());
    EXPECT_EQ(settings.serviceMode, ServiceMode::quillCard);
    EXPECT_EQ(settings.enabledLanguages, (QList<L>{L::english, L::chinese}));
    EXPECT_EQ(settings.primaryLanguage, L::chinese);
    EXPECT_EQ(settings.byokProviderID, u"ark");
    EXPECT_EQ(settings.baseURL, kArkURL);
    EXPECT_EQ(settings.model, kMini);
    EXPECT_EQ(settings.apiKey, QString());
    EXPECT_EQ(settings.cardModel, u"quillvane-convert-asia");
    EXPECT_EQ(settings.byokProfiles, (BYOKProfileMap{{u"ark"_qs, BYOKProviderProfile{kArkURL, kMini}}}));
    EXPECT_TRUE(settings.byokAPIKeys.isEmpty());
    EXPECT_EQ(settings.japaneseOutputStyle, JapaneseOutputStyle::natural);
    EXPECT_TRUE(settings.capsLockConversionEnabled);
    EXPECT_TRUE(settings.optionReturnConversionEnabled);
    EXPECT_TRUE(settings.capsLockActionMenuEnabled);

    // The record's own defaults are the first-start values too.
    AISettings record;
    // The card model is the one field set by hand here, so the comparison proves the defaults of
    // the others.
    record.cardModel = u"quillvane-convert-asia"_qs;
    EXPECT_EQ(settings, record);
    // With nothing to migrate, a load must leave the keychain unwritten; reads are not part of
    // this sum.
    EXPECT_EQ(keychain.callCount(Op::add) + keychain.callCount(Op::update) + keychain.callCount(Op::remove), 0);
}

TEST_F(AISettingsStorageTest, LanguagesStylesAndFlagsFallBackOnBadValues)
{
    // The unknown name is dropped, the repeated one is kept once and English is added in front,
    // which gives English, Chinese.
    shared()->seed(keys::kInputLanguagesKey, QStringList{u"chinese"_qs, u"klingon"_qs, u"chinese"_qs});
    // Japanese is a known language but not among the enabled ones, so it cannot be the primary one
    // and Chinese takes its place.
    shared()->seed(keys::kPrimaryInputLanguageKey, u"japanese"_qs);
    // Names are matched with their case: the capital K makes this unknown, while the lower-case
    // form further down is accepted.
    shared()->seed(keys::kJapaneseOutputStyleKey, u"Kana"_qs);
    shared()->seed(keys::kCapsLockConversionKey, u"false"_qs); // text, not a Boolean
    shared()->seed(keys::kOptionReturnConversionKey, false);
    AISettings settings = AISettings::load(context());
    EXPECT_EQ(settings.enabledLanguages, (QList<L>{L::english, L::chinese}));
    EXPECT_EQ(settings.primaryLanguage, L::chinese);
    EXPECT_EQ(settings.japaneseOutputStyle, JapaneseOutputStyle::natural);
    EXPECT_TRUE(settings.capsLockConversionEnabled);
    EXPECT_FALSE(settings.optionReturnConversionEnabled);

    // English moves to the front although it is stored second; the other two follow it.
    shared()->seed(keys::kInputLanguagesKey, QStringList{u"greek"_qs, u"english"_qs, u"french"_qs});
    shared()->seed(keys::kPrimaryInputLanguageKey, u"french"_qs);
    shared()->seed(keys::kJapaneseOutputStyleKey, u"kana"_qs);
    settings = AISettings::load(context());
    EXPECT_EQ(settings.enabledLanguages, (QList<L>{L::english, L::greek, L::french}));
    EXPECT_EQ(settings.primaryLanguage, L::french);
    EXPECT_EQ(settings.japaneseOutputStyle, JapaneseOutputStyle::kana);

    // The stored primary language is still French, which this list no longer enables. Chinese is
    // not enabled either, so the fallback here is English.
    shared()->seed(keys::kInputLanguagesKey, QStringList{u"english"_qs});
    EXPECT_EQ(AISettings::load(context()).primaryLanguage, L::english);
    shared()->seed(keys::kInputLanguagesKey, u"chinese"_qs); // wrong type: the default list
    EXPECT_EQ(AISettings::load(context()).enabledLanguages, (QList<L>{L::english, L::chinese}));
}

TEST_F(AISettingsStorageTest, ServiceModeComesFromTheStoredValueOrTheActiveKey)
{
    // No mode is stored, so the key of the active provider, ark by default, decides for the
    // customKey mode.
    seedOwnKey(u"ark"_qs, u"ark-live"_qs);
    EXPECT_EQ(AISettings::load(context()).serviceMode, ServiceMode::customKey);
    // A valid stored mode wins over the key that is still in the keychain.
    shared()->seed(keys::kServiceModeKey, u"quillCard"_qs);
    EXPECT_EQ(AISettings::load(context()).serviceMode, ServiceMode::quillCard);
    // The capital Q makes the value unknown. It counts as no stored mode, and the key decides
    // again.
    shared()->seed(keys::kServiceModeKey, u"QuillCard"_qs);
    EXPECT_EQ(AISettings::load(context()).serviceMode, ServiceMode::customKey);
    // A key for another provider does not make the active one configured.
    keychain.remove(ownKeyItem(u"ark"_qs));
    seedOwnKey(u"openRouter"_qs, u"sk-or"_qs);
    EXPECT_EQ(AISettings::load(context()).serviceMode, ServiceMode::quillCard);
}

TEST_F(AISettingsStorageTest, PlainTextKeyMovesIntoTheKeychainOfTheLegacyProvider)
{
    // Two plain-text keys are waiting. The first one is the one that moves, with its surrounding
    // spaces trimmed, yet both are erased afterwards.
    shared()->seed(keys::kOpenAIAPIKey, u"  sk-or-plain "_qs);
    shared()->seed(keys::kArkAPIKey, u"ark-older"_qs);
    // No provider is stored, so this base URL decides which provider the plain key belongs to.
    shared()->seed(keys::kOpenAIBaseURLKey, u"https://openrouter.ai/api/v1"_qs);
    shared()->seed(keys::kOpenAIModelKey, u" openai/gpt-4o "_qs);
    // The capture has to start before the load, since the checks at the end look for key text in
    // what the migration logged.
    test::ScopedLogCapture log;

    const AISettings settings = AISettings::load(context());
    EXPECT_EQ(storedOwnKey(u"openRouter"_qs), std::optional(u"sk-or-plain"_qs));
    EXPECT_FALSE(shared()->contains(keys::kOpenAIAPIKey));
    EXPECT_FALSE(shared()->contains(keys::kArkAPIKey));
    EXPECT_TRUE(shared()->contains(keys::kOpenAIBaseURLKey)); // other older keys stay
    // The load may delete just the older-format item, which is removed even though none was seeded
    // here. Collecting the remove calls shows that no provider's item was touched.
    QList<KeychainQuery> removed;
    for (const auto &call : keychain.calls())
        if (call.operation == Op::remove)
            removed.append(call.query);
    EXPECT_EQ(removed, QList<KeychainQuery>{legacyKeyItem()});

    EXPECT_EQ(settings.byokProviderID, u"openRouter");
    EXPECT_EQ(settings.serviceMode, ServiceMode::customKey);
    EXPECT_EQ(settings.apiKey, u"sk-or-plain");
    EXPECT_EQ(settings.baseURL, u"https://openrouter.ai/api/v1");
    EXPECT_EQ(settings.model, u"openai/gpt-4o");
    // The default ark profile is not added beside it: the map holds the active provider's profile
    // alone.
    EXPECT_EQ(settings.byokProfiles.keys(), QStringList{u"openRouter"_qs});
    EXPECT_FALSE(log->mentions(u"sk-or-plain"_qs));
    EXPECT_FALSE(log->mentions(u"ark-older"_qs));
}

TEST_F(AISettingsStorageTest, OlderKeychainItemMigratesOnlyWhenTheProviderHasNoKey)
{
    // The prefix stays in the stored item, since a migration copies the text unchanged; it is
    // stripped when the key is put into the record, so apiKey ends up without it.
    keychain.seed(legacyKeyItem(), encodeKeychainString(u"Bearer ark-v1"_qs));
    shared()->seed(keys::kOpenAIAPIKey, u"ark-plain"_qs);
    AISettings settings = AISettings::load(context());
    // The older item wins over the plain key and moves as stored.
    EXPECT_EQ(storedOwnKey(u"ark"_qs), std::optional(u"Bearer ark-v1"_qs));
    EXPECT_FALSE(keychain.contains(legacyKeyItem()));
    EXPECT_FALSE(shared()->contains(keys::kOpenAIAPIKey));
    EXPECT_EQ(settings.apiKey, u"ark-v1");

    // Now ark has a key of its own, so a second older item is neither moved nor deleted, and the
    // key already in place stays.
    keychain.seed(legacyKeyItem(), encodeKeychainString(u"ark-other"_qs));
    settings = AISettings::load(context());
    EXPECT_TRUE(keychain.contains(legacyKeyItem()));
    EXPECT_EQ(storedOwnKey(u"ark"_qs), std::optional(u"Bearer ark-v1"_qs));
}

TEST_F(AISettingsStorageTest, FailedMigrationKeepsEverythingAndRetries)
{
    test::ScopedLogCapture log;
    shared()->seed(keys::kOpenAIAPIKey, u"ark-plain"_qs);
    // Storing a key starts with an update and adds the item when there is none, so refusing one
    // update stops the whole migration. The plain key must outlive this, as it is the one
    // remaining copy.
    keychain.failNext(Op::update, KeychainStatus::interactionNotAllowed);
    AISettings settings = AISettings::load(context());
    EXPECT_TRUE(shared()->contains(keys::kOpenAIAPIKey));
    EXPECT_EQ(storedOwnKey(u"ark"_qs), std::nullopt);
    // The load does not hand out the plain key it failed to move; the record has no key until a
    // later load succeeds.
    EXPECT_EQ(settings.apiKey, QString());

    // The refusal was for one call and is used up, so the same load now completes the move and
    // erases the plain key.
    settings = AISettings::load(context());
    EXPECT_EQ(storedOwnKey(u"ark"_qs), std::optional(u"ark-plain"_qs));
    EXPECT_FALSE(shared()->contains(keys::kOpenAIAPIKey));
    EXPECT_EQ(settings.apiKey, u"ark-plain");
}

TEST_F(AISettingsStorageTest, UnreadableKeysAndProfilesReadAsAbsent)
{
    seedOwnKey(u"openRouter"_qs, u"sk-or"_qs);
    // Bytes that do not decode stand for a damaged item. The load must still return the other
    // provider's key.
    keychain.seed(ownKeyItem(u"ark"_qs), "not json");
    // This profile lacks its model. It is dropped rather than half filled, which leaves the
    // default ark profile.
    shared()->seed(keys::kByokProfilesKey, QByteArray(R"({"openRouter":{"baseURL":"https://openrouter.ai/api/v1"}})"));
    shared()->seed(keys::kServiceModeKey, u"quillCard"_qs); // keeps the older suites out of this test
    test::ScopedLogCapture log;
    const AISettings settings = AISettings::load(context());
    EXPECT_EQ(settings.byokAPIKeys, (BYOKKeyMap{{u"openRouter"_qs, u"sk-or"_qs}}));
    EXPECT_EQ(settings.byokProfiles, (BYOKProfileMap{{u"ark"_qs, BYOKProviderProfile{kArkURL, kMini}}}));
    // One damaged item gives one log entry, so the entry can be tied to the item.
    ASSERT_EQ(log->withEvent(u"read failed"_qs).size(), 1);
    EXPECT_EQ(log->withEvent(u"read failed"_qs).first().category, u"LocalBYOKKeychain");
}

TEST_F(AISettingsStorageTest, KeysThatCouldNotBeReadAreNeitherOverwrittenNorErased)
{
    // The active (Ark) key's item is unreadable while a plain-text key of an
    // older version waits to migrate: nothing may replace or delete either.
    keychain.seed(ownKeyItem(u"ark"_qs), "not json");
    shared()->seed(keys::kOpenAIAPIKey, u"ark-plain"_qs);
    AISettings settings = AISettings::load(context());
    // The record remembers which providers could not be read. Without this, an unreadable key
    // would look like an empty one, and a save deletes the items of empty keys.
    EXPECT_EQ(settings.unreadableKeyProviders, BYOKProviderSet{BYOKProvider::ark});
    EXPECT_EQ(keychain.storedData(ownKeyItem(u"ark"_qs)), std::optional(QByteArray("not json")));

    settings.capsLockConversionEnabled = false;
    // The save reports failure because of the key it left alone, but the changed switch is still
    // written, as the last check of this block shows.
    EXPECT_FALSE(settings.save({}, context()));
    EXPECT_EQ(keychain.storedData(ownKeyItem(u"ark"_qs)), std::optional(QByteArray("not json")));
    EXPECT_TRUE(shared()->contains(keys::kOpenAIAPIKey));
    EXPECT_EQ(shared()->values().value(keys::kCapsLockConversionKey), PreferenceValue(false));

    // A key the user enters replaces the item as usual.
    settings.apiKey = u"ark-new"_qs;
    // The record was not loaded again, so ark is still listed as unreadable. It is the non-empty
    // key that allows the item to be replaced.
    EXPECT_TRUE(settings.save({}, context()));
    EXPECT_EQ(storedOwnKey(u"ark"_qs), std::optional(u"ark-new"_qs));

    // An unreadable older-format item is not deleted in favour of the plain key.
    keychain.seed(legacyKeyItem(), "not json");
    // A key of ark's own would by itself keep the older item in place, so it has to go for this
    // case to test the unreadable item.
    keychain.remove(ownKeyItem(u"ark"_qs));
    shared()->seed(keys::kOpenAIAPIKey, u"ark-plain"_qs);
    AISettings::load(context());
    EXPECT_TRUE(keychain.contains(legacyKeyItem()));
    EXPECT_FALSE(keychain.contains(ownKeyItem(u"ark"_qs)));
}

TEST_F(AISettingsStorageTest, SaveThenLoadRoundTripsAndLoadNeverCaches)
{
    AISettings settings = AISettings::load(context());
    // The switch comes first because model and apiKey belong to the provider that is active when
    // they are set.
    settings.switchProvider(BYOKProvider::openRouter);
    settings.serviceMode = ServiceMode::customKey;
    settings.model = u"anthropic/claude"_qs;
    settings.apiKey = u" sk-or-1 "_qs;
    settings.cardModel = u" quillvane-convert-asia-grok "_qs;
    // English is left out on purpose: the save puts it in front, so the stored list is English,
    // Japanese, Greek.
    settings.enabledLanguages = {L::japanese, L::greek};
    settings.primaryLanguage = L::greek;
    settings.japaneseOutputStyle = JapaneseOutputStyle::kana;
    settings.capsLockConversionEnabled = false;
    settings.capsLockActionMenuEnabled = false;
    // A leftover value under an older key, which a successful save erases.
    shared()->seed(keys::kQuillCardKey, u"old"_qs);
    EXPECT_TRUE(settings.save({}, context()));

    EXPECT_EQ(shared()->values().value(keys::kInputLanguagesKey),
              PreferenceValue(QStringList{u"english"_qs, u"japanese"_qs, u"greek"_qs}));
    EXPECT_EQ(shared()->values().value(keys::kQuillCardModelKey), PreferenceValue(u"quillvane-convert-asia-grok"_qs));
    EXPECT_FALSE(shared()->contains(keys::kQuillCardKey));
    EXPECT_EQ(storedOwnKey(u"openRouter"_qs), std::optional(u"sk-or-1"_qs));

    const AISettings loaded = AISettings::load(context());
    // A load gives the tidied values and not the ones typed in: spaces trimmed, English added, and
    // the active provider's URL and model entered in the profile map.
    AISettings expected = settings;
    expected.apiKey = u"sk-or-1"_qs;
    expected.cardModel = u"quillvane-convert-asia-grok"_qs;
    expected.enabledLanguages = {L::english, L::japanese, L::greek};
    expected.byokProfiles = settings.profilesIncludingActive();
    expected.byokAPIKeys = {{u"openRouter"_qs, u"sk-or-1"_qs}}; // Ark's empty key deleted its item
    EXPECT_EQ(loaded, expected);

    // Another program's write is seen at the next load.
    shared()->seed(keys::kCapsLockConversionKey, true);
    EXPECT_TRUE(AISettings::load(context()).capsLockConversionEnabled);
    // The key is changed behind the record's back in the keychain, as the switch was in the suite;
    // both have to show up without any reset.
    seedOwnKey(u"openRouter"_qs, u"sk-or-2"_qs);
    EXPECT_EQ(AISettings::load(context()).apiKey, u"sk-or-2");

    // The own keys come from one batch of the keychain.
    keychain.clearCalls();
    // The calls were cleared just before, so the counts belong to this one load. The batch count
    // alone would miss a read made outside the batch; the call total catches it.
    AISettings::load(context());
    EXPECT_EQ(keychain.batchCount(), 1);
    EXPECT_EQ(keychain.calls().size(), 4);
}

TEST_F(AISettingsStorageTest, TriggerFlagsAreTheLoadedSwitchesReadWithoutTheKeychain)
{
    // Keychain reads fail throughout this test, and the switches must still load, since they live
    // in the preferences.
    keychain.setPersistentStatus(Op::copyData, KeychainStatus::interactionNotAllowed);
    // The reference value: the three switches as a full load reports them, in the field order of
    // TriggerFlags.
    const auto flagsOfLoad = [this] {
        const AISettings settings = AISettings::load(context());
        return TriggerFlags{settings.capsLockConversionEnabled, settings.optionReturnConversionEnabled,
                            settings.capsLockActionMenuEnabled};
    };
    // The states build on each other, as nothing is reset between them. In the third one the menu
    // switch is still the true stored by the second, the text value falls back to true and the
    // stored false counts, giving true, false, true.
    const std::pair<const char *, std::function<void()>> states[] = {
        {"nothing stored", [] {}},
        {"stored switches", [this] {
             shared()->seed(keys::kCapsLockConversionKey, false);
             shared()->seed(keys::kCapsLockActionMenuKey, true);
         }},
        {"values that are not Booleans", [this] {
             shared()->seed(keys::kCapsLockConversionKey, u"false"_qs);
             shared()->seed(keys::kOptionReturnConversionKey, false);
         }},
    };
    for (const auto &[name, seed] : states) {
        SCOPED_TRACE(name);
        seed();
        // Cleared after seeding, so the checks below see just what TriggerFlags::load did.
        keychain.clearCalls();
        shared()->clearCalls();
        const TriggerFlags flags = TriggerFlags::load(context());
        EXPECT_TRUE(keychain.calls().isEmpty());
        EXPECT_EQ(shared()->writeCallCount(), 0);
        // This comparison comes last because flagsOfLoad runs a full load, which does use the
        // keychain and would spoil the call checks above.
        EXPECT_EQ(flags, flagsOfLoad());
    }
}

TEST_F(AISettingsStorageTest, TriggerFlagsAreKeptUntilTheSuiteChanges)
{
    TriggerFlagsCache cache;
    // The first call fills the cache; with nothing stored, the result equals the default flags.
    EXPECT_EQ(cache.current(context()), TriggerFlags{});
    shared()->clearCalls();
    EXPECT_EQ(cache.current(context()), TriggerFlags{});
    EXPECT_TRUE(shared()->calls().isEmpty()) << "read again although nothing changed";

    // Any change of the suite reads the switches again, a change of another key too.
    shared()->seed(keys::kCapsLockActionMenuKey, false);
    EXPECT_FALSE(cache.current(context()).capsLockActionMenuEnabled);
    shared()->seed(keys::kInputLanguagesKey, QStringList{u"english"_qs});
    shared()->clearCalls();
    // The language list has no bearing on the flags, so the value is the same as before. The call
    // log, cleared after the seed, shows that the suite was read again all the same.
    EXPECT_FALSE(cache.current(context()).capsLockActionMenuEnabled);
    EXPECT_FALSE(shared()->calls().isEmpty());
    shared()->seed(keys::kCapsLockActionMenuKey, true);
    // A stored true equals the default, so the flags compare equal to a fresh TriggerFlags
    // although a value is stored.
    EXPECT_EQ(cache.current(context()), TriggerFlags{});
}

TEST_F(AISettingsStorageTest, TriggerFlagsWrittenByAnotherProgramCountAtTheNextKey)
{
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Two sets of suites over one folder act as two programs. Their standard suites differ by
    // name, while the shared suite is the same database.
    SqlitePreferenceSuites ours(folder.path(), u"com.halvoric.inputmethod.Quillvane"_qs);
    SqlitePreferenceSuites application(folder.path(), u"com.halvoric.quillvane.mac"_qs);
    const SettingsContext inputMethod{ours, keychain, clock, *configCache, ServiceOrigins{}, [] { return QStringList{}; }};
    // Opened through the other program's suites, so that its writes do not pass through the ones
    // the cache reads from.
    const auto written = application.open(kSharedSuiteName);
    ASSERT_TRUE(written);

    TriggerFlagsCache cache;
    // This read has to come before the write: it fills the cache with true, and the false below
    // can then only come from noticing the other program's change.
    EXPECT_TRUE(cache.current(inputMethod).optionReturnConversionEnabled);
    ASSERT_TRUE(written->setBoolean(keys::kOptionReturnConversionKey, false));
    EXPECT_FALSE(cache.current(inputMethod).optionReturnConversionEnabled);
    // Asked twice, since the value must also hold when the cache has just been refreshed and
    // nothing further changed.
    EXPECT_FALSE(cache.current(inputMethod).optionReturnConversionEnabled);
    ASSERT_TRUE(written->remove(keys::kOptionReturnConversionKey));
    // Removing the value counts as a change as well and brings back the default, true.
    EXPECT_TRUE(cache.current(inputMethod).optionReturnConversionEnabled);
}

TEST_F(AISettingsStorageTest, SaveDeletesEmptyKeysAndWritesTheInferredProvider)
{
    seedOwnKey(u"ark"_qs, u"ark-old"_qs);
    AISettings settings = AISettings::load(context());
    // An empty key that was read properly means the user cleared it, so the save deletes the item.
    // An unreadable one is treated differently, see
    // KeysThatCouldNotBeReadAreNeitherOverwrittenNorErased.
    settings.apiKey = QString();
    settings.byokAPIKeys.insert(u"gemini"_qs, u"g-key"_qs); // not a provider: skipped
    settings.byokProfiles.insert(u"gemini"_qs, BYOKProviderProfile{u"g"_qs, u"m"_qs});
    EXPECT_TRUE(settings.save({}, context()));
    EXPECT_FALSE(keychain.contains(ownKeyItem(u"ark"_qs)));
    EXPECT_FALSE(keychain.contains(ownKeyItem(u"gemini"_qs)));

    // The unknown profile was written but is dropped again on load and not
    // written back.
    AISettings loaded = AISettings::load(context());
    EXPECT_FALSE(loaded.byokProfiles.contains(u"gemini"_qs));
    EXPECT_TRUE(loaded.save({}, context()));
    // Checked in the stored bytes, because a load would hide the unknown profile even if it had
    // been written again.
    EXPECT_FALSE(decodeProfileMap(*shared()->data(keys::kByokProfilesKey)).value().contains(u"gemini"_qs));

    // An id that is no known provider is not stored. The save works out the provider from the base
    // URL instead, and a subdomain of its host is enough for a match.
    loaded.byokProviderID = u"gemini"_qs;
    loaded.baseURL = u"https://eu.openrouter.ai/api/v1"_qs;
    loaded.save({}, context());
    EXPECT_EQ(*shared()->string(keys::kByokProviderKey), u"openRouter");
}

TEST_F(AISettingsStorageTest, SaveReportsKeychainFailureAndKeepsPlainKeys)
{
    AISettings settings = AISettings::load(context());
    settings.apiKey = u"ark-secret-key"_qs;
    // Seeded after the load, which would otherwise have moved the key into the keychain before the
    // save could be tested.
    shared()->seed(keys::kOpenAIAPIKey, u"ark-plain"_qs);
    keychain.setPersistentStatus(Op::update, KeychainStatus::notAvailable);
    test::ScopedLogCapture log;
    EXPECT_FALSE(settings.save({}, context()));
    // The plain key may be erased only after the keychain has taken the keys; with the order
    // reversed, a failure would lose it.
    EXPECT_TRUE(shared()->contains(keys::kOpenAIAPIKey));
    EXPECT_TRUE(shared()->contains(keys::kInputLanguagesKey)); // the preference writes still happen
    EXPECT_FALSE(log->withEvent(u"save keys failed"_qs).isEmpty());
    EXPECT_FALSE(log->mentions(u"ark-secret-key"_qs));

    // An empty status ends the lasting failure, and the same record can be saved again.
    keychain.setPersistentStatus(Op::update, std::nullopt);
    EXPECT_TRUE(settings.save({}, context()));
    EXPECT_FALSE(shared()->contains(keys::kOpenAIAPIKey));
}

TEST_F(AISettingsStorageTest, SaveReportsFailedPreferenceWritesAndStillTriesTheRest)
{
    AISettings settings = AISettings::load(context());
    settings.capsLockActionMenuEnabled = false;
    shared()->failNextWrites(1); // the first write: the service mode
    test::ScopedLogCapture log;
    EXPECT_FALSE(settings.save({}, context()));
    EXPECT_FALSE(shared()->contains(keys::kServiceModeKey));
    EXPECT_EQ(shared()->values().value(keys::kCapsLockActionMenuKey), PreferenceValue(false));
    const auto failures = log->withEvent(u"save preferences failed"_qs);
    ASSERT_EQ(failures.size(), 1);
    // The log entry carries the number of failed writes, here the single one refused.
    EXPECT_EQ(failures.first().value(u"failed"_qs), u"1");

    // The record has not changed, yet the missing service mode is written: a save does not skip
    // what an earlier one failed to store.
    EXPECT_TRUE(settings.save({}, context()));
    EXPECT_TRUE(shared()->contains(keys::kServiceModeKey));
}

// A passed check's save over a keyring that takes some writes and refuses a
// later one: what it took is put back, so the keys, the synchronised records
// (which either program's merge folds in) and the preferences all stay the
// connection accepted before. Once the keyring takes every write, the same
// save stores the new connection.
TEST_F(AISettingsStorageTest, AVerifiedSaveTheKeyringRefusesHalfwayLeavesTheEarlierConnection)
{
    const QString compatible = rawValue(BYOKProvider::openAICompatible);
    const QString router = rawValue(BYOKProvider::openRouter);
    // Both own keys first, then both synchronised records, so a difference in held() shows which
    // kind of item was left changed.
    const QList<KeychainQuery> items{
        ownKeyItem(compatible), ownKeyItem(router),
        SyncedCredentialKeychain::baseQuery(SyncedCredentialKeychain::accountFor(compatible)),
        SyncedCredentialKeychain::baseQuery(SyncedCredentialKeychain::accountFor(router))};
    // What the items hold, as text (test data only).
    const auto held = [&] {
        QStringList data;
        for (const KeychainQuery &item : items)
            data.append(QString::fromUtf8(keychain.storedData(item).value_or("(none)")));
        return data;
    };
    // Own keys, then records, each one write (an update) where the item is
    // there and two (update, add) where it is not.
    const struct {
        const char *name;
        bool earlierKeys;
        // Number of the write that is refused, counted from 1. With earlier items the save makes
        // four updates: keys 1 and 2, records 3 and 4. Without them the keys take 1 to 4, update 5
        // misses the first record and 6 is its add.
        int refused;
    } cases[] = {
        {"the second provider's key", true, 2},
        {"the first record", true, 3},
        {"the last record", true, 4},
        {"a record new to the keyring", false, 6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case with an empty keyring. The preferences of the case before remain, and
        // the save below sets the connection again.
        for (const KeychainQuery &item : items)
            keychain.remove(item);
        AISettings earlier = AISettings::load(context());
        earlier.serviceMode = ServiceMode::customKey;
        // The other provider is filled in first, so that the second switch leaves openAICompatible
        // as the active one.
        earlier.switchProvider(BYOKProvider::openRouter);
        earlier.apiKey = c.earlierKeys ? u"sk-or-old"_qs : QString();
        earlier.switchProvider(BYOKProvider::openAICompatible);
        earlier.baseURL = u"https://old.example.test/v1"_qs;
        earlier.model = u"old-model"_qs;
        earlier.apiKey = c.earlierKeys ? u"sk-old"_qs : QString();
        const BYOKProviderSet both{BYOKProvider::openAICompatible, BYOKProvider::openRouter};
        // The set names the providers whose synchronised records are written. Left empty, no
        // records exist and the save under test has to add them.
        ASSERT_TRUE(earlier.save(c.earlierKeys ? both : BYOKProviderSet{}, context()));
        const AISettings stored = AISettings::load(context());
        // Taken after the save and the load, so it is the exact content the put-back has to
        // restore.
        const QStringList before = held();

        AISettings checked = stored;
        checked.switchProvider(BYOKProvider::openRouter);
        checked.apiKey = u"sk-or-new"_qs;
        checked.switchProvider(BYOKProvider::openAICompatible);
        checked.baseURL = u"https://new.example.test/v1"_qs;
        checked.model = u"new-model"_qs;
        checked.apiKey = u"sk-new"_qs;
        // The active provider differs in URL, model and key, the other one in its key; both
        // therefore have records to write.
        const BYOKProviderSet changed = checked.changedProviders(stored);
        ASSERT_EQ(changed, both);

        // The count starts here and leaves out the writes of the earlier save. One write is
        // refused, so the put-back that follows it goes through.
        keychain.refuseWrite(c.refused, KeychainStatus::interactionNotAllowed);
        EXPECT_EQ(checked.saveVerified(changed, context()), VerifiedSave::notStored);
        EXPECT_EQ(held(), before) << "every keychain item holds what it held";
        EXPECT_EQ(AISettings::load(context()), stored);
        // Merging folds the synchronised records into the settings, so a new record left behind
        // would bring the refused connection back here although the plain load looks right.
        EXPECT_EQ(AISettings::load(context()).mergingSyncedCredentials(context()), stored);

        // The refusal is used up, and the same record with the same set now goes through; a failed
        // attempt must not stand in the way of the next.
        EXPECT_EQ(checked.saveVerified(changed, context()), VerifiedSave::stored);
        const AISettings saved = AISettings::load(context());
        EXPECT_EQ(saved.baseURL, checked.baseURL);
        EXPECT_EQ(saved.apiKey, u"sk-new");
        EXPECT_EQ(saved.byokAPIKeys.value(router), u"sk-or-new");
        // The merge changes nothing, which shows that records and own keys agree on the new
        // connection.
        EXPECT_EQ(saved.mergingSyncedCredentials(context()), saved);
    }

    // A keyring that cannot say what it holds (a locked one) is not written at all.
    AISettings checked = AISettings::load(context());
    checked.apiKey = u"sk-newer"_qs;
    keychain.setPersistentStatus(Op::copyData, KeychainStatus::interactionNotAllowed);
    keychain.clearCalls();
    // Without knowing the earlier content the save could not put it back, so it has to stop before
    // its first write and not after a failed one.
    EXPECT_EQ(checked.saveVerified({BYOKProvider::openAICompatible}, context()), VerifiedSave::notStored);
    EXPECT_EQ(keychain.callCount(Op::add) + keychain.callCount(Op::update) + keychain.callCount(Op::remove), 0);
}

// A passed check's save while another program writes the same items, or
// while the keyring refuses the put-back as well: an item another program
// added in between takes the new content as an update would, a put-back
// leaves alone what another program wrote after this save, and a save the
// keyring leaves half done says so.
TEST_F(AISettingsStorageTest, AVerifiedSaveBesideAnotherWriterOrAKeyringThatKeepsRefusing)
{
    namespace synced = SyncedCredentialKeychain;
    const QString compatible = rawValue(BYOKProvider::openAICompatible);
    const QString router = rawValue(BYOKProvider::openRouter);
    const KeychainQuery key = ownKeyItem(compatible);
    const KeychainQuery record = synced::baseQuery(synced::accountFor(compatible));
    const KeychainQuery routerRecord = synced::baseQuery(synced::accountFor(router));
    // The other provider's own key is in the list though no case changes it, so a stray write to
    // it would be noticed.
    const QList<KeychainQuery> items{key, ownKeyItem(router), routerRecord, record};
    // Built in the same JSON form as a real record, so that it passes as the work of another
    // program's save.
    const QByteArray otherRecord = json::encode(
        SyncedBYOKCredential{2, u"https://other.example.test/v1"_qs, u"other-model"_qs, u"sk-other"_qs}.toJson());
    const QByteArray otherKey = encodeKeychainString(u"sk-other"_qs);
    // The save changes one key and writes both records: the own key, then
    // the other provider's record, then this provider's. The keyring counts
    // an update for an item that is there, an update and an add for one
    // that is not; items already holding their new content are not written.
    const struct {
        const char *name;
        // Whether the earlier save also wrote the records, which decides if the save under test
        // updates them or has to add them.
        bool earlierRecords;
        // Sets up the other program's writes and the refusals by write number. In the first case
        // the key is write 1, the other provider's record 2 and 3, and this record's update 4 and
        // add 5, so the foreign record appears right before the add.
        std::function<void()> meanwhile;
        VerifiedSave outcome;
        QList<std::pair<KeychainQuery, QByteArray>> after; // the items not as they were
    } cases[] = {
        {"another program adds the record between the update and the add", false,
         [&] { keychain.writeBefore(5, record, otherRecord); }, VerifiedSave::stored, {}},
        {"another program writes the key after this save, then the keyring refuses", true,
         [&] {
             // The key is stored by write 1 and changed by the other program before write 2, which
             // is refused. The put-back finds content that is not its own and leaves it there.
             keychain.writeBefore(2, key, otherKey);
             keychain.refuseWrite(2, KeychainStatus::interactionNotAllowed);
         },
         VerifiedSave::notStored, {{key, otherKey}}},
        {"the record another program added in between gets its content back", false,
         [&] {
             // Write 3 is the add of the other provider's record, which now finds an item and
             // replaces its content. When write 5 is refused, the put-back must restore that
             // foreign content and not delete the item, although none existed when the save began.
             keychain.writeBefore(3, routerRecord, otherRecord);
             keychain.refuseWrite(5, KeychainStatus::interactionNotAllowed);
         },
         VerifiedSave::notStored, {{routerRecord, otherRecord}}},
        {"the keyring locks after the key: the put-back is refused too", true,
         [&] {
             // Write 1 stores the new key, write 2 is refused, and write 3 is the attempt to put
             // the old key back. The new key therefore stays, and the outcome has to say so.
             keychain.refuseWrite(2, KeychainStatus::interactionNotAllowed);
             keychain.refuseWrite(3, KeychainStatus::interactionNotAllowed);
         },
         VerifiedSave::storedInPart, {{key, encodeKeychainString(u"sk-new"_qs)}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const KeychainQuery &item : items)
            keychain.remove(item);
        AISettings earlier = AISettings::load(context());
        earlier.serviceMode = ServiceMode::customKey;
        earlier.switchProvider(BYOKProvider::openRouter);
        earlier.apiKey = u"sk-or"_qs;
        earlier.switchProvider(BYOKProvider::openAICompatible);
        earlier.baseURL = u"https://old.example.test/v1"_qs;
        earlier.model = u"old-model"_qs;
        earlier.apiKey = u"sk-old"_qs;
        const BYOKProviderSet both{BYOKProvider::openAICompatible, BYOKProvider::openRouter};
        // The own keys are stored in either case; the set decides about the records alone.
        ASSERT_TRUE(earlier.save(c.earlierRecords ? both : BYOKProviderSet{}, context()));
        const AISettings stored = AISettings::load(context());
        QList<std::optional<QByteArray>> expected;
        for (const KeychainQuery &item : items)
            expected.append(keychain.storedData(item));
        // Starts from the content before the save and replaces just the items a case lists. The
        // positions match those of the item list, which the final loop relies on.
        for (const auto &[item, data] : c.after)
            expected[items.indexOf(item)] = data;

        AISettings checked = stored;
        checked.baseURL = u"https://new.example.test/v1"_qs;
        checked.model = u"new-model"_qs;
        checked.apiKey = u"sk-new"_qs;
        // Has to come after the earlier save and the load, since the write numbers count from
        // here.
        c.meanwhile();
        EXPECT_EQ(checked.saveVerified(both, context()), c.outcome);
        const AISettings loaded = AISettings::load(context());
        if (c.outcome == VerifiedSave::stored) {
            EXPECT_EQ(loaded.baseURL, checked.baseURL);
            EXPECT_EQ(storedOwnKey(compatible), u"sk-new");
            EXPECT_EQ(loaded.mergingSyncedCredentials(context()), loaded) << "the records hold the new connection";
            // The expected contents describe saves that did not go through, so they do not apply
            // to a stored one.
            continue;
        }
        // Holds for a save stored in part as well: the preferences change only when the keychain
        // has taken everything.
        EXPECT_EQ(loaded.byokProfiles, stored.byokProfiles) << "the preferences keep the earlier connection";
        for (qsizetype i = 0; i < items.size(); ++i)
            EXPECT_EQ(keychain.storedData(items[i]), expected[i]) << items[i].account.toStdString();
    }
}

TEST_F(AISettingsStorageTest, OlderSuitesAreReadOnlyWhileTheSharedOneIsNotSetUp)
{
    // The shared suite is left empty, which is what makes the load turn to this one.
    const auto older = suites.suite(keys::kOlderSuiteName);
    older->seed(keys::kServiceModeKey, u"customKey"_qs);
    older->seed(keys::kOpenAIBaseURLKey, u"https://api.example.test/v1"_qs);
    older->seed(keys::kOpenAIModelKey, u"gpt-test"_qs);
    older->seed(keys::kOpenAIAPIKey, u"sk-older"_qs);

    const AISettings fromOlder = AISettings::load(context());
    EXPECT_EQ(fromOlder.serviceMode, ServiceMode::customKey);
    // No provider is stored; a base URL that belongs to none of the known services gives
    // openAICompatible.
    EXPECT_EQ(fromOlder.byokProviderID, u"openAICompatible");
    EXPECT_EQ(fromOlder.baseURL, u"https://api.example.test/v1");
    EXPECT_EQ(fromOlder.apiKey, u"sk-older");
    EXPECT_FALSE(shared()->contains(keys::kServiceModeKey)); // not written back by the load

    // This save sets up the shared suite, and the load after it gives the same record from there.
    fromOlder.save({}, context());
    EXPECT_EQ(*shared()->string(keys::kServiceModeKey), u"customKey");
    EXPECT_EQ(AISettings::load(context()), fromOlder);

    // A valid stored mode in the shared suite keeps the older suites out.
    shared()->seed(keys::kServiceModeKey, u"quillCard"_qs);
    EXPECT_EQ(AISettings::load(context()).serviceMode, ServiceMode::quillCard);
}

// The input method's read for its actions gives what the blocking load
// gives, the managed credential and the client policy's verdict, from one
// asynchronous batch, and writes nothing once nothing is left to migrate.
TEST_F(AISettingsStorageTest, AnActionsLoadIsTheLoadFromOneBatchReadWithoutBlocking)
{
    // The states add up: nothing but the client policy is removed between them, so the managed
    // credential, for example, is still there in the own-key state after it.
    const std::pair<const char *, std::function<void()>> states[] = {
        {"nothing stored", [] {}},
        {"an own-key user of an older version", [this] {
             const auto older = suites.suite(keys::kOlderSuiteName);
             older->seed(keys::kServiceModeKey, u"customKey"_qs);
             older->seed(keys::kOpenAIBaseURLKey, u"https://api.example.test/v1"_qs);
             older->seed(keys::kOpenAIModelKey, u"gpt-test"_qs);
             seedOwnKey(u"openAICompatible"_qs, u"sk-older"_qs);
         }},
        {"a managed user with a credential", [this] {
             shared()->seed(keys::kServiceModeKey, u"quillCard"_qs);
             const ManagedInferenceCredential credential{u"https://gw.example.test/v1"_qs, u"mk-1"_qs, u"m"_qs,
                                                         clock.now().addDays(1), clock.now().addSecs(60), u"c"_qs};
             ASSERT_TRUE(saveKeychainCodable(keychain, KeychainItems::managedInference, credential));
         }},
        {"an own-key user with keys for two providers", [this] {
             shared()->seed(keys::kServiceModeKey, u"customKey"_qs);
             shared()->seed(keys::kByokProviderKey, u"openRouter"_qs);
             seedOwnKey(u"openRouter"_qs, u"sk-or-1"_qs);
             seedOwnKey(u"ark"_qs, u"ark-1"_qs);
         }},
        {"a client policy that requires an update", [this] {
             QuillvaneClientPolicy policy;
             policy.status = QuillvaneClientPolicyStatus::updateRequired;
             ASSERT_TRUE(saveKeychainCodable(keychain, KeychainItems::clientPolicy, policy));
         }},
        {"a client policy that cannot be decoded", [this] {
             ASSERT_EQ(keychain.add(KeychainItems::clientPolicy.query(), QByteArray("{"), KeychainAccessibility::afterFirstUnlock), 0);
         }},
    };
    for (const auto &[name, seed] : states) {
        SCOPED_TRACE(name);
        // Keeps the policy of one state from deciding the verdict of the next, and lets the last
        // state add its item without meeting an existing one.
        keychain.remove(KeychainItems::clientPolicy.query());
        seed();
        const KeychainRead<QuillvaneClientPolicy> policy =
            readKeychainCodable<QuillvaneClientPolicy>(keychain, KeychainItems::clientPolicy);
        // The blocking load runs before the calls are cleared, so anything it migrates is done by
        // then. A policy that is absent or cannot be decoded does not count as requiring an
        // update.
        const AIActionSettings expected{
            AISettings::load(context()), readManagedCredential(keychain),
            policy && *policy && (*policy)->status == QuillvaneClientPolicyStatus::updateRequired};
        keychain.clearCalls();
        shared()->clearCalls();
        // Runs the asynchronous load to its end; the counts below then cover this load alone.
        EXPECT_EQ(test::runTask(AISettings::loadForAction(context())), expected);
        EXPECT_EQ(keychain.asyncBatchCount(), 1);
        EXPECT_EQ(keychain.blockingReadCount(), 0);
        EXPECT_EQ(shared()->writeCallCount(), 0);
    }
}

TEST_F(AISettingsStorageTest, OldestSuiteAndUnopenableSuites)
{
    const auto oldest = suites.suite(keys::kOldestSuiteName);
    oldest->seed(keys::kArkBaseURLKey, u"https://ark.cn-beijing.volces.com/api/v3"_qs);
    // An older model name, which the load replaces by its present-day counterpart, as the check on
    // the model shows.
    oldest->seed(keys::kArkTextModelKey, u"doubao-1.5-lite-32k"_qs);
    oldest->seed(keys::kArkAPIKey, u"ark-oldest"_qs);
    // A suite that cannot be opened is passed over, and the search goes on to the oldest one.
    suites.setCannotOpen(keys::kOlderSuiteName);
    const AISettings settings = AISettings::load(context());
    EXPECT_EQ(settings.apiKey, u"ark-oldest");
    EXPECT_EQ(settings.model, u"doubao-seed-2-0-lite-260428");

    // Without the shared suite the program's standard suite serves both ways.
    suites.setCannotOpen(kSharedSuiteName);
    AISettings standard = AISettings::load(context());
    standard.capsLockConversionEnabled = false;
    standard.save({}, context());
    // Read from the standard suite directly, which proves where the save went; the load after it
    // proves that reading takes the same way.
    EXPECT_EQ(suites.standardSuite()->boolean(keys::kCapsLockConversionKey).toOptional(), std::optional(false));
    EXPECT_FALSE(AISettings::load(context()).capsLockConversionEnabled);
}

TEST_F(AISettingsStorageTest, ConsentAndLastConnection)
{
    EXPECT_FALSE(AIDataConsent::isGranted(context()));
    AIDataConsent::grant(context());
    EXPECT_TRUE(AIDataConsent::isGranted(context()));
    // The time of consent comes from the context's clock, so it can be compared exactly.
    EXPECT_EQ(shared()->date(AIDataConsent::kGrantedAtKey).toOptional(), std::optional(clock.now()));
    AIDataConsent::revoke(context());
    EXPECT_FALSE(AIDataConsent::isGranted(context()));
    EXPECT_FALSE(shared()->contains(AIDataConsent::kVersionKey));
    EXPECT_FALSE(shared()->contains(AIDataConsent::kGrantedAtKey));
    // Consent counts for the version it was given for. A stored version 2 is not the one asked
    // for, so it is no consent.
    shared()->seed(AIDataConsent::kVersionKey, qint64(2));
    EXPECT_FALSE(AIDataConsent::isGranted(context()));

    EXPECT_EQ(LastConnectionStatus::get(context()), std::nullopt);
    LastConnectionStatus::set(true, context());
    EXPECT_EQ(LastConnectionStatus::get(context()), std::optional(true));
    // An integer 1 is not taken for true: a value of the wrong type reads as no status at all.
    shared()->seed(LastConnectionStatus::kStatusKey, qint64(1));
    EXPECT_EQ(LastConnectionStatus::get(context()), std::nullopt);
    LastConnectionStatus::set(false, context());
    LastConnectionStatus::clear(context());
    EXPECT_FALSE(shared()->contains(LastConnectionStatus::kStatusKey));
}

TEST_F(AISettingsStorageTest, PrefersChineseInterface)
{
    const struct {
        // The user's own choice, or nothing. A fixed language wins over the system list, while
        // "system" and no value leave the decision to that list.
        std::optional<QString> stored;
        // Its first entry decides: British English before Chinese gives false, and an empty list
        // gives false too.
        QStringList system;
        bool chinese;
    } cases[] = {
        {std::nullopt, {u"zh-Hant-TW"_qs, u"en-US"_qs}, true},
        {u"system"_qs, {u"zh-CN"_qs}, true},
        {u"system"_qs, {u"en-GB"_qs, u"zh-CN"_qs}, false},
        {std::nullopt, {}, false},
        {u"simplifiedChinese"_qs, {u"en-US"_qs}, true},
        {u"english"_qs, {u"zh-CN"_qs}, false},
    };
    for (const auto &c : cases) {
        // A case without a stored value has to remove it, or the choice of the case before would
        // still count.
        if (c.stored)
            suites.standardSuite()->seed(kInterfaceLanguageKey, *c.stored);
        else
            suites.standardSuite()->remove(kInterfaceLanguageKey);
        preferredLanguages = c.system;
        EXPECT_EQ(prefersChineseInterface(context()), c.chinese) << c.stored.value_or(u"-"_qs).toStdString();
    }
    // The shared suite plays no part.
    shared()->seed(kInterfaceLanguageKey, u"simplifiedChinese"_qs);
    // With the program's own choice gone and an English system, a true result could come only from
    // the shared suite.
    suites.standardSuite()->remove(kInterfaceLanguageKey);
    preferredLanguages = {u"en-US"_qs};
    EXPECT_FALSE(prefersChineseInterface(context()));
}

} // namespace
} // namespace quill
