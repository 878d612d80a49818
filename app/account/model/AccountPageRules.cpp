/*
 * Turns settings, wallet, sign-in state and the managed catalogue into the strings, rows and
 * identifiers of an account page. The functions share no mutable state: the time, locale, language
 * copy and settings context come in as arguments. Questions about the own key are put to a copy of
 * the settings switched to that road, while questions about managed models first resolve a
 * catalogue from the context's current document. Where a function returns an empty optional, there
 * is nothing to show or to fetch.
 */
#include "AccountPageRules.h"

#include "app/account/model/AccountTexts.h"
#include "platform/text/Text.h"
#include "shared/resources/config/ManagedInferenceConfig.h"
#include "shared/settings/ManagedCredentialSnapshot.h"

#include <QCryptographicHash>
#include <QSet>
#include <QtEndian>

namespace quill {

namespace T = AccountPageTexts;

namespace {

// A signed 64-bit hash of the key: only its change matters, and the key
// itself never enters the identifier.
qint64 keyHash(const QString &key)
{
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256);
    // The first eight of the digest's 32 bytes are read as big-endian, so the number does not
    // depend on the machine's byte order. It is negative when the top bit of the first byte is
    // set.
    return qFromBigEndian<qint64>(digest.constData());
}

QString decimal(qint64 value, const QLocale &locale)
{
    const QString text = locale.toString(value);
    // A locale that formats to nothing still yields plain digits, so an amount never shows as a
    // blank.
    return text.isEmpty() ? QString::number(value) : text;
}

// The document's catalogue, else the built-in one; looked up afresh each time.
ManagedInferenceConfig managedCatalogue(const ConvertConfigDocument &document)
{
    return document.managedInference.value_or(ManagedInferenceConfig::builtIn());
}

// The value as the own-key road would use it.
AISettings onOwnKeyRoad(AISettings settings)
{
    // The parameter is a copy, so the caller's settings keep the road they had.
    settings.serviceMode = ServiceMode::customKey;
    return settings;
}

} // namespace

std::optional<QString> modelListTaskID(const AISettings &settings)
{
    // Both fields are trimmed before the blank test and before they enter the identifier, so a
    // stray space or newline around a pasted value neither passes as content nor changes the
    // result.
    const QString baseURL = text::trimmingWhitespaceAndNewlines(settings.baseURL);
    const QString key = text::trimmingWhitespaceAndNewlines(settings.apiKey);
    if (settings.serviceMode != ServiceMode::customKey || baseURL.isEmpty() || key.isEmpty())
        return std::nullopt;
    return rawValue(settings.activeProvider()) + u'|' + baseURL + u'|' + QString::number(keyHash(key));
}

QStringList modelPickerModelIDs(const AISettings &settings, const QStringList &fetched)
{
    // The order of appending is the order shown, because the loop below keeps the first occurrence
    // of an id.
    QStringList candidates;
    const BYOKProvider provider = settings.activeProvider();
    if (provider == BYOKProvider::ark) {
        for (const ModelPreset &preset : BYOKProviders::modelPresets(provider))
            candidates.append(preset.model);
    }
    candidates += fetched;
    // The current model goes in last, so it can still be picked when the fetched list is empty or
    // lacks it.
    candidates.append(settings.model);

    QStringList ids;
    QSet<QString> seen;
    for (const QString &candidate : candidates) {
        const QString id = text::trimmingWhitespaceAndNewlines(candidate);
        // Ids are compared exactly after trimming: "a", " a " and "A" give "a" and "A".
        if (id.isEmpty() || seen.contains(id))
            continue;
        seen.insert(id);
        ids.append(id);
    }
    return ids;
}

bool ownKeyConnectionDiffers(const AISettings &a, const AISettings &b, const SettingsContext &context)
{
    // With both copies on the same road, two settings that differ only in serviceMode compare as
    // equal.
    const AISettings ownA = onOwnKeyRoad(a);
    const AISettings ownB = onOwnKeyRoad(b);
    return ownA.activeProvider() != ownB.activeProvider() || ownA.effectiveBaseURL(context) != ownB.effectiveBaseURL(context)
        || ownA.effectiveModel(context) != ownB.effectiveModel(context)
        || ownA.effectiveAPIKey(context) != ownB.effectiveAPIKey(context);
}

