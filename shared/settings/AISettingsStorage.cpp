// Loading and saving of the AI settings and the small values stored beside
// them (consent, last connection check, interface language).
#include "AISettings.h"

#include "platform/log/Log.h"
#include "platform/log/Loggers.h"
#include "platform/text/Text.h"
#include "shared/settings/KeychainItemStore.h"
#include "shared/settings/LocalBYOKKeychain.h"
#include "shared/settings/SettingsContext.h"
#include "shared/settings/SyncedCredentialKeychain.h"

#include <functional>

namespace quill {
namespace {

namespace keys = AISettingsKeys;

std::optional<QString> firstString(const PreferenceSuite &suite, std::initializer_list<QString> names)
{
    for (const QString &name : names)
        if (const auto value = suite.string(name))
            return *value;
    return std::nullopt;
}

QList<InputLanguage> readEnabledLanguages(const PreferenceSuite &suite)
{
    const auto stored = suite.stringList(keys::kInputLanguagesKey);
    if (!stored)
        return normalizedEnabledLanguages({InputLanguage::english, InputLanguage::chinese});
    QList<InputLanguage> languages;
    for (const QString &raw : *stored)
        if (const auto language = fromRawValue<InputLanguage>(raw))
            languages.append(*language);
    return normalizedEnabledLanguages(languages);
}

InputLanguage readPrimaryLanguage(const PreferenceSuite &suite, const QList<InputLanguage> &enabled)
{
    if (const auto stored = suite.string(keys::kPrimaryInputLanguageKey))
        if (const auto language = fromRawValue<InputLanguage>(*stored); language && enabled.contains(*language))
            return *language;
    for (InputLanguage language : enabled)
        if (language != InputLanguage::english)
            return language;
    return InputLanguage::english;
}

const ManagedInferenceConfig &managedCatalogue(const ConvertConfigDocument &document)
{
    return document.managedInference ? *document.managedInference : ManagedInferenceConfig::builtIn();
}

// A switch that is missing or not a Boolean reads as on.
TriggerFlags readTriggerFlags(const PreferenceSuite &suite)
{
    const auto flag = [&](const QString &key) { return suite.boolean(key).valueOr(true); };
    return {flag(keys::kCapsLockConversionKey), flag(keys::kOptionReturnConversionKey), flag(keys::kCapsLockActionMenuKey)};
}

// The older own-key item, then every provider's, in the order
// `settingsFrom` takes their reads.
QList<KeychainItem> ownKeyItems()
{
    QList<KeychainItem> items{KeychainItems::byokKey(KeychainItems::kBYOKLegacyAccount)};
    for (BYOKProvider each : allBYOKProviders())
        items.append(KeychainItems::byokKey(LocalBYOKKeychain::accountFor(rawValue(each))));
    return items;
}

// `AISettings::init` with the own keys as read (`ownKeyItems`).
AISettings settingsFrom(PreferenceSuite &defaults, const SettingsContext &context,
                        const QList<KeychainRead<QString>> &storedKeys)
{
    const LocalBYOKKeychain local(context.keychain);
    AISettings settings;

    settings.enabledLanguages = readEnabledLanguages(defaults);
    settings.primaryLanguage = readPrimaryLanguage(defaults, settings.enabledLanguages);

    const QString legacyBaseURL = firstString(defaults, {keys::kOpenAIBaseURLKey, keys::kArkBaseURLKey})
                                      .value_or(BYOKProviders::defaultBaseURL(BYOKProvider::ark));
    const BYOKProvider legacyProvider = BYOKProviders::inferred(legacyBaseURL);
    const QString legacyRaw = rawValue(legacyProvider);

    const BYOKProvider provider =
        fromRawValue<BYOKProvider>(defaults.string(keys::kByokProviderKey).valueOr({})).value_or(legacyProvider);
    const QString providerRaw = rawValue(provider);

    BYOKProfileMap profiles;
    if (const auto data = defaults.data(keys::kByokProfilesKey))
        profiles = filterKnownProviderProfiles(decodeProfileMap(*data).value_or(BYOKProfileMap{}));
    if (!profiles.contains(legacyRaw)) {
        const QString legacyModel = firstString(defaults, {keys::kOpenAIModelKey, keys::kArkTextModelKey}).value_or(QString());
        profiles.insert(legacyRaw,
                        BYOKProviderProfile{legacyBaseURL, BYOKProviders::normalizedModel(legacyModel, legacyProvider)});
    }
    const BYOKProviderProfile activeProfile = profiles.value(providerRaw, BYOKProviders::defaultProfile(provider));

    // Plain-text keys of older versions: read only to move them into the
    // keychain, never written or logged.
    const QString legacyPlainKey = BYOKProviders::normalizedAPIKey(
        firstString(defaults, {keys::kOpenAIAPIKey, keys::kArkAPIKey}).value_or(QString()), legacyProvider);
    const QList<BYOKProvider> &providers = allBYOKProviders();
    const KeychainRead<QString> &olderKeychainKey = storedKeys.first();
    if (!olderKeychainKey)
        logs::localBYOKKeychain().error(QStringLiteral("read failed"), {{QStringLiteral("error"), describe(olderKeychainKey.error())}});

    BYOKKeyMap apiKeys;
    for (qsizetype i = 0; i < providers.size(); ++i) {
        const BYOKProvider each = providers[i];
        const QString raw = rawValue(each);
        const KeychainRead<QString> &stored = storedKeys[i + 1];
        if (!stored) {
            logs::localBYOKKeychain().error(QStringLiteral("read failed"), {{QStringLiteral("error"), describe(stored.error())}});
            settings.unreadableKeyProviders.insert(each);
            continue;
        }
        if (*stored)
            apiKeys.insert(raw, BYOKProviders::normalizedAPIKey(**stored, each));
    }

    // Nothing migrates over a current or older item that could not be read:
    // the next load tries again.
    const bool migrationSafe = olderKeychainKey.has_value() && !settings.unreadableKeyProviders.contains(legacyProvider);
    const QString candidate = migrationSafe ? olderKeychainKey->value_or(legacyPlainKey) : QString();
    if (!apiKeys.contains(legacyRaw) && !candidate.isEmpty()) {
        if (local.writeAPIKey(candidate, LocalBYOKKeychain::accountFor(legacyRaw))) {
            apiKeys.insert(legacyRaw, candidate);
            local.writeAPIKey(QString(), KeychainItems::kBYOKLegacyAccount);
        }
    }

    const QString activeKey = BYOKProviders::normalizedAPIKey(apiKeys.value(providerRaw), provider);

    // The plain copies go once the key is in the keychain; only where they
    // are still stored, since a removal is a durable write.
    if (apiKeys.contains(legacyRaw)) {
        for (const QString &plain : {keys::kOpenAIAPIKey, keys::kArkAPIKey})
            if (defaults.value(plain))
                defaults.remove(plain);
    }

    const std::optional<ServiceMode> storedMode = fromRawValue<ServiceMode>(defaults.string(keys::kServiceModeKey).valueOr({}));
    settings.serviceMode = storedMode.value_or(activeKey.isEmpty() ? ServiceMode::quillCard : ServiceMode::customKey);

    settings.baseURL = activeProfile.baseURL;
    settings.model = BYOKProviders::normalizedModel(activeProfile.model, provider);
    settings.apiKey = activeKey;

    const ConvertConfigDocument document = context.currentConfig();
    settings.cardModel = managedCatalogue(document).routeForGatewayAlias(defaults.string(keys::kQuillCardModelKey).toOptional()).gatewayAlias;

    settings.japaneseOutputStyle = defaults.string(keys::kJapaneseOutputStyleKey).valueOr({}) == u"kana"
                                       ? JapaneseOutputStyle::kana
                                       : JapaneseOutputStyle::natural;
    const TriggerFlags flags = readTriggerFlags(defaults);
    settings.capsLockConversionEnabled = flags.capsLockConversionEnabled;
    settings.optionReturnConversionEnabled = flags.optionReturnConversionEnabled;
    settings.capsLockActionMenuEnabled = flags.capsLockActionMenuEnabled;

    settings.byokProviderID = providerRaw;
    settings.byokProfiles = profiles;
    settings.byokAPIKeys = apiKeys;
    return settings;
}

// Which stored settings `load` gives: the shared suite's, unless it holds no
// service mode and they cannot be used, then the first older suite's that
// can. `initFrom` builds settings from one suite, `usable` tells whether
// they can be used.
AISettings chooseStored(const SettingsContext &context, const std::function<AISettings(PreferenceSuite &)> &initFrom,
                        const std::function<bool(const AISettings &)> &usable)
{
    std::shared_ptr<PreferenceSuite> suite = context.sharedSuite();
    if (!suite) {
        // Neither the shared nor the standard suite opens: first-start values.
        AISettings fresh;
        fresh.cardModel = managedCatalogue(context.currentConfig()).routeForGatewayAlias(std::nullopt).gatewayAlias;
        return fresh;
    }
    const AISettings current = initFrom(*suite);

    std::shared_ptr<PreferenceSuite> again = context.sharedSuite();
    if (again && fromRawValue<ServiceMode>(again->string(keys::kServiceModeKey).valueOr({})))
        return current;
    if (usable(current))
        return current;
    // Settings of older versions live in suites of older names; they reach
    // the shared suite with the next save.
    for (const QString &older : {keys::kOlderSuiteName, keys::kOldestSuiteName}) {
        if (std::shared_ptr<PreferenceSuite> olderSuite = context.suites.open(older)) {
            AISettings candidate = initFrom(*olderSuite);
            if (usable(candidate))
                return candidate;
        }
    }
    return current;
}

} // namespace

AISettings AISettings::init(PreferenceSuite &defaults, const SettingsContext &context)
{
    // The older item and every provider's item in one batch, which the
    // Secret Service answers in two round trips instead of up to two each.
    return settingsFrom(defaults, context, readKeychainStrings(context.keychain, ownKeyItems()));
}

AISettings AISettings::load(const SettingsContext &context)
{
    return chooseStored(
        context, [&context](PreferenceSuite &suite) { return init(suite, context); },
        [&context](const AISettings &settings) { return settings.isConfigured(context); });
}

QList<KeychainItem> AISettings::ownKeyKeychainItems()
{
    return ownKeyItems();
}

const KeychainCopyResult *AISettings::storedOwnKeyOf(const QList<KeychainCopyResult> &storedOwnKeys, BYOKProvider provider)
{
    // Every provider's item follows the older one (`ownKeyItems`).
    const qsizetype index = allBYOKProviders().indexOf(provider) + 1;
    return index > 0 && index < storedOwnKeys.size() ? &storedOwnKeys[index] : nullptr;
}

AISettings AISettings::load(const SettingsContext &context, const QList<KeychainCopyResult> &storedOwnKeys)
{
    QList<KeychainRead<QString>> keys;
    for (qsizetype i = 0; i < ownKeyItems().size(); ++i)
        keys.append(keychainStringOf(storedOwnKeys.value(i, KeychainCopyResult{KeychainStatus::internalComponent, {}})));
    return chooseStored(
        context, [&](PreferenceSuite &suite) { return settingsFrom(suite, context, keys); },
        [&context](const AISettings &settings) { return settings.isConfigured(context); });
}

QCoro::Task<AIActionSettings> AISettings::loadForAction(SettingsContext context)
{
    // The own keys, the managed credential and the client policy in one
    // batch, read once for every suite the choice looks at.
    QList<KeychainItem> items = ownKeyItems();
    const qsizetype ownKeys = items.size();
    items.append(KeychainItems::managedInference);
    items.append(KeychainItems::clientPolicy);
    const QList<KeychainCopyResult> stored = co_await readKeychainItemsAsync(&context.keychain, items);
    const auto answer = [&stored](qsizetype i) {
        return stored.value(i, KeychainCopyResult{KeychainStatus::internalComponent, {}});
    };
    QList<KeychainRead<QString>> storedKeys;
    for (qsizetype i = 0; i < ownKeys; ++i)
        storedKeys.append(keychainStringOf(answer(i)));
    const ManagedCredentialRead managed = managedCredentialOf(answer(ownKeys));
    const KeychainRead<QuillvaneClientPolicy> policy = keychainCodableOf<QuillvaneClientPolicy>(answer(ownKeys + 1));

    AISettings settings = chooseStored(
        context, [&](PreferenceSuite &suite) { return settingsFrom(suite, context, storedKeys); },
        [&](const AISettings &candidate) { return candidate.isConfigured(context, managed); });
    co_return AIActionSettings{std::move(settings), managed,
                               policy && *policy && (*policy)->status == QuillvaneClientPolicyStatus::updateRequired};
}

namespace {

// The own keys a save writes, by account: each provider's key, an empty one
// deleting its item, but none over a stored key that was never read.
struct OwnKeys {
    QList<std::pair<QString, QString>> keys;
    bool keptUnread = false; // an empty key was left out over a stored one never read
};

OwnKeys ownKeysToWrite(const AISettings &settings)
{
    OwnKeys own;
    const BYOKKeyMap apiKeys = settings.apiKeysIncludingActive();
    for (auto it = apiKeys.cbegin(); it != apiKeys.cend(); ++it) {
        const std::optional<BYOKProvider> provider = fromRawValue<BYOKProvider>(it.key());
        if (!provider)
            continue;
        if (it.value().isEmpty() && settings.unreadableKeyProviders.contains(*provider)) {
            // Its stored key was never seen: deleting it would lose it.
            own.keptUnread = true;
            continue;
        }
        own.keys.append({LocalBYOKKeychain::accountFor(it.key()), it.value()});
    }
    return own;
}

// Whether the keychain took every own key and none was left out.
bool writeOwnKeys(const OwnKeys &own, const SettingsContext &context)
{
    const LocalBYOKKeychain local(context.keychain);
    bool refused = false;
    for (const auto &[account, key] : own.keys)
        refused = !local.writeAPIKey(key, account) || refused;
    if (refused || own.keptUnread)
        logs::localBYOKKeychain().error(QStringLiteral("save keys failed"),
                                        {{QStringLiteral("items"), QString::number(own.keys.size())}});
    return !refused && !own.keptUnread;
}

// One settings key as a save leaves it: a value, or none to remove it.
struct PreferenceChange {
    QString key;
    std::optional<PreferenceValue> value;
};

// Every settings key of the shared suite as a save writes it; the plain
// copies of older keys go only once the keychain holds every key.
QList<PreferenceChange> preferenceChanges(const AISettings &settings, bool keysWritten)
{
    const QString provider = fromRawValue<BYOKProvider>(settings.byokProviderID)
                                 ? settings.byokProviderID
                                 : rawValue(BYOKProviders::inferred(settings.baseURL));
    QList<PreferenceChange> changes{
        {keys::kServiceModeKey, PreferenceValue(rawValue(settings.serviceMode))},
        {keys::kByokProviderKey, PreferenceValue(provider)},
        {keys::kByokProfilesKey, PreferenceValue(encodeProfileMap(settings.profilesIncludingActive()))},
        {keys::kOpenAIBaseURLKey, PreferenceValue(text::trimmingWhitespaceAndNewlines(settings.baseURL))},
        {keys::kOpenAIModelKey, PreferenceValue(text::trimmingWhitespaceAndNewlines(settings.model))},
    };
    if (keysWritten) {
        changes.append({keys::kOpenAIAPIKey, std::nullopt});
        changes.append({keys::kArkAPIKey, std::nullopt});
    }
    changes.append({keys::kQuillCardKey, std::nullopt});
    changes.append({keys::kQuillCardModelKey, PreferenceValue(text::trimmingWhitespaceAndNewlines(settings.cardModel))});
    changes.append({keys::kInputLanguagesKey, PreferenceValue(enabledLanguageIds(settings.enabledLanguages))});
    changes.append({keys::kPrimaryInputLanguageKey, PreferenceValue(rawValue(settings.primaryLanguage))});
    changes.append({keys::kJapaneseOutputStyleKey, PreferenceValue(rawValue(settings.japaneseOutputStyle))});
    changes.append({keys::kCapsLockConversionKey, PreferenceValue(settings.capsLockConversionEnabled)});
    changes.append({keys::kOptionReturnConversionKey, PreferenceValue(settings.optionReturnConversionEnabled)});
    changes.append({keys::kCapsLockActionMenuKey, PreferenceValue(settings.capsLockActionMenuEnabled)});
    return changes;
}

bool apply(PreferenceSuite &suite, const PreferenceChange &change)
{
    return change.value ? suite.setValue(change.key, *change.value) : suite.remove(change.key);
}

// What `writePreferences` came to; the values it replaced are kept where
// asked, so that they can be put back.
struct PreferencesWritten {
    bool all = false;
    // The keys written with a value, each with what it held before (none:
    // absent). Removals are never put back: they only take older plain
    // copies of secrets away.
    QList<PreferenceChange> replaced;
};

// Writes every settings key of the shared suite (see preferenceChanges).
// Every write is tried after one fails; failures are logged with their count.
PreferencesWritten writePreferences(const AISettings &settings, const SettingsContext &context, bool keysWritten,
                                    bool keepReplaced = false)
{
    PreferencesWritten result;
    std::shared_ptr<PreferenceSuite> suite = context.sharedSuite();
    int failedWrites = 0;
    if (suite) {
        for (const PreferenceChange &change : preferenceChanges(settings, keysWritten)) {
            const std::optional<PreferenceValue> before =
                keepReplaced && change.value ? suite->value(change.key) : std::nullopt;
            if (!apply(*suite, change))
                ++failedWrites;
            else if (keepReplaced && change.value)
                result.replaced.append({change.key, before});
        }
    }
    result.all = suite && failedWrites == 0;
    if (!result.all)
        logs::aiSettings().error(QStringLiteral("save preferences failed"),
                                 {{QStringLiteral("failed"), suite ? QString::number(failedWrites) : QStringLiteral("noSuite")}});
    return result;
}

// Gives the keys a failed save wrote what they held before; whether each
// took it. Put back in reverse order of writing.
bool putPreferencesBack(const QList<PreferenceChange> &replaced, const SettingsContext &context)
{
    if (replaced.isEmpty())
        return true;
    std::shared_ptr<PreferenceSuite> suite = context.sharedSuite();
    int refused = 0;
    for (auto it = replaced.crbegin(); it != replaced.crend(); ++it)
        refused += suite && apply(*suite, *it) ? 0 : 1;
    if (refused > 0)
        logs::aiSettings().error(QStringLiteral("put back preferences failed"),
                                 {{QStringLiteral("failed"), QString::number(refused)}});
    return refused == 0;
}

} // namespace

bool AISettings::save(const BYOKProviderSet &changedProviders, const SettingsContext &context) const
{
    // A failed write does not stop the others.
    const bool keysWritten = writeOwnKeys(ownKeysToWrite(*this), context);
    const bool preferencesWritten = writePreferences(*this, context, keysWritten).all;
    if (!changedProviders.empty())
        pushSyncedCredentials(changedProviders, context);
    return keysWritten && preferencesWritten;
}

VerifiedSave AISettings::saveVerified(const BYOKProviderSet &changedProviders, const SettingsContext &context) const
{
    // The own keys, then the synchronised record of each changed provider
    // (an older one left in place would be merged back over the new key by
    // either program), stored together or not at all: a key stored beside
    // the older record and preferences would pair it with the older service.
    const OwnKeys own = ownKeysToWrite(*this);
    QList<KeychainChange> changes;
    for (const auto &[account, key] : own.keys)
        changes.append({KeychainItems::byokKey(account).query(),
                        key.isEmpty() ? std::nullopt : std::optional(encodeKeychainString(key))});
    for (BYOKProvider provider : changedProviders)
        changes.append({SyncedCredentialKeychain::baseQuery(SyncedCredentialKeychain::accountFor(rawValue(provider))),
                        json::encode(SyncedBYOKCredential::of(providerCredentials(provider)).toJson()),
                        SyncedCredentialKeychain::kAccessibility});
    // The preferences go in once the keychain took every change; where they
    // refuse, what they took and the keychain's items are put back, so the
    // new key never stays paired with the earlier address and model.
    bool preferencesRefused = false;
    bool preferencesPutBack = true;
    const auto writePreferencesAlongside = [&] {
        const PreferencesWritten written = writePreferences(*this, context, !own.keptUnread, true);
        if (written.all)
            return true;
        preferencesRefused = true;
        preferencesPutBack = putPreferencesBack(written.replaced, context);
        return false;
    };
    const KeychainChangesWritten keychain =
        writeKeychainChangesTogether(context.keychain, changes, writePreferencesAlongside);
    if (preferencesRefused)
        return keychain == KeychainChangesWritten::none && preferencesPutBack ? VerifiedSave::preferencesNotStored
                                                                              : VerifiedSave::preferencesStoredInPart;
    switch (keychain) {
    case KeychainChangesWritten::none:
        return VerifiedSave::notStored;
    case KeychainChangesWritten::some:
        // The preferences keep the earlier connection; the caller says what
        // the keychain kept.
        return VerifiedSave::storedInPart;
    case KeychainChangesWritten::all:
        break;
    }
    return VerifiedSave::stored;
}

TriggerFlags TriggerFlags::load(const SettingsContext &context)
{
    const std::shared_ptr<PreferenceSuite> suite = context.sharedSuite();
    return suite ? readTriggerFlags(*suite) : TriggerFlags{};
}

TriggerFlags TriggerFlagsCache::current(const SettingsContext &context)
{
    const std::shared_ptr<PreferenceSuite> suite = context.sharedSuite();
    return suite ? m_read.current(*suite, readTriggerFlags) : TriggerFlags{};
}

namespace {

bool consentGranted(const PreferenceSuite &suite)
{
    return suite.integer(AIDataConsent::kVersionKey).valueOr(0) == 1;
}

} // namespace

bool AIDataConsent::isGranted(const SettingsContext &context)
{
    const auto suite = context.sharedSuite();
    return suite && consentGranted(*suite);
}

bool AIDataConsentCache::isGranted(const SettingsContext &context)
{
    const std::shared_ptr<PreferenceSuite> suite = context.sharedSuite();
    return suite && m_read.current(*suite, consentGranted);
}

void AIDataConsent::grant(const SettingsContext &context)
{
    if (const auto suite = context.sharedSuite()) {
        suite->setInteger(kVersionKey, 1);
        suite->setDate(kGrantedAtKey, context.clock.now());
    }
}

void AIDataConsent::revoke(const SettingsContext &context)
{
    if (const auto suite = context.sharedSuite()) {
        suite->remove(kVersionKey);
        suite->remove(kGrantedAtKey);
    }
}

void LastConnectionStatus::set(bool ok, const SettingsContext &context)
{
    if (const auto suite = context.sharedSuite())
        suite->setBoolean(kStatusKey, ok);
}

std::optional<bool> LastConnectionStatus::get(const SettingsContext &context)
{
    const auto suite = context.sharedSuite();
    return suite ? suite->boolean(kStatusKey).toOptional() : std::nullopt;
}

void LastConnectionStatus::clear(const SettingsContext &context)
{
    if (const auto suite = context.sharedSuite())
        suite->remove(kStatusKey);
}

} // namespace quill
