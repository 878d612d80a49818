#pragma once

#include "platform/json/Json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace quill {

// Map of text to text, e.g. a title by locale code.
using LexiconTextMap = QMap<QString, QString>;
// Exact local replacements: language id -> (whole typed input -> output).
using LexiconExactTables = QMap<QString, QMap<QString, QString>>;

// A downloaded language pack: glossary terms, phrase-bank lines and exact
// local replacements. The same record travels in control-plane answers, in
// the stored pack list and in the built-in packs.
struct LexiconSyncPack {
    // One glossary term.
    struct Entry {
        QString id;
        QStringList surface;
        QString preferred;
        std::optional<QStringList> aliases;
        std::optional<bool> doNotTranslate;
        std::optional<QString> notes;
        std::optional<QStringList> tags;

        static json::Decoded<Entry> fromJson(const QJsonObject &object, const QString &path = {});
        QJsonObject toJson() const;
        bool operator==(const Entry &) const = default;
    };

    // One phrase-bank line.
    struct Phrase {
        QString id;
        std::optional<QString> trigger;
        QString text;
        std::optional<QStringList> useIn;

        static json::Decoded<Phrase> fromJson(const QJsonObject &object, const QString &path = {});
        QJsonObject toJson() const;
        bool operator==(const Phrase &) const = default;
    };

    struct Payload {
        QList<Entry> entries;
        QList<Phrase> phrases;
        std::optional<LexiconExactTables> localExact;

        static json::Decoded<Payload> fromJson(const QJsonObject &object, const QString &path = {});
        QJsonObject toJson() const;
        bool operator==(const Payload &) const = default;
    };

    QString packId;
    QString slug;
    QString kind;
    LexiconTextMap title;
    QString visibility;
    QString ownerType;
    QStringList actions;
    QStringList localeScope;
    QStringList capabilities;
    bool defaultEnabled = false;
    qint64 priority = 0;
    qint64 version = 0;
    QString contentHash;
    Payload payload;

    static json::Decoded<LexiconSyncPack> fromJson(const QJsonObject &object, const QString &path = {});
    QJsonObject toJson() const;
    bool operator==(const LexiconSyncPack &) const = default;

    // A whole list decodes only when every element does.
    static json::Decoded<QList<LexiconSyncPack>> listFromJson(const QJsonArray &array, const QString &path = {});
    static QJsonArray listToJson(const QList<LexiconSyncPack> &packs);
};

} // namespace quill