bool ownKeyConfigured(const AISettings &settings, const SettingsContext &context)
{
    return onOwnKeyRoad(settings).isConfigured(context);
}

std::optional<QString> roadNotice(ServiceMode road, bool signedIn, bool ownKeyConnected, const MacCopy &copy)
{
    // Any road other than quillCard is handled as the own-key road.
    const bool managed = road == ServiceMode::quillCard;
    if (managed ? signedIn : ownKeyConnected)
        return std::nullopt;
    QString notice = copy.text(managed ? T::roadNeedsSignIn : T::roadNeedsCheck);
    // The test of the flags is swapped here: the chosen road has already failed, so this asks
    // whether the other one converts. For the account road without a sign-in but with a checked
    // key, English ends in "sign in to convert. Or choose Your Own API Key again."
    if (managed ? ownKeyConnected : signedIn) {
        const QString other = copy.text(managed ? T::ownKeySource : T::managedSource);
        // Chinese sentences follow one another without a space.
        notice += (copy.isChinese() ? QString() : QStringLiteral(" ")) + copy.text(T::roadOrChooseAgain).arg(other);
    }
    return notice;
}

ProviderPresentation providerPresentation(BYOKProvider provider, const MacCopy &copy)
{
    switch (provider) {
    case BYOKProvider::ark:
        return {QStringLiteral("bolt.fill"), BYOKProviders::label(provider), T::arkBlurb, QStringLiteral("ark-..."),
                QStringLiteral("model-id")};
    case BYOKProvider::openRouter:
        return {QStringLiteral("arrow.triangle.branch"), BYOKProviders::label(provider), T::openRouterBlurb,
                QStringLiteral("sk-or-..."), QStringLiteral("provider/model")};
    case BYOKProvider::openAICompatible:
        // Leaving the switch rather than returning makes the compatible service's look the answer
        // for any value the two cases above do not take.
        break;
    }
    return {QStringLiteral("slider.horizontal.3"), BYOKProviders::label(BYOKProvider::openAICompatible),
            T::compatibleBlurb, copy.text(T::providerAPIKeyPrompt), QStringLiteral("model-id")};
}

std::optional<KeyExpiryLine> keyExpiryLine(const AISettings &settings, const QDateTime &now, const MacCopy &copy)
{
    const std::optional<APIKeyInspection> inspection = settings.apiKeyInspection();
    if (!inspection)
        return std::nullopt;
    // The comparison includes equality: a key whose expiry is exactly `now` already counts as
    // expired.
    return KeyExpiryLine{inspection->expiryMessage(copy.picker(), now), inspection->expiresAt <= now};
}

QString formattedCredits(const std::optional<QuillvaneWalletSummary> &wallet, const QLocale &locale)
{
    if (!wallet)
        return QStringLiteral("—");
    return decimal(wallet->balanceCredits, locale);
}

QString burnRateLine(const std::optional<QuillvaneWalletSummary> &wallet, const CreditsBurnRate &burnRate,
                     const QDateTime &now, const MacCopy &copy)
{
    QString line = copy.text(T::burnRateBase);
    if (!wallet)
        return line;
    const std::optional<int> days = burnRate.daysRemaining(wallet->balanceCredits, now);
    if (!days)
        return line;
    // Both questions use the same `now`, so the days left and the window describe one moment.
    const std::optional<CreditsBurnRate::DailyBurn> burn = burnRate.dailyBurn(now);
    if (!burn)
        return line;
    // arg replaces the lowest-numbered marker first, so %1 takes the days and %2 the window even
    // though the Chinese text puts %2 first. With 12 and 7, English adds "About 12 days left at
    // your last 7 days’ rate".
    return line + copy.text(T::burnRateEstimate).arg(*days).arg(burn->windowDays);
}

QUrl creditsPageURL(const QString &websiteOrigin)
{
    // The parts are joined as they stand, so the origin has to come without a trailing slash.
    return QUrl(websiteOrigin + QStringLiteral("/settings/credits"));
}

