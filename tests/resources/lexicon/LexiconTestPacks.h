/*
 * Builds lexicon packs and entries in memory for tests and carries them to and from the forms the
 * tests compare. Packs made here, with entries filled in by the caller, can be encoded to JSON
 * bytes as a list, and a resulting list can be reduced to its ids in list order. The printing
 * function sits outside the namespace because gtest finds it by argument-dependent lookup on
 * QString, a global type.
 */
#pragma once

#include "platform/json/Json.h"
#include "platform/prefs/PreferenceSuite.h"
#include "shared/resources/lexicon/LexiconBuiltInPacks.h"
#include "shared/resources/lexicon/LexiconSyncPack.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <ostream>

// Readable failure output for texts.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace quill::test {

// A server pack with the given identity and use, and an empty payload.
inline LexiconSyncPack makePack(const QString &packId, qint64 priority, QStringList capabilities = {},
                                QStringList actions = {QStringLiteral("convert")})
{
    LexiconSyncPack pack;
    pack.packId = packId;
    pack.slug = packId;
    pack.kind = QStringLiteral("glossary");
    pack.title = {{QStringLiteral("en"), packId}};
    pack.visibility = QStringLiteral("public");
    pack.ownerType = QStringLiteral("platform");
    pack.actions = std::move(actions);
    pack.localeScope = {QStringLiteral("*")};
    pack.capabilities = std::move(capabilities);
    pack.defaultEnabled = true;
    pack.priority = priority;
    pack.version = 1;
    // The hash follows from the id alone, so two packs with one id and different entries carry the
    // same hash unless the test sets it.
    pack.contentHash = QStringLiteral("sha-") + packId;
    return pack;
}

inline LexiconSyncPack::Entry makeEntry(const QString &id, const QString &preferred, QStringList surface = {})
{
    LexiconSyncPack::Entry entry;
    entry.id = id;
    entry.preferred = preferred;
    entry.surface = std::move(surface);
    return entry;
}

inline QByteArray encodePacks(const QList<LexiconSyncPack> &packs)
{
    return json::encode(LexiconSyncPack::listToJson(packs));
}

inline QList<QString> packIds(const QList<LexiconSyncPack> &packs)
{
    QList<QString> ids;
    for (const LexiconSyncPack &pack : packs)
        ids.append(pack.packId);
    return ids;
}

inline LexiconSyncPack builtInPack(const QString &packId)
{
    for (const LexiconSyncPack &pack : lexicon::builtInPacks()) {
        if (pack.packId == packId)
            return pack;
    }
    // An unknown id gives a default-made pack and no failure here.
    return {};
}

} // namespace quill::test
