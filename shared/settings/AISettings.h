#pragma once

#include "platform/prefs/PreferenceSuite.h"
#include "shared/settings/APIKeyInspection.h"
#include "shared/settings/BYOKProvider.h"
#include "shared/settings/InputLanguage.h"
#include "shared/settings/ManagedCredentialSnapshot.h"
#include "shared/settings/ServiceMode.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>
#include <set>

namespace quill {

struct SettingsContext;
struct AIActionSettings;
struct KeychainItem;
struct KeychainCopyResult;

using BYOKProviderSet = std::set<BYOKProvider>;

// Name of the notification the application posts after saving changed
// settings; the input method re-reads them on it.
inline const QString kSettingsDidChangeNotificationName =
    QStringLiteral("com.halvoric.quillvane.mac.settings-did-change");

// Base URL, model and key of one own-key provider, normalised for it.
struct BYOKProviderCredentials {
    QString baseURL;
    QString model;
    QString apiKey;
    bool operator==(const BYOKProviderCredentials &) const = default;
};

// Where a request goes and with which model and key.
struct AIEndpoint {
    QString baseURL;
    QString model;
    QString apiKey;
    bool operator==(const AIEndpoint &) const = default;
};

// What the save of a connection that passed its check came to.
enum class VerifiedSave {
    stored,       // the keychain items and the preferences hold the connection
    notStored,    // none of it: the connection accepted before stays
    storedInPart, // the keychain took some items and refused to have them back
    // The preferences refused the connection after the keychain took it:
    preferencesNotStored,    // both were put back, the connection accepted before stays
    preferencesStoredInPart, // the keychain or the preferences refused to have theirs back
};

// The user's AI configuration. A plain value: the input method loads a fresh
// one whenever it needs it, the application keeps one in its settings window.
// `baseURL`, `model` and `apiKey` describe the active own-key provider; the
// two maps hold every provider and may hold a stale copy of the active one.
struct AISettings {
    ServiceMode serviceMode = ServiceMode::quillCard;
    QString baseURL = BYOKProviders::defaultBaseURL(BYOKProvider::ark);
    QString model = BYOKProviders::defaultModel(BYOKProvider::ark);
    QString apiKey;
    QString cardModel; // gateway alias of the chosen managed model
    InputLanguage primaryLanguage = InputLanguage::chinese;
    QList<InputLanguage> enabledLanguages = {InputLanguage::english, InputLanguage::chinese};
    JapaneseOutputStyle japaneseOutputStyle = JapaneseOutputStyle::natural;
    bool capsLockConversionEnabled = true;
    bool optionReturnConversionEnabled = true;
    bool capsLockActionMenuEnabled = true;
    QString byokProviderID = rawValue(BYOKProvider::ark); // may name no provider
    BYOKProfileMap byokProfiles = {{rawValue(BYOKProvider::ark), BYOKProviders::defaultProfile(BYOKProvider::ark)}};
    BYOKKeyMap byokAPIKeys;
    // Providers whose stored key could not be read at load (a locked or
    // failing keychain). Saving leaves their items alone until a key is
    // entered, so a passing failure never erases a stored key.
    BYOKProviderSet unreadableKeyProviders;

    bool operator==(const AISettings &) const = default;

    // ---- what a request uses ----
    // Managed mode reads the stored managed credential (blocking) for each
    // of these; the overloads that take a `ManagedCredentialRead` use that
    // read instead, as a text action does with the one read at its start.

    // Whether a conversion can be attempted. Managed mode needs a readable
    // stored credential with a key that has not expired.
    bool isConfigured(const SettingsContext &context) const;
    bool isConfigured(const SettingsContext &context, const ManagedCredentialRead &managed) const;
    QString effectiveBaseURL(const SettingsContext &context) const;
    QString effectiveBaseURL(const SettingsContext &context, const ManagedCredentialRead &managed) const;
    QString effectiveModel(const SettingsContext &context) const;
    QString effectiveAPIKey(const SettingsContext &context) const;
    // The three above from one read of the stored managed credential, for a
    // request that needs all of them.
    AIEndpoint effectiveEndpoint(const SettingsContext &context) const;
    AIEndpoint effectiveEndpoint(const SettingsContext &context, const ManagedCredentialRead &managed) const;
    // Whether the requests of these settings carry the managed credential.
    bool usesManagedCredential() const { return serviceMode == ServiceMode::quillCard; }

