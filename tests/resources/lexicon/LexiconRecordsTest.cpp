/*
 * Checks how sync packs and catalogue rows are read from JSON and written back. Each test starts
 * from a JSON text, decodes it, and then compares fields, encodes the result again, or damages one
 * field and expects decoding to fail. Three rules run through the tests: optional members may be
 * absent and are then not written, a missing or wrongly typed member is an error and is not
 * replaced by a default, and one bad element fails the whole list. The tests share only the two
 * constant texts and a small parsing helper, so their order does not matter.
 */
#include "shared/resources/lexicon/LexiconBuiltInPacks.h"
#include "shared/resources/lexicon/LexiconCatalogItem.h"
#include "shared/resources/lexicon/LexiconSyncPack.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <functional>

namespace quill {
namespace {

// Malformed text yields an empty object here, not an error, so a typing slip in a test's JSON
// shows up later as a missing field.
QJsonObject object(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Every key of a pack, with each optional member present.
const char *kFullPack = R"({
  "pack_id": "pack_dev", "slug": "dev", "kind": "glossary",
  "title": {"en": "Dev", "zh": "开发"}, "visibility": "public", "owner_type": "user",
  "actions": ["convert", "polish"], "locale_scope": ["*"], "capabilities": ["prompt_glossary", "local_exact"],
  "default_enabled": false, "priority": 9007199254740993, "version": 4, "content_hash": "abc",
  "future_key": {"ignored": true},
  "payload": {
    "entries": [{"id": "e1", "surface": ["k8s"], "preferred": "Kubernetes", "aliases": ["kube"],
                 "do_not_translate": true, "notes": "cluster", "tags": ["ops"], "extra": 1}],
    "phrases": [{"id": "p1", "trigger": "thanks", "text": "Many thanks", "use_in": ["convert"]}],
    "local_exact": {"chinese": {"nihao": "你好"}, "japanese": {}}
  }
})";

// A locked, priced row with the optional description, sku_id and entry_count all present, so that
// a test can remove keys one by one and know what each removal changes.
const char *kCatalogRow = R"({
  "pack_id": "pack_x", "slug": "x", "kind": "glossary", "title": {"en": "X"},
  "description": {"en": "About X"}, "visibility": "public", "owner_type": "platform", "sku_id": "sku_x",
  "price_credits": 300, "actions": ["convert"], "locale_scope": ["zh"], "capabilities": ["rag_documents"],
  "default_enabled": true, "priority": 5, "version": 2, "content_hash": "h", "entry_count": 12,
  "unlocked": false, "locked_reason": "purchase_required"
})";

TEST(LexiconSyncPackTest, DecodesEveryFieldAndRoundTrips)
{
    const auto pack = LexiconSyncPack::fromJson(object(kFullPack));
    ASSERT_TRUE(pack.has_value()) << pack.error().message().toStdString();
    // The number is 2^53 + 1. Read through a double it would become 9007199254740992, so this
    // fails if the integer is ever converted on the way in.
    EXPECT_EQ(pack->priority, 9007199254740993LL); // beyond a double's exact range
    EXPECT_EQ(pack->title.value(QStringLiteral("zh")), QStringLiteral("开发"));
    const LexiconSyncPack::Entry &entry = pack->payload.entries.at(0);
    EXPECT_EQ(entry.aliases, QStringList{QStringLiteral("kube")});
    // Comparing the optional itself with true also fails when the member is absent, so no separate
    // presence check is needed.
    EXPECT_EQ(entry.doNotTranslate, true);
    EXPECT_EQ(entry.notes, QStringLiteral("cluster"));
    EXPECT_EQ(pack->payload.phrases.at(0).trigger, QStringLiteral("thanks"));
    ASSERT_TRUE(pack->payload.localExact.has_value());
    EXPECT_EQ(pack->payload.localExact->value(QStringLiteral("chinese")).value(QStringLiteral("nihao")),
              QStringLiteral("你好"));
    EXPECT_TRUE(pack->payload.localExact->value(QStringLiteral("japanese")).isEmpty());

    const QJsonObject encoded = pack->toJson();
    // An unknown key does not fail decoding, but it is not kept either: a pack that is read and
    // written again loses it.
    EXPECT_FALSE(encoded.contains(QStringLiteral("future_key")));
    EXPECT_EQ(LexiconSyncPack::fromJson(encoded), pack);
    // Through bytes too, as the stored list travels.
    const QByteArray bytes = json::encode(encoded);
    // Going through text also tests number formatting, since the large priority has to be printed
    // and parsed without rounding.
    EXPECT_EQ(LexiconSyncPack::fromJson(QJsonDocument::fromJson(bytes).object()), pack);

    // The built-in packs are made in code, so this shows that what they contain can be stored and
    // read back unchanged.
    for (const LexiconSyncPack &builtIn : lexicon::builtInPacks())
        EXPECT_EQ(LexiconSyncPack::fromJson(builtIn.toJson()), builtIn) << builtIn.packId.toStdString();
}

