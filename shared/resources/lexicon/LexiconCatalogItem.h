#pragma once

#include "platform/json/Json.h"
#include "shared/resources/lexicon/LexiconSyncPack.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quill {

// One row of the language-pack catalogue: a pack that can be shown, bought
// or downloaded.
struct LexiconCatalogItem {
    QString packId;
    QString slug;
    QString kind;
    LexiconTextMap title;
    std::optional<LexiconTextMap> description;
    QString visibility;
    QString ownerType;
    std::optional<QString> skuId;
    qint64 priceCredits = 0;
    QStringList actions;
    QStringList localeScope;
    QStringList capabilities;
    bool defaultEnabled = false;
    qint64 priority = 0;
    qint64 version = 0;
    QString contentHash;
    std::optional<qint64> entryCount;
    bool unlocked = false;
    QString lockedReason;

    static json::Decoded<LexiconCatalogItem> fromJson(const QJsonObject &object, const QString &path = {});
    QJsonObject toJson() const;
    bool operator==(const LexiconCatalogItem &) const = default;

    // A whole list decodes only when every element does.
    static json::Decoded<QList<LexiconCatalogItem>> listFromJson(const QJsonArray &array, const QString &path = {});
    static QJsonArray listToJson(const QList<LexiconCatalogItem> &items);
};

} // namespace quill
