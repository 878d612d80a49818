/*
 * Holds the defaults, presets and normalising rules for the own-key providers, and reads and
 * writes the stored map of their profiles. inferred turns a base URL into a provider, and the
 * provider given to normalizedModel and normalizedAPIKey decides how they treat the text; only Ark
 * has presets, a default model and a key format to cut out. decodeProfileMap keeps entries under
 * provider names it does not know, so dropping them takes a separate call to
 * filterKnownProviderProfiles.
 */
#include "BYOKProvider.h"

#include "platform/text/Text.h"

#include <QUrl>

namespace quill {
namespace {

const QString kArkDefaultModel = QStringLiteral("doubao-seed-2-0-mini-260428");
const QString kArkHost = QStringLiteral("ark.cn-beijing.volces.com");
// Every Ark region and subdomain lives under this registrable domain.
const QString kArkDomain = QStringLiteral("volces.com");
const QString kOpenRouterHost = QStringLiteral("openrouter.ai");
const QString kOpenAIHost = QStringLiteral("api.openai.com");

bool isArkKeyCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-'
        || u == u'_' || u == u'.';
}

} // namespace

json::Decoded<BYOKProviderProfile> BYOKProviderProfile::fromJson(const QJsonObject &object, const QString &path)
{
    json::ObjectReader r(object, path);
    BYOKProviderProfile profile{r.string(QStringLiteral("baseURL")), r.string(QStringLiteral("model"))};
    return r.finish(std::move(profile));
}

QJsonObject BYOKProviderProfile::toJson() const
{
    return QJsonObject{{QStringLiteral("baseURL"), baseURL}, {QStringLiteral("model"), model}};
}