TEST(LexiconSyncPackTest, AbsentAndNullOptionalsStayAbsentAndAreNotWritten)
{
    // The required lists and the title are present but empty, which is valid. Among the optional
    // members, do_not_translate and notes are null while aliases, tags, trigger and local_exact
    // are left out, and both forms must decode to no value.
    const auto pack = LexiconSyncPack::fromJson(object(R"({
      "pack_id": "p", "slug": "s", "kind": "k", "title": {}, "visibility": "v", "owner_type": "o",
      "actions": [], "locale_scope": [], "capabilities": [], "default_enabled": true, "priority": 1,
      "version": 1, "content_hash": "h",
      "payload": {"entries": [{"id": "e", "surface": [], "preferred": "P", "do_not_translate": null,
                               "notes": null}],
                  "phrases": [{"id": "a", "text": "t"}, {"id": "b", "text": "u", "use_in": []}]}})"));
    ASSERT_TRUE(pack.has_value()) << pack.error().message().toStdString();
    const LexiconSyncPack::Entry &entry = pack->payload.entries.at(0);
    EXPECT_FALSE(entry.doNotTranslate.has_value());
    EXPECT_FALSE(entry.notes.has_value());
    EXPECT_FALSE(entry.aliases.has_value());
    EXPECT_FALSE(pack->payload.phrases.at(0).useIn.has_value());
    // An empty use_in list is a value of its own, unlike the absent one in the phrase before it.
    // The two must stay apart through encoding as well.
    EXPECT_EQ(pack->payload.phrases.at(1).useIn, QStringList{});
    EXPECT_FALSE(pack->payload.localExact.has_value());

    const QJsonObject payload = pack->toJson().value(QStringLiteral("payload")).toObject();
    EXPECT_FALSE(payload.contains(QStringLiteral("local_exact")));
    const QJsonObject entryJson = payload.value(QStringLiteral("entries")).toArray().at(0).toObject();
    // do_not_translate and notes came in as null, yet they are left out on writing, so null does
    // not survive a round trip.
    for (const char *key : {"do_not_translate", "notes", "aliases", "tags"})
        EXPECT_FALSE(entryJson.contains(QString::fromLatin1(key))) << key;
    const QJsonArray phrases = payload.value(QStringLiteral("phrases")).toArray();
    EXPECT_FALSE(phrases.at(0).toObject().contains(QStringLiteral("use_in")));
    EXPECT_FALSE(phrases.at(0).toObject().contains(QStringLiteral("trigger")));
    // Here the key must be present with an empty array; dropping it would turn an empty list into
    // an absent one at the next load.
    EXPECT_EQ(phrases.at(1).toObject().value(QStringLiteral("use_in")), QJsonArray());

    // An empty exact map stays present and is written back as {}.
    LexiconSyncPack withEmptyTables = *pack;
    withEmptyTables.payload.localExact = LexiconExactTables{};
    const QJsonObject written = withEmptyTables.toJson().value(QStringLiteral("payload")).toObject();
    EXPECT_EQ(written.value(QStringLiteral("local_exact")), QJsonObject());
    EXPECT_EQ(LexiconSyncPack::fromJson(withEmptyTables.toJson()), withEmptyTables);
}