QList<CreditPlan> creditPlans(const MacCopy &copy, const QLocale &locale, const QUrl &creditsPage)
{
    // One formatted amount serves both offers, so their credits cannot drift apart.
    const QString amount = decimal(kPlanCredits, locale);
    // The values are matched to CreditPlan's fields by position, so a new or moved field must be
    // followed here. The pack has no disclosure because it does not renew.
    return {
        {QStringLiteral("lite-monthly"), copy.text(T::subscriptionKicker), copy.text(T::liteMonthlyName),
         QStringLiteral("$3.99"), copy.text(T::perMonth), copy.text(T::liteMonthlyDetail).arg(amount),
         copy.text(T::subscribe), copy.text(T::autoRenewDisclosure), creditsPage},
        {QStringLiteral("small"), copy.text(T::packKicker), copy.text(T::smallPackName), QStringLiteral("$5.99"),
         copy.text(T::oneTime), copy.text(T::smallPackDetail).arg(amount), copy.text(T::buyPack), std::nullopt,
         creditsPage},
    };
}

QString signInStatusText(const std::optional<QuillvaneAccountOperation> &operation, const MacCopy &copy)
{
    // An empty optional equals no operation, so with nothing running both tests fail and the plain
    // sign-in label is returned.
    if (operation == QuillvaneAccountOperation::requestingCode)
        return copy.text(T::openingSignIn);
    if (operation == QuillvaneAccountOperation::signingIn)
        return copy.text(T::waitingForBrowser);
    return copy.text(T::signIn);
}

std::optional<QString> accountOperationProgressText(const std::optional<QuillvaneAccountOperation> &operation,
                                                    const MacCopy &copy)
{
    // Only operations that end the account's session here have a progress text; signing in and
    // refreshing are worded by the functions before and after this one.
    if (operation == QuillvaneAccountOperation::signingOut)
        return copy.text(T::revokingSession);
    if (operation == QuillvaneAccountOperation::deletingAccount)
        return copy.text(T::deletingAccount);
    return std::nullopt;
}

QString accessCredentialStatusText(const std::optional<QuillvaneAccountOperation> &operation,
                                   bool hasUnexpiredCredential, const MacCopy &copy)
{
    // A running refresh is reported first, even while an unexpired credential is held.
    if (operation == QuillvaneAccountOperation::refreshingAccess)
        return copy.text(T::updatingCredential);
    return copy.text(hasUnexpiredCredential ? T::credentialStored : T::noCredential);
}

QString deviceCodeLine(const QString &code, const MacCopy &copy)
{
    return copy.text(T::codeLine).arg(code);
}

std::optional<QString> accountInitial(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    // Cutting by grapheme keeps a letter with its combining marks, or an emoji of several code
    // units, in one piece.
    return text::prefixGraphemes(text, 1);
}

QString avatarLetter(const std::optional<QString> &email)
{
    // A missing e-mail and an empty one take the same path and end in "U".
    const std::optional<QString> initial = accountInitial(email.value_or(QString()));
    return initial ? text::uppercasedRoot(*initial) : QStringLiteral("U");
}

QList<ManagedModelOption> managedModelOptions(const SettingsContext &context, bool preferChinese)
{
    const ManagedInferenceConfig catalogue = managedCatalogue(context.currentConfig());
    QList<ManagedModelOption> options;
    // Only the default node's models are offered, the node managedAliasForModel builds its alias
    // for.
    for (const ManagedInferenceConfig::Option &option : catalogue.modelOptions(catalogue.defaultNodeId))
        options.append({option.id, option.displayNameFor(preferChinese)});
    return options;
}

QString selectedManagedModelID(const AISettings &settings, const SettingsContext &context)
{
    // The settings hold a gateway alias, not a model id, so the alias is routed back through the
    // catalogue to find the selection.
    return managedCatalogue(context.currentConfig()).routeForGatewayAlias(settings.cardModel).modelId;
}

QString managedAliasForModel(const QString &modelID, const SettingsContext &context)
{
    const ManagedInferenceConfig catalogue = managedCatalogue(context.currentConfig());
    return managedGatewayAlias(catalogue.defaultNodeId, modelID, context);
}

} // namespace quill
