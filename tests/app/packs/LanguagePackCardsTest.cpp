/*
 * Checks the model functions behind the language pack cards: the action a card offers, its texts,
 * its kind and icon, and the grid the cards are laid out in. Most tests walk a table of cases, and
 * several stream the inputs or a case name so that a failing row can be told from the others. The
 * small helpers supply a copy in a fixed language and a catalogue item with just the fields a test
 * needs.
 */
#include "app/packs/model/LanguagePackCards.h"
#include "app/packs/model/PackGridColumns.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

MacCopy english()
{
    return MacCopy(MacInterfaceLanguage::english, {});
}
MacCopy chinese()
{
    return MacCopy(MacInterfaceLanguage::simplifiedChinese, {});
}

// Only the id, price, unlocked flag and capabilities are set; other fields keep their defaults.
LexiconCatalogItem item(qint64 price, bool unlocked, QStringList capabilities = {})
{
    LexiconCatalogItem item;
    item.packId = u"pack_legal"_qs;
    item.priceCredits = price;
    item.unlocked = unlocked;
    item.capabilities = std::move(capabilities);
    return item;
}

// A synced pack shows its status row whatever else holds. Otherwise unlocked comes before signed
// in: download, then buy, then sign-in required. Busy disables download and buying but not the
// status row, and sign-in required is disabled in any case. All eight combinations without sync
// are listed.
TEST(LanguagePackCardsTest, CardStateFollowsSyncedUnlockedSignedInAndBusy)
{
    using A = PackCardAction;
    struct Case {
        bool synced, unlocked, signedIn, busy;
        PackCardState state;
    };
    const QList<Case> cases = {
        {true, false, false, false, {A::statusRow, true}},
        {true, true, true, true, {A::statusRow, true}},
        {true, false, false, true, {A::statusRow, true}},
        {false, true, false, false, {A::download, true}},
        {false, true, true, false, {A::download, true}},
        {false, false, true, false, {A::buyAndDownload, true}},
        {false, false, false, false, {A::signInRequired, false}},
        {false, false, false, true, {A::signInRequired, false}},
        {false, true, true, true, {A::download, false}},
        {false, true, false, true, {A::download, false}},
        {false, false, true, true, {A::buyAndDownload, false}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(packCardState(c.synced, c.unlocked, c.signedIn, c.busy), c.state)
            << c.synced << c.unlocked << c.signedIn << c.busy;
}

TEST(LanguagePackCardsTest, CatalogueTextsPreferTheInterfaceLanguageThenTheOther)
{
    const LexiconTextMap both = {{u"zh"_qs, u"法律"_qs}, {u"en"_qs, u"Legal"_qs}, {u"ja"_qs, u"法務"_qs}};
    const LexiconTextMap onlyEnglish = {{u"en"_qs, u"Legal"_qs}};
    // Neither key is exactly "zh" or "en", so the result is empty: "zh-Hans" does not stand in for
    // "zh".
    const LexiconTextMap neither = {{u"ja"_qs, u"法務"_qs}, {u"zh-Hans"_qs, u"法律"_qs}};
    // Follows a list of preferred languages, whose first entry decides: zh-Hant-TW picks "zh"
    // although en-US comes next. An empty list gives English.
    const auto system = [](QStringList preferred) {
        return MacCopy(MacInterfaceLanguage::system, [preferred] { return preferred; });
    };
    struct Case {
        const char *name;
        MacCopy copy;
        LexiconTextMap table;
        QString text;
    };
    const QList<Case> cases = {
        {"english", english(), both, u"Legal"_qs},
        {"chinese", chinese(), both, u"法律"_qs},
        {"chinese, only en", chinese(), onlyEnglish, u"Legal"_qs},
        {"english, only zh", english(), {{u"zh"_qs, u"法律"_qs}}, u"法律"_qs},
        {"neither key", chinese(), neither, QString()},
        {"system zh-Hant", system({u"zh-Hant-TW"_qs, u"en-US"_qs}), both, u"法律"_qs},
        {"system en first", system({u"en-GB"_qs, u"zh-CN"_qs}), both, u"Legal"_qs},
        {"system without languages", system({}), both, u"Legal"_qs},
    };
    for (const Case &c : cases)
        EXPECT_EQ(localizedPackText(c.table, c.copy), c.text) << c.name;
}

// Counts have no singular form, so 1 gives "1 credits" and "1 items". A price of 0 reads "Free" as
// a price but "0 credits" in the button title. An unlocked pack offers its download even when
// signed out, and a count of 0 gives no text at all.
TEST(LanguagePackCardsTest, CardTextsInBothLanguages)
{
    EXPECT_EQ(packPriceText(item(0, false), english()), u"Free"_qs);
    EXPECT_EQ(packPriceText(item(0, false), chinese()), u"免费"_qs);
    EXPECT_EQ(packPriceText(item(1, false), english()), u"1 credits"_qs);
    EXPECT_EQ(packPriceText(item(1200, false), chinese()), u"1200 积分"_qs);

    EXPECT_EQ(packActionTitle(item(0, false), true, english()), u"Buy and download · 0 credits"_qs);
    EXPECT_EQ(packActionTitle(item(80, false), true, chinese()), u"购买并下载 · 80 积分"_qs);
    EXPECT_EQ(packActionTitle(item(80, false), false, english()), u"Sign in required"_qs);
    EXPECT_EQ(packActionTitle(item(80, true), false, english()), u"Download"_qs);
    EXPECT_EQ(packActionTitle(item(80, true), true, chinese()), u"下载"_qs);

    EXPECT_EQ(packCountText(0, english()), std::nullopt);
    EXPECT_EQ(packCountText(1, english()), u"1 items"_qs);
    EXPECT_EQ(packCountText(12, chinese()), u"12 项"_qs);
}

// "local_exact" decides first, even beside "rag_documents", and is the only one here with the bolt
// icon. Anything without either of them falls back to terms and names.
TEST(LanguagePackCardsTest, CapabilitiesChooseTheKindAndTheIcon)
{
    struct Case {
        QStringList capabilities;
        QString caption;
        QString symbol;
    };
    const QList<Case> cases = {
        {{u"rag_documents"_qs, u"local_exact"_qs}, u"Shortcut phrases"_qs, u"bolt.fill"_qs},
        {{u"rag_documents"_qs}, u"Knowledge base"_qs, u"text.book.closed.fill"_qs},
        {{u"prompt_glossary"_qs}, u"Terms and names"_qs, u"text.book.closed.fill"_qs},
        {{}, u"Terms and names"_qs, u"text.book.closed.fill"_qs},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(languagePackKindCaption(item(0, true, c.capabilities), english()), c.caption);
        EXPECT_EQ(packSymbolName(item(0, true, c.capabilities)), c.symbol);
    }
    EXPECT_EQ(languagePackKindCaption(item(0, true, {u"local_exact"_qs}), chinese()), u"快捷词句"_qs);
}

// The expected values are column count, column width and card width. Columns are at least 260 wide
// with gaps of 14, so two need 2 * 260 + 14 = 534, and 533 still gives one. Cards stop growing at
// 360: at 760 a column is (760 - 14) / 2 = 373 wide. At 1200 four columns get 1158 / 4, rounded
// down to 289. Below 260 one column remains and shrinks with the width.
TEST(PackGridColumnsTest, AsManyColumnsAsFitAtTheNarrowestCardWidth)
{
    struct Case {
        int width;
        PackGridColumns columns;
    };
    const QList<Case> cases = {
        {0, {1, 0, 0}},
        {200, {1, 200, 200}},
        {260, {1, 260, 260}},
        {533, {1, 533, 360}},
        {534, {2, 260, 260}},
        {644, {2, 315, 315}},
        {760, {2, 373, 360}},
        {808, {3, 260, 260}},
        {1200, {4, 289, 289}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(packGridColumns(c.width), c.columns) << c.width;
}

TEST(PackGridColumnsTest, CardsFillRowsLeadingAlignedEachRowAsTallAsItsTallestCard)
{
    // The cards of a row all take the row's height, so they end level.
    const QList<QRect> placed = packGridPlacement(QRect(28, 10, 760, 0), {244, 300, 250}, 14);
    // The second card starts one column width plus the gap further on, 373 + 14, not one card
    // width of 360. The third opens a new row below the taller card, at y = 10 + 300 + 14 = 324.
    const QList<QRect> expected = {QRect(28, 10, 360, 300), QRect(28 + 373 + 14, 10, 360, 300),
                                   QRect(28, 10 + 300 + 14, 360, 250)};
    EXPECT_EQ(placed, expected);
    EXPECT_EQ(packGridHeight(760, {244, 300, 250}, 14), 300 + 14 + 250);
    EXPECT_EQ(packGridHeight(760, {}, 14), 0);
}

} // namespace
} // namespace quill
