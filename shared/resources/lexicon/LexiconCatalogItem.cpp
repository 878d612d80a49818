/*
 * Converts catalogue rows between LexiconCatalogItem and JSON, singly and as lists. The list
 * functions apply the single-row ones to each element, so the format of a row is defined in one
 * place. fromJson() and toJson() must use the same keys and agree on which fields may be absent.
 */
#include "shared/resources/lexicon/LexiconCatalogItem.h"

namespace quill {

json::Decoded<LexiconCatalogItem> LexiconCatalogItem::fromJson(const QJsonObject &object, const QString &path)
{
    json::ObjectReader r(object, path);
    LexiconCatalogItem c;
    c.packId = r.string(QStringLiteral("pack_id"));
    c.slug = r.string(QStringLiteral("slug"));
    c.kind = r.string(QStringLiteral("kind"));
    c.title = r.stringMap(QStringLiteral("title"), json::EntryKeys::hidden);
    // The description, sku_id and entry_count are read with the opt variants because their fields
    // are std::optional; the remaining fields have no way to record that a value was absent.
    c.description = r.optStringMap(QStringLiteral("description"), json::EntryKeys::hidden);
    c.visibility = r.string(QStringLiteral("visibility"));
    c.ownerType = r.string(QStringLiteral("owner_type"));
    c.skuId = r.optString(QStringLiteral("sku_id"));
    c.priceCredits = r.integer(QStringLiteral("price_credits"));
    c.actions = r.stringList(QStringLiteral("actions"));
    c.localeScope = r.stringList(QStringLiteral("locale_scope"));
    c.capabilities = r.stringList(QStringLiteral("capabilities"));
    c.defaultEnabled = r.boolean(QStringLiteral("default_enabled"));
    c.priority = r.integer(QStringLiteral("priority"));
    c.version = r.integer(QStringLiteral("version"));
    c.contentHash = r.string(QStringLiteral("content_hash"));
    c.entryCount = r.optInteger(QStringLiteral("entry_count"));
    c.unlocked = r.boolean(QStringLiteral("unlocked"));
    c.lockedReason = r.string(QStringLiteral("locked_reason"));
    // The row is handed over only through finish(), which gives the result for all the reads above
    // together.
    return r.finish(std::move(c));
}

// When adding a field, add it here and in fromJson() under the same key, or it is lost when a row
// is written and read back.
QJsonObject LexiconCatalogItem::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("pack_id"), packId);
    o.insert(QStringLiteral("slug"), slug);
    o.insert(QStringLiteral("kind"), kind);
    o.insert(QStringLiteral("title"), json::encodeStringMap(title));
    // Tests for presence, not content: an unset description leaves the key out, while a present
    // but empty map is still written as an empty object.
    if (description)
        o.insert(QStringLiteral("description"), json::encodeStringMap(*description));
    o.insert(QStringLiteral("visibility"), visibility);
    o.insert(QStringLiteral("owner_type"), ownerType);
    json::insertOptional(o, QStringLiteral("sku_id"), skuId);
    o.insert(QStringLiteral("price_credits"), priceCredits);
    o.insert(QStringLiteral("actions"), QJsonArray::fromStringList(actions));
    o.insert(QStringLiteral("locale_scope"), QJsonArray::fromStringList(localeScope));
    o.insert(QStringLiteral("capabilities"), QJsonArray::fromStringList(capabilities));
    o.insert(QStringLiteral("default_enabled"), defaultEnabled);
    o.insert(QStringLiteral("priority"), priority);
    o.insert(QStringLiteral("version"), version);
    o.insert(QStringLiteral("content_hash"), contentHash);
    json::insertOptional(o, QStringLiteral("entry_count"), entryCount);
    o.insert(QStringLiteral("unlocked"), unlocked);
    o.insert(QStringLiteral("locked_reason"), lockedReason);
    return o;
}

// fromJson() is passed as a function pointer, which does not carry its default path argument, so
// the decoder has to supply a path for each element.
json::Decoded<QList<LexiconCatalogItem>> LexiconCatalogItem::listFromJson(const QJsonArray &array, const QString &path)
{
    return json::decodeList<LexiconCatalogItem>(array, &LexiconCatalogItem::fromJson, path);
}

// Keeps the order of the items; an empty list gives an empty array.
QJsonArray LexiconCatalogItem::listToJson(const QList<LexiconCatalogItem> &items)
{
    QJsonArray array;
    for (const LexiconCatalogItem &item : items)
        array.append(item.toJson());
    return array;
}

} // namespace quill