TEST(LexiconSyncPackTest, OneBadFieldFailsThePackAndItsList)
{
    using Edit = std::function<void(QJsonObject &)>;
    // Wraps an edit of the payload as an edit of the whole pack. The object taken from the pack is
    // a copy, so it has to be inserted again or the change would be lost. The edit is captured by
    // value because the returned lambda runs long after this call has ended.
    const auto editPayload = [](const std::function<void(QJsonObject &)> &edit) {
        return [edit](QJsonObject &pack) {
            QJsonObject payload = pack.value(QStringLiteral("payload")).toObject();
            edit(payload);
            pack.insert(QStringLiteral("payload"), payload);
        };
    };
    // Goes one level deeper, to the first entry, and puts back each copied level in turn: the
    // entry into the array, the array into the payload, and then editPayload stores the payload.
    const auto editEntry = [&](const std::function<void(QJsonObject &)> &edit) {
        return editPayload([edit](QJsonObject &payload) {
            QJsonArray entries = payload.value(QStringLiteral("entries")).toArray();
            QJsonObject entry = entries.at(0).toObject();
            edit(entry);
            entries.replace(0, entry);
            payload.insert(QStringLiteral("entries"), entries);
        });
    };
    // Each case breaks one rule in an otherwise valid pack. Values are not converted to fit: the
    // text "3" is no priority, the number 1 is no boolean, 1.5 is no version, and 1e19 lies above
    // the 64-bit signed maximum of about 9.22e18.
    const struct {
        const char *name;
        Edit edit;
    } cases[] = {
        {"content_hash missing", [](QJsonObject &p) { p.remove(QStringLiteral("content_hash")); }},
        {"pack_id null", [](QJsonObject &p) { p.insert(QStringLiteral("pack_id"), QJsonValue::Null); }},
        {"priority as text", [](QJsonObject &p) { p.insert(QStringLiteral("priority"), QStringLiteral("3")); }},
        {"version with a fraction", [](QJsonObject &p) { p.insert(QStringLiteral("version"), 1.5); }},
        {"version beyond 64 bits", [](QJsonObject &p) { p.insert(QStringLiteral("version"), 1e19); }},
        {"default_enabled as number", [](QJsonObject &p) { p.insert(QStringLiteral("default_enabled"), 1); }},
        {"actions as object", [](QJsonObject &p) { p.insert(QStringLiteral("actions"), QJsonObject()); }},
        {"title value not text", [](QJsonObject &p) { p.insert(QStringLiteral("title"), QJsonObject{{"en", 1}}); }},
        {"payload without phrases", editPayload([](QJsonObject &p) { p.remove(QStringLiteral("phrases")); })},
        {"payload without entries", editPayload([](QJsonObject &p) { p.remove(QStringLiteral("entries")); })},
        {"exact table not an object",
         editPayload([](QJsonObject &p) { p.insert(QStringLiteral("local_exact"), QJsonObject{{"chinese", "x"}}); })},
        {"exact output not text",
         editPayload([](QJsonObject &p) {
             // The table itself is a valid object here; only the innermost value is a number, so
             // the check has to reach down to each output.
             p.insert(QStringLiteral("local_exact"), QJsonObject{{"chinese", QJsonObject{{"nihao", 1}}}});
         })},
        {"entry without preferred", editEntry([](QJsonObject &e) { e.remove(QStringLiteral("preferred")); })},
        {"entry surface not a list", editEntry([](QJsonObject &e) { e.insert(QStringLiteral("surface"), "k8s"); })},
        {"entry do_not_translate as text",
         editEntry([](QJsonObject &e) { e.insert(QStringLiteral("do_not_translate"), "yes"); })},
    };
    const QJsonObject good = object(kFullPack);
    // Makes sure the unedited pack decodes, so that a failure in the loop can only come from the
    // edit.
    ASSERT_TRUE(LexiconSyncPack::fromJson(good).has_value());
    for (const auto &c : cases) {
        // The edit works on a copy, which leaves good intact for the list below and for the next
        // case.
        QJsonObject bad = good;
        c.edit(bad);
        EXPECT_FALSE(LexiconSyncPack::fromJson(bad).has_value()) << c.name;
        // The bad pack sits between two good ones. The list must fail as a whole, without skipping
        // it, and the error path has to start with its zero-based index, 1.
        const auto list = LexiconSyncPack::listFromJson(QJsonArray{good, bad, good});
        ASSERT_FALSE(list.has_value()) << c.name;
        EXPECT_TRUE(list.error().path.startsWith(QStringLiteral("[1]"))) << c.name;
    }
    // The error names where, never the stored value.
    QJsonObject secret = good;
    // The text is distinctive, so finding it in the message could only mean that the stored value
    // was copied there.
    secret.insert(QStringLiteral("priority"), QStringLiteral("top-secret-value"));
    const auto failed = LexiconSyncPack::fromJson(secret);
    ASSERT_FALSE(failed.has_value());
    EXPECT_TRUE(failed.error().message().contains(QStringLiteral("priority")));
    EXPECT_FALSE(failed.error().message().contains(QStringLiteral("top-secret-value")));
}

