#include "shared/resources/lexicon/LexiconSyncPack.h"

namespace quill {

namespace {

const QString kWrongType = QStringLiteral("wrong type");

// Only the map's own key is named on failure: inner keys of the exact tables
// are typed input.
std::optional<LexiconExactTables> readExactTables(json::ObjectReader &reader, const QString &key)
{
    const std::optional<QJsonObject> object = reader.optObject(key);
    if (!reader.ok() || !object)
        return std::nullopt;
    LexiconExactTables tables;
    for (auto it = object->constBegin(); it != object->constEnd(); ++it) {
        if (!it.value().isObject()) {
            reader.fail(key, kWrongType);
            return std::nullopt;
        }
        json::Decoded<LexiconTextMap> table =
            json::decodeStringMap(it.value().toObject(), reader.pathOf(key), json::EntryKeys::hidden);
        if (!table) {
            reader.fail(key, table.error().reason);
            return std::nullopt;
        }
        tables.insert(it.key(), *table);
    }
    return tables;
}

QJsonArray stringsToJson(const QStringList &list)
{
    return QJsonArray::fromStringList(list);
}

void insertOptionalList(QJsonObject &object, const QString &key, const std::optional<QStringList> &list)
{
    if (list)
        object.insert(key, stringsToJson(*list));
}

} // namespace

// ---- Entry ----

json::Decoded<LexiconSyncPack::Entry> LexiconSyncPack::Entry::fromJson(const QJsonObject &object, const QString &path)
{
    json::ObjectReader r(object, path);
    Entry e;
    e.id = r.string(QStringLiteral("id"));
    e.surface = r.stringList(QStringLiteral("surface"));
    e.preferred = r.string(QStringLiteral("preferred"));
    e.aliases = r.optStringList(QStringLiteral("aliases"));
    e.doNotTranslate = r.optBoolean(QStringLiteral("do_not_translate"));
    e.notes = r.optString(QStringLiteral("notes"));
    e.tags = r.optStringList(QStringLiteral("tags"));
    return r.finish(std::move(e));
}

QJsonObject LexiconSyncPack::Entry::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("surface"), stringsToJson(surface));
    o.insert(QStringLiteral("preferred"), preferred);
    insertOptionalList(o, QStringLiteral("aliases"), aliases);
    json::insertOptional(o, QStringLiteral("do_not_translate"), doNotTranslate);
    json::insertOptional(o, QStringLiteral("notes"), notes);
    insertOptionalList(o, QStringLiteral("tags"), tags);
    return o;
}

// ---- Phrase ----

json::Decoded<LexiconSyncPack::Phrase> LexiconSyncPack::Phrase::fromJson(const QJsonObject &object, const QString &path)
{
    json::ObjectReader r(object, path);
    Phrase p;
    p.id = r.string(QStringLiteral("id"));
    p.trigger = r.optString(QStringLiteral("trigger"));
    p.text = r.string(QStringLiteral("text"));
    p.useIn = r.optStringList(QStringLiteral("use_in"));
    return r.finish(std::move(p));
}

QJsonObject LexiconSyncPack::Phrase::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    json::insertOptional(o, QStringLiteral("trigger"), trigger);
    o.insert(QStringLiteral("text"), text);
    insertOptionalList(o, QStringLiteral("use_in"), useIn);
    return o;
}

// ---- Payload ----

json::Decoded<LexiconSyncPack::Payload> LexiconSyncPack::Payload::fromJson(const QJsonObject &object,
                                                                           const QString &path)
{
    json::ObjectReader r(object, path);
    Payload p;
    p.entries = r.recordList<Entry>(QStringLiteral("entries"), &Entry::fromJson);
    p.phrases = r.recordList<Phrase>(QStringLiteral("phrases"), &Phrase::fromJson);
    p.localExact = readExactTables(r, QStringLiteral("local_exact"));
    return r.finish(std::move(p));
}

QJsonObject LexiconSyncPack::Payload::toJson() const
{
    QJsonObject o;
    QJsonArray entryArray;
    for (const Entry &e : entries)
        entryArray.append(e.toJson());
    o.insert(QStringLiteral("entries"), entryArray);
    QJsonArray phraseArray;
    for (const Phrase &p : phrases)
        phraseArray.append(p.toJson());
    o.insert(QStringLiteral("phrases"), phraseArray);
    if (localExact) {
        QJsonObject tables;
        for (auto it = localExact->constBegin(); it != localExact->constEnd(); ++it)
            tables.insert(it.key(), json::encodeStringMap(it.value()));
        o.insert(QStringLiteral("local_exact"), tables);
    }
    return o;
}

// ---- LexiconSyncPack ----

json::Decoded<LexiconSyncPack> LexiconSyncPack::fromJson(const QJsonObject &object, const QString &path)
{
    json::ObjectReader r(object, path);
    LexiconSyncPack p;
    p.packId = r.string(QStringLiteral("pack_id"));
    p.slug = r.string(QStringLiteral("slug"));
    p.kind = r.string(QStringLiteral("kind"));
    p.title = r.stringMap(QStringLiteral("title"), json::EntryKeys::hidden);
    p.visibility = r.string(QStringLiteral("visibility"));
    p.ownerType = r.string(QStringLiteral("owner_type"));
    p.actions = r.stringList(QStringLiteral("actions"));
    p.localeScope = r.stringList(QStringLiteral("locale_scope"));
    p.capabilities = r.stringList(QStringLiteral("capabilities"));
    p.defaultEnabled = r.boolean(QStringLiteral("default_enabled"));
    p.priority = r.integer(QStringLiteral("priority"));
    p.version = r.integer(QStringLiteral("version"));
    p.contentHash = r.string(QStringLiteral("content_hash"));
    p.payload = r.record<Payload>(QStringLiteral("payload"), &Payload::fromJson);
    return r.finish(std::move(p));
}

QJsonObject LexiconSyncPack::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("pack_id"), packId);
    o.insert(QStringLiteral("slug"), slug);
    o.insert(QStringLiteral("kind"), kind);
    o.insert(QStringLiteral("title"), json::encodeStringMap(title));
    o.insert(QStringLiteral("visibility"), visibility);
    o.insert(QStringLiteral("owner_type"), ownerType);
    o.insert(QStringLiteral("actions"), stringsToJson(actions));
    o.insert(QStringLiteral("locale_scope"), stringsToJson(localeScope));
    o.insert(QStringLiteral("capabilities"), stringsToJson(capabilities));
    o.insert(QStringLiteral("default_enabled"), defaultEnabled);
    o.insert(QStringLiteral("priority"), priority);
    o.insert(QStringLiteral("version"), version);
    o.insert(QStringLiteral("content_hash"), contentHash);
    o.insert(QStringLiteral("payload"), payload.toJson());
    return o;
}

json::Decoded<QList<LexiconSyncPack>> LexiconSyncPack::listFromJson(const QJsonArray &array, const QString &path)
{
    return json::decodeList<LexiconSyncPack>(array, &LexiconSyncPack::fromJson, path);
}

QJsonArray LexiconSyncPack::listToJson(const QList<LexiconSyncPack> &packs)
{
    QJsonArray array;
    for (const LexiconSyncPack &pack : packs)
        array.append(pack.toJson());
    return array;
}

} // namespace quill
