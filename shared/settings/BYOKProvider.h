#pragma once

#include "platform/enums/EnumTable.h"
#include "platform/json/Json.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace quill {

// The services an own key can be for.
enum class BYOKProvider { ark, openRouter, openAICompatible };

inline constexpr EnumTable<BYOKProvider, 3> kBYOKProviderCases{{
    {BYOKProvider::ark, u"ark"},
    {BYOKProvider::openRouter, u"openRouter"},
    {BYOKProvider::openAICompatible, u"openAICompatible"},
}};
constexpr const auto &enumCases(BYOKProvider) { return kBYOKProviderCases; }

// Every provider in declaration order, the order of every loop over them.
inline const QList<BYOKProvider> &allBYOKProviders()
{
    return allCases<BYOKProvider>();
}

// The base URL and model kept for one provider.
struct BYOKProviderProfile {
    QString baseURL;
    QString model;

    static json::Decoded<BYOKProviderProfile> fromJson(const QJsonObject &object, const QString &path = {});
    QJsonObject toJson() const;
    bool operator==(const BYOKProviderProfile &) const = default;
};

// A model offered ahead of the provider's own list.
struct ModelPreset {
    QString label;
    QString model;
    bool operator==(const ModelPreset &) const = default;
};

namespace BYOKProviders {

QString label(BYOKProvider provider);
QString defaultBaseURL(BYOKProvider provider);
QString defaultModel(BYOKProvider provider);
BYOKProviderProfile defaultProfile(BYOKProvider provider);
// Ark's presets ("Mini", "Lite", "Pro"); none for the others.
const QList<ModelPreset> &modelPresets(BYOKProvider provider);

// The provider behind a base URL, by its host; anything unknown, unparseable
// or without a host is an OpenAI-compatible service.
BYOKProvider inferred(const QString &fromBaseURL);
// The model a request uses: Ark names are mapped onto Ark's presets, the
// others are only trimmed; a blank model gives the provider's default.
QString normalizedModel(const std::optional<QString> &model, BYOKProvider provider);
// The key a request uses: trimmed; for Ark cut down to the key proper, so a
// pasted authorisation header yields the key alone.
QString normalizedAPIKey(const QString &key, BYOKProvider provider);

} // namespace BYOKProviders

using BYOKProfileMap = QMap<QString, BYOKProviderProfile>;
using BYOKKeyMap = QMap<QString, QString>;

// The entries whose key is a provider raw value.
BYOKProfileMap filterKnownProviderProfiles(const BYOKProfileMap &profiles);

// The stored profile map: a JSON object from provider raw value to profile.
// One bad profile fails the whole map.
json::Decoded<BYOKProfileMap> decodeProfileMap(const QByteArray &utf8);
QByteArray encodeProfileMap(const BYOKProfileMap &profiles);

} // namespace quill
