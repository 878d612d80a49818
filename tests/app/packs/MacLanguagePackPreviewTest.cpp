/*
 * Checks the functions that turn a language pack into the rows of the word-list preview: building
 * the rows, ordering typed text and filtering by a search. The helpers build small packs in
 * memory, so no store, widget or event loop is involved. rows() picks one pack out of a list by
 * its id, and its result is what filteredRows() then narrows.
 */
#include "app/packs/model/MacLanguagePackPreview.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

using MacLanguagePackPreview::Row;

// Without aliases the field stays unset, which is not the same as an empty list; the cases below
// use both.
LexiconSyncPack::Entry entry(const QString &id, const QStringList &surface, const QString &preferred,
                             std::optional<QStringList> aliases = std::nullopt)
{
    LexiconSyncPack::Entry entry;
    entry.id = id;
    entry.surface = surface;
    entry.preferred = preferred;
    entry.aliases = std::move(aliases);
    return entry;
}

// A phrase without a trigger is allowed; its row shows the word "Phrase" as its input.
LexiconSyncPack::Phrase phrase(const QString &id, std::optional<QString> trigger, const QString &text)
{
    LexiconSyncPack::Phrase phrase;
    phrase.id = id;
    phrase.trigger = std::move(trigger);
    phrase.text = text;
    return phrase;
}

// Sets only the id and the payload; every other field keeps its default.
LexiconSyncPack pack(const QString &packId, LexiconSyncPack::Payload payload)
{
    LexiconSyncPack pack;
    pack.packId = packId;
    pack.payload = std::move(payload);
    return pack;
}

// A pack of each kind of row, stored with phrases and entries before the
// exact replacements, so the order of the rows is the function's.
LexiconSyncPack mixedPack()
{
    LexiconSyncPack::Payload payload;
    payload.phrases = {phrase(u"p1"_qs, u"sig"_qs, u"Best regards"_qs), phrase(u"p2"_qs, std::nullopt, u"Thanks!"_qs)};
    // Both entries carry the same id, so their rows can be told apart only by the position in the
    // row id.
    payload.entries = {entry(u"dup"_qs, {u"beijing"_qs, u"Peking"_qs}, u"Beijing"_qs),
                       entry(u"dup"_qs, {u"shanghai"_qs}, u"上海"_qs)};
    // Two keys differ only in case and one language has no pairs, which must yield no row at all.
    payload.localExact = LexiconExactTables{
        {u"chinese"_qs, {{u"nh"_qs, u"你好"_qs}, {u"Nh"_qs, u"您好"_qs}, {u"xx"_qs, u"谢谢"_qs}}},
        {u"japanese"_qs, {{u"ni"_qs, u"に"_qs}}},
        {u"empty"_qs, {}},
    };
    return pack(u"mixed"_qs, payload);
}

TEST(MacLanguagePackPreviewTest, ExactReplacementsThenEntriesThenPhrasesWithPositionalIds)
{
    // The wanted pack stands second, so taking the first one would fail.
    const QList<LexiconSyncPack> packs = {pack(u"other"_qs, {}), mixedPack()};
    // "Nh" precedes "nh" because capitals have the lower code points. Entries and phrases are each
    // numbered from 0. The first entry shows "Peking", since "beijing" differs from "Beijing" only
    // in case.
    const QList<Row> expected = {
        {u"local-chinese-Nh"_qs, u"Nh"_qs, u"您好"_qs},
        {u"local-chinese-nh"_qs, u"nh"_qs, u"你好"_qs},
        {u"local-chinese-xx"_qs, u"xx"_qs, u"谢谢"_qs},
        {u"local-japanese-ni"_qs, u"ni"_qs, u"に"_qs},
        {u"entry-0-dup"_qs, u"Peking"_qs, u"Beijing"_qs},
        {u"entry-1-dup"_qs, u"shanghai"_qs, u"上海"_qs},
        {u"phrase-0-p1"_qs, u"/sig"_qs, u"Best regards"_qs},
        {u"phrase-1-p2"_qs, u"Phrase"_qs, u"Thanks!"_qs},
    };
    EXPECT_EQ(MacLanguagePackPreview::rows(packs, u"mixed"_qs), expected);
    EXPECT_TRUE(MacLanguagePackPreview::rows(packs, u"missing"_qs).isEmpty());
    EXPECT_TRUE(MacLanguagePackPreview::rows(packs, u"Mixed"_qs).isEmpty()) << "identifiers compare exactly";
    // A pack that is found but empty gives the same result as one that is missing.
    EXPECT_TRUE(MacLanguagePackPreview::rows(packs, u"other"_qs).isEmpty());
}