TEST(LexiconCatalogItemTest, DecodesOptionalsAndRequiresLockFields)
{
    const auto row = LexiconCatalogItem::fromJson(object(kCatalogRow));
    ASSERT_TRUE(row.has_value()) << row.error().message().toStdString();
    EXPECT_EQ(row->skuId, QStringLiteral("sku_x"));
    EXPECT_EQ(row->priceCredits, 300);
    EXPECT_EQ(row->entryCount, 12);
    EXPECT_FALSE(row->unlocked);
    EXPECT_EQ(row->lockedReason, QStringLiteral("purchase_required"));
    // Encoding and decoding again must give an equal row, which also covers the fields not
    // compared one by one above.
    EXPECT_EQ(LexiconCatalogItem::fromJson(row->toJson()), row);

    QJsonObject sparse = object(kCatalogRow);
    for (const char *key : {"description", "sku_id", "entry_count"})
        sparse.remove(QString::fromLatin1(key));
    const auto sparseRow = LexiconCatalogItem::fromJson(sparse);
    ASSERT_TRUE(sparseRow.has_value());
    // Each operand tests presence, not content, so a stored entry count of 0 would still count as
    // present and fail here.
    EXPECT_FALSE(sparseRow->description || sparseRow->skuId || sparseRow->entryCount);
    const QJsonObject written = sparseRow->toJson();
    for (const char *key : {"description", "sku_id", "entry_count"})
        EXPECT_FALSE(written.contains(QString::fromLatin1(key))) << key;

    // These members have no default. A row without its lock state or price is rejected, so it can
    // never appear as unlocked or free by omission, and one such row also rejects the list around
    // it.
    for (const char *key : {"locked_reason", "unlocked", "price_credits", "title"}) {
        QJsonObject missing = object(kCatalogRow);
        missing.remove(QString::fromLatin1(key));
        EXPECT_FALSE(LexiconCatalogItem::fromJson(missing).has_value()) << key;
        EXPECT_FALSE(LexiconCatalogItem::listFromJson(QJsonArray{object(kCatalogRow), missing}).has_value()) << key;
    }
}

} // namespace
} // namespace quill