    // ---- own-key providers ----

    // The provider named by `byokProviderID`, else the one behind `baseURL`.
    BYOKProvider activeProvider() const;
    // Makes `provider` active with its stored profile and key (or defaults).
    void activateProvider(BYOKProvider provider);
    // Keeps the active provider's values in the maps, then activates another.
    void switchProvider(BYOKProvider provider);
    BYOKProviderCredentials providerCredentials(BYOKProvider provider) const;
    BYOKProfileMap profilesIncludingActive() const;
    BYOKKeyMap apiKeysIncludingActive() const;
    // Providers whose base URL, model or key differ from `other`'s.
    BYOKProviderSet changedProviders(const AISettings &other) const;

    // ---- synchronised own-key credentials ----

    // A copy with the synchronised credentials folded in; writes the local
    // key store (and blanks the retired managed item) on the way. Reads the
    // synchronised items in one blocking batch.
    AISettings mergingSyncedCredentials(const SettingsContext &context) const;
    // The synchronised items the merge reads, in the order it takes their answers.
    static QList<KeychainQuery> syncedCredentialQueries();
    // The same merge over answers already read for `syncedCredentialQueries`.
    // With `storedOwnKeys` (the answers for `ownKeyKeychainItems` this value
    // was loaded from, read with them), an own key the keychain holds
    // already is not written again; a managed item blank already is not
    // blanked again either way.
    AISettings mergingSyncedCredentials(const SettingsContext &context, const QList<KeychainCopyResult> &stored,
                                        const QList<KeychainCopyResult> &storedOwnKeys = {}) const;
    // Whether the keychain stored every provider's record.
    bool pushSyncedCredentials(const BYOKProviderSet &providers, const SettingsContext &context) const;

    // ---- storage ----

    // Builds a value from one preference suite, migrating older keys and
    // keychain items as it goes. Never fails.
    static AISettings init(PreferenceSuite &defaults, const SettingsContext &context);
    // The settings as stored now, with the older suites as a fallback. Never
    // cached: each call reads the suite and the keychain again.
    static AISettings load(const SettingsContext &context);
    // The keychain items `load` reads (the own keys), and what it gives with
    // their answers (in the same order) read by the caller.
    static QList<KeychainItem> ownKeyKeychainItems();
    // `provider`'s answer among those read for `ownKeyKeychainItems`; none
    // when it was not read.
    static const KeychainCopyResult *storedOwnKeyOf(const QList<KeychainCopyResult> &storedOwnKeys,
                                                    BYOKProvider provider);
    static AISettings load(const SettingsContext &context, const QList<KeychainCopyResult> &storedOwnKeys);
    // What `load` gives, the stored managed credential and whether the
    // stored client policy requires an update, for the text actions of the
    // input method: the keychain items in one batch read without blocking
    // the main thread (preferences are read as `load` reads them). Only a
    // migration of an older version's key still writes the keychain with
    // blocking calls, once.
    static QCoro::Task<AIActionSettings> loadForAction(SettingsContext context);
    // Writes every settings key and own key, then pushes the synchronised
    // credentials of `changedProviders`. Returns whether every own-key
    // keychain write and every preference write succeeded; a failed write
    // does not stop the others, and each kind of failure is logged.
    bool save(const BYOKProviderSet &changedProviders, const SettingsContext &context) const;
    // The save of a connection that passed its check: the own keys first,
    // then the synchronised credentials of `changedProviders`, all or none
    // (writeKeychainChangesTogether), and only once the keychain stored all
    // of them the preferences. Where the keychain refused one of them or
    // could not tell what it held, the preferences keep the connection
    // accepted before, and so do the keychain items (`notStored`), unless
    // the keychain refused to have back what it took (`storedInPart`). When
    // the preferences refuse a write, what they took and the keychain items
    // are put back (`preferencesNotStored`, or `preferencesStoredInPart`
    // where either refused that); each failure is logged, as `save` does.
    VerifiedSave saveVerified(const BYOKProviderSet &changedProviders, const SettingsContext &context) const;

    // ---- derived facts ----

    // The expiry of the active own key; only Ark keys in own-key mode.
    std::optional<APIKeyInspection> apiKeyInspection() const;
    // A short name of the model in use.
    QString activeModelLabel(const SettingsContext &context) const;
};

// What a text action works with: the settings, the managed credential and the
// client policy's verdict, read together (the input method keeps them in
// memory between reads).
struct AIActionSettings {
    AISettings settings;
    ManagedCredentialRead managedCredential;
    // The stored client policy requires an update; a policy that is missing
    // or cannot be read or decoded requires nothing.
    bool clientUpdateRequired = false;