TEST(MacLanguagePackPreviewTest, AnEntryShowsItsFirstFormThatDiffersFromThePreferredTermBeyondCase)
{
    struct Case {
        const char *name;
        QStringList surface;
        std::optional<QStringList> aliases;
        QString input;
    };
    // Surface forms are tried before aliases, and the first one that differs by more than case
    // wins. In the third case "beijing" and "BEIJING" both equal the term apart from case, so
    // "Peiping" is shown. If nothing differs, the term itself stands in as the input.
    const QList<Case> cases = {
        {"another surface form", {u"beijing"_qs, u"Peking"_qs}, std::nullopt, u"Peking"_qs},
        {"only the term in capitals", {u"BEIJING"_qs}, std::nullopt, u"Beijing"_qs},
        {"an alias after same-case forms", {u"beijing"_qs}, QStringList{u"BEIJING"_qs, u"Peiping"_qs}, u"Peiping"_qs},
        {"surface before aliases", {u"Pekin"_qs}, QStringList{u"Peiping"_qs}, u"Pekin"_qs},
        {"no forms at all", {}, QStringList{}, u"Beijing"_qs},
    };
    for (const Case &c : cases) {
        LexiconSyncPack::Payload payload;
        payload.entries = {entry(u"e"_qs, c.surface, u"Beijing"_qs, c.aliases)};
        const QList<Row> rows = MacLanguagePackPreview::rows({pack(u"p"_qs, payload)}, u"p"_qs);
        ASSERT_EQ(rows.size(), 1) << c.name;
        EXPECT_EQ(rows.value(0).input, c.input) << c.name;
        EXPECT_EQ(rows.value(0).output, u"Beijing"_qs) << c.name;
    }
}

TEST(MacLanguagePackPreviewTest, TypedTextSortsByCodePointBeyondTheBasicPlane)
{
    // U+FF41 (fullwidth a) comes before U+1F600 by code point, after it by UTF-16 unit.
    const QString fullwidth = QString(QChar(0xFF41));
    // Stored as the surrogate pair D83D DE00. Its first unit is below FF41, so a plain comparison
    // of QString units would put the emoji first.
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    EXPECT_TRUE(MacLanguagePackPreview::codePointLess(fullwidth, emoji));
    EXPECT_FALSE(MacLanguagePackPreview::codePointLess(emoji, fullwidth));
    EXPECT_TRUE(MacLanguagePackPreview::codePointLess(u"Z"_qs, u"a"_qs));
    EXPECT_TRUE(MacLanguagePackPreview::codePointLess(u"a"_qs, u"ab"_qs));
    // Equal texts are not less than each other, as sorting requires of its comparison.
    EXPECT_FALSE(MacLanguagePackPreview::codePointLess(u"a"_qs, u"a"_qs));

    LexiconSyncPack::Payload payload;
    // The emoji is listed first here, so the expected order has to come from rows().
    payload.localExact = LexiconExactTables{{u"x"_qs, {{emoji, u"1"_qs}, {fullwidth, u"2"_qs}}}};
    const QList<Row> rows = MacLanguagePackPreview::rows({pack(u"p"_qs, payload)}, u"p"_qs);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.value(0).input, fullwidth);
    EXPECT_EQ(rows.value(1).input, emoji);
}

TEST(MacLanguagePackPreviewTest, SearchTrimsAndIgnoresCaseInInputAndOutputButNeverTheId)
{
    const QList<Row> rows = MacLanguagePackPreview::rows({mixedPack()}, u"mixed"_qs);
    // A fixed locale, so the case rules do not depend on the machine running the test.
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    // Returns only the inputs of the matching rows, in row order, which is enough to recognise
    // each row of the mixed pack.
    const auto inputsFor = [&](const QString &search) {
        QStringList inputs;
        for (const Row &row : MacLanguagePackPreview::filteredRows(rows, search, locale))
            inputs.append(row.input);
        return inputs;
    };
    EXPECT_EQ(inputsFor(u" NI "_qs), QStringList{u"ni"_qs});
    EXPECT_EQ(inputsFor(u"jING"_qs), QStringList{u"Peking"_qs}) << "the output \"Beijing\" matches";
    EXPECT_EQ(inputsFor(u"NH"_qs), (QStringList{u"Nh"_qs, u"nh"_qs}));
    EXPECT_EQ(inputsFor(u"谢"_qs), QStringList{u"xx"_qs});
    // The line break is trimmed off, and the match lies in the phrase's output, "Best regards".
    EXPECT_EQ(inputsFor(u"regards\n"_qs), QStringList{u"/sig"_qs});
    // A search of nothing but white space counts as no search and keeps all eight rows.
    EXPECT_EQ(inputsFor(u" \t\n"_qs).size(), rows.size());
    EXPECT_EQ(inputsFor(QString()).size(), rows.size());
    EXPECT_TRUE(inputsFor(u"local"_qs).isEmpty()) << "row ids are not searched";
    // "dup" occurs only in the ids of the two entries.
    EXPECT_TRUE(inputsFor(u"dup"_qs).isEmpty());
}

} // namespace
} // namespace quill