namespace BYOKProviders {

QString label(BYOKProvider provider)
{
    switch (provider) {
    case BYOKProvider::ark:
        return QStringLiteral("Ark");
    case BYOKProvider::openRouter:
        return QStringLiteral("OpenRouter");
    case BYOKProvider::openAICompatible:
        return QStringLiteral("OpenAI-compatible");
    }
    return {};
}

QString defaultBaseURL(BYOKProvider provider)
{
    // Built once: every AISettings made starts from one of these.
    static const QString ark = QStringLiteral("https://") + kArkHost + QStringLiteral("/api/v3");
    static const QString openRouter = QStringLiteral("https://") + kOpenRouterHost + QStringLiteral("/api/v1");
    static const QString openAICompatible = QStringLiteral("https://") + kOpenAIHost + QStringLiteral("/v1");
    switch (provider) {
    case BYOKProvider::ark:
        return ark;
    case BYOKProvider::openRouter:
        return openRouter;
    case BYOKProvider::openAICompatible:
        return openAICompatible;
    }
    return {};
}

QString defaultModel(BYOKProvider provider)
{
    // Other providers have no default model, so a blank model stays blank for them in
    // normalizedModel as well.
    return provider == BYOKProvider::ark ? kArkDefaultModel : QString();
}

BYOKProviderProfile defaultProfile(BYOKProvider provider)
{
    return {defaultBaseURL(provider), defaultModel(provider)};
}

const QList<ModelPreset> &modelPresets(BYOKProvider provider)
{
    static const QList<ModelPreset> ark = {
        {QStringLiteral("Mini"), kArkDefaultModel},
        {QStringLiteral("Lite"), QStringLiteral("doubao-seed-2-0-lite-260428")},
        {QStringLiteral("Pro"), QStringLiteral("doubao-seed-2-0-pro-260215")},
    };
    // The function returns a reference, so even the empty list has to outlive the call.
    static const QList<ModelPreset> none;
    return provider == BYOKProvider::ark ? ark : none;
}

BYOKProvider inferred(const QString &fromBaseURL)
{
    const QUrl url(text::trimmingWhitespaceAndNewlines(fromBaseURL));
    // Text without a scheme has no host: openrouter.ai/api/v1 parses as a bare path and so counts
    // as OpenAI-compatible.
    if (!url.isValid() || url.host().isEmpty())
        return BYOKProvider::openAICompatible;
    const QString host = url.host().toLower();
    // The dot before the domain keeps out hosts that merely end in the same letters, such as
    // notvolces.com.
    if (host == kArkHost || host.endsWith(u'.' + kArkDomain))
        return BYOKProvider::ark;
    if (host == kOpenRouterHost || host.endsWith(u'.' + kOpenRouterHost))
        return BYOKProvider::openRouter;
    return BYOKProvider::openAICompatible;
}

QString normalizedModel(const std::optional<QString> &model, BYOKProvider provider)
{
    const QString trimmed = model ? text::trimmingWhitespaceAndNewlines(*model) : QString();
    if (trimmed.isEmpty())
        return defaultModel(provider);
    if (provider != BYOKProvider::ark)
        return trimmed;
    // An exact preset name passes unchanged, and other doubao- names are mapped by family. For
    // example, doubao-seed-1-6-pro becomes the Pro preset and doubao-seed-1-6-flash the default,
    // while a name without that prefix is kept as typed.
    const QList<ModelPreset> &presets = modelPresets(BYOKProvider::ark);
    for (const ModelPreset &preset : presets)
        if (preset.model == trimmed)
            return trimmed;
    const QString lower = trimmed.toLower();
    if (!lower.startsWith(u"doubao-"))
        return trimmed;
    // The labels passed in must match those in modelPresets; one that is not found there silently
    // gives the default model.
    const auto presetModel = [&](const QString &label) {
        for (const ModelPreset &preset : presets)
            if (preset.label == label)
                return preset.model;
        return kArkDefaultModel;
    };
    if (lower.contains(u"-pro"))
        return presetModel(QStringLiteral("Pro"));
    if (lower.contains(u"-lite"))
        return presetModel(QStringLiteral("Lite"));
    return kArkDefaultModel;
}

QString normalizedAPIKey(const QString &key, BYOKProvider provider)
{
    const QString trimmed = text::trimmingWhitespaceAndNewlines(key);
    if (provider != BYOKProvider::ark)
        return trimmed;
    // The last marker is taken, so header text before it falls away: Authorization: Bearer
    // ark-ab12 gives ark-ab12. Text without the marker is only trimmed.
    const qsizetype start = trimmed.lastIndexOf(u"ark-", -1, Qt::CaseInsensitive);
    if (start < 0)
        return trimmed;
    QString result;
    result.reserve(trimmed.size() - start);
    // Unfit characters are skipped rather than ending the key, so one broken by a line wrap is
    // joined again: ark-ab, a newline and 12 give ark-ab12.
    for (qsizetype i = start; i < trimmed.size(); ++i)
        if (isArkKeyCharacter(trimmed.at(i)))
            result.append(trimmed.at(i));
    return result;
}

} // namespace BYOKProviders

BYOKProfileMap filterKnownProviderProfiles(const BYOKProfileMap &profiles)
{
    BYOKProfileMap known;
    for (auto it = profiles.cbegin(); it != profiles.cend(); ++it)
        if (fromRawValue<BYOKProvider>(it.key()))
            known.insert(it.key(), it.value());
    return known;
}

// Stops at the first bad entry; when its value is not an object, the entry's key goes into the
// error. An empty object gives an empty map, not an error.
json::Decoded<BYOKProfileMap> decodeProfileMap(const QByteArray &utf8)
{
    const json::Decoded<QJsonObject> object = json::parseObject(utf8);
    if (!object)
        return std::unexpected(object.error());
    BYOKProfileMap profiles;
    for (auto it = object->constBegin(); it != object->constEnd(); ++it) {
        if (!it.value().isObject())
            return std::unexpected(json::DecodeError{it.key(), QStringLiteral("wrong type")});
        json::Decoded<BYOKProviderProfile> profile = BYOKProviderProfile::fromJson(it.value().toObject(), it.key());
        if (!profile)
            return std::unexpected(profile.error());
        profiles.insert(it.key(), *profile);
    }
    return profiles;
}

// Writes every entry, known provider or not, so names that decodeProfileMap let through are kept
// when the map is stored again.
QByteArray encodeProfileMap(const BYOKProfileMap &profiles)
{
    QJsonObject object;
    for (auto it = profiles.cbegin(); it != profiles.cend(); ++it)
        object.insert(it.key(), it.value().toJson());
    return json::encode(object);
}

} // namespace quill