    bool operator==(const AIActionSettings &) const = default;
};

// Stored keys of the shared suite.
namespace AISettingsKeys {
inline const QString kServiceModeKey = QStringLiteral("service_mode");
inline const QString kByokProviderKey = QStringLiteral("byok_provider_v2");
inline const QString kByokProfilesKey = QStringLiteral("byok_profiles_v2");
inline const QString kOpenAIBaseURLKey = QStringLiteral("openai_base_url");
inline const QString kOpenAIModelKey = QStringLiteral("openai_model");
inline const QString kQuillCardModelKey = QStringLiteral("quill_card_model");
inline const QString kInputLanguagesKey = QStringLiteral("input_languages");
inline const QString kPrimaryInputLanguageKey = QStringLiteral("primary_input_language");
inline const QString kJapaneseOutputStyleKey = QStringLiteral("japanese_output_style");
inline const QString kCapsLockConversionKey = QStringLiteral("mac_caps_lock_conversion");
inline const QString kOptionReturnConversionKey = QStringLiteral("mac_option_return_conversion");
inline const QString kCapsLockActionMenuKey = QStringLiteral("mac_caps_lock_action_menu");
// Older keys: read to migrate, never written.
inline const QString kArkBaseURLKey = QStringLiteral("ark_base_url");
inline const QString kArkTextModelKey = QStringLiteral("ark_text_model");
inline const QString kOpenAIAPIKey = QStringLiteral("openai_api_key");
inline const QString kArkAPIKey = QStringLiteral("ark_api_key");
inline const QString kQuillCardKey = QStringLiteral("quill_card_key");
// Older suites, read only by `AISettings::load`.
inline const QString kOlderSuiteName = QStringLiteral("group.halvoric.quill");
inline const QString kOldestSuiteName = QStringLiteral("group.com.vantor.duoscribe");
} // namespace AISettingsKeys

// The three trigger switches of the AI settings as the shared suite stores
// them. The input method checks its gestures with them on every key-down, so
// they are read without the keychain; the full settings load runs once a
// gesture has fired (and, while an older suite still migrates, may answer
// with that suite's switches).
struct TriggerFlags {
    bool capsLockConversionEnabled = true;
    bool optionReturnConversionEnabled = true;
    bool capsLockActionMenuEnabled = true;

    bool operator==(const TriggerFlags &) const = default;

    // Read from the suite now.
    static TriggerFlags load(const SettingsContext &context);
};

// The trigger switches as last read, with the shared suite's change stamp of
// that read. The input method asks on every key-down; while no value of the
// suite changed, that costs a stamp comparison and no read. One per process
// (the program's services own it), main thread only.
class TriggerFlagsCache {
public:
    // The switches as stored now: kept ones while the stamp has not moved,
    // else read afresh (and every time from a suite that has no stamp).
    TriggerFlags current(const SettingsContext &context);

private:
    StampedSuiteRead<TriggerFlags> m_read;
};

// The AI-processing consent in the shared suite.
struct AIDataConsent {
    static inline const QString kVersionKey = QStringLiteral("ai_data_consent_version");
    static inline const QString kGrantedAtKey = QStringLiteral("ai_data_consent_granted_at");

    static bool isGranted(const SettingsContext &context);
    static void grant(const SettingsContext &context);
    static void revoke(const SettingsContext &context);
};

// The consent as last read, kept while no value of the shared suite changed:
// a grant or a revocation by any program moves the suite's stamp, so the next
// question reads it again. Main thread only.
class AIDataConsentCache {
public:
    bool isGranted(const SettingsContext &context);

private:
    StampedSuiteRead<bool> m_read;
};

// The result of the application's last own-key connection check.
struct LastConnectionStatus {
    static inline const QString kStatusKey = QStringLiteral("last_connection_ok");

    static void set(bool ok, const SettingsContext &context);
    static std::optional<bool> get(const SettingsContext &context);
    static void clear(const SettingsContext &context);
};

// The gateway alias for a managed node and model, with fall-backs to the
// node's default-model route, the node's first route, the default route.
QString managedGatewayAlias(const QString &node, const QString &model, const SettingsContext &context);

} // namespace quill
