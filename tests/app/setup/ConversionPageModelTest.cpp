/*
 * Checks the pure rules behind the conversion page: which languages a toggle leaves enabled and
 * which one is primary, when the limit locks toggles, and which texts and groups follow from the
 * result. Most tests build an AISettings value through withLanguages, pass it to one Page function
 * and compare what comes back. Wording comes from the fixture's copy, in English or Chinese, and
 * group membership and example lines come from the fixture's context, which one test alters by
 * editing the configuration document. English counts as always enabled and stays outside the limit
 * of three.
 */
#include "app/setup/model/ConversionPageModel.h"
#include "tests/app/setup/SetupPageFixture.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace quill {
namespace {

using L = InputLanguage;
namespace Page = ConversionPage;

// Stores the list and primary exactly as given, without applying any rule, so a test can start
// from states the toggle itself would not produce, such as a primary that is not enabled or a list
// lacking English.
AISettings withLanguages(QList<L> languages, L primary)
{
    AISettings settings;
    settings.enabledLanguages = std::move(languages);
    settings.primaryLanguage = primary;
    return settings;
}

TEST(ConversionPageModelTest, SettingALanguageKeepsEnglishFirstAndThePrimaryRules)
{
    struct Case {
        const char *name;
        QList<L> before;
        L primary;
        L language;
        bool on;
        QList<L> after;
        L primaryAfter;
    };
    // The primary moves in two situations. Turning a language on makes it primary if the current
    // one is English or not enabled: Greek with English and Chinese on gives way to French.
    // Turning the primary off passes the role to the first remaining non-English language, so
    // removing Chinese before Japanese and French picks Japanese, and English takes it only when
    // nothing else is left.
    const QList<Case> cases{
        {"first language becomes primary", {L::english}, L::english, L::chinese, true, {L::english, L::chinese}, L::chinese},
        {"second keeps the primary", {L::english, L::chinese}, L::chinese, L::japanese, true,
         {L::english, L::chinese, L::japanese}, L::chinese},
        {"primary not enabled is replaced", {L::english, L::chinese}, L::greek, L::french, true,
         {L::english, L::chinese, L::french}, L::french},
        {"fourth is refused", {L::english, L::chinese, L::japanese, L::french}, L::chinese, L::greek, true,
         {L::english, L::chinese, L::japanese, L::french}, L::chinese},
        {"English cannot be touched", {L::english, L::chinese}, L::chinese, L::english, false, {L::english, L::chinese},
         L::chinese},
        {"off primary: first remaining", {L::english, L::chinese, L::japanese, L::french}, L::chinese, L::chinese, false,
         {L::english, L::japanese, L::french}, L::japanese},
        {"off last: English", {L::english, L::chinese}, L::chinese, L::chinese, false, {L::english}, L::english},
        {"off other: primary stays", {L::english, L::chinese, L::japanese}, L::japanese, L::chinese, false,
         {L::english, L::japanese}, L::japanese},
        {"stored list without English comes back with it", {L::japanese, L::chinese}, L::chinese, L::french, true,
         {L::english, L::japanese, L::chinese, L::french}, L::chinese},
    };
    for (const Case &c : cases) {
        const AISettings after = Page::settingLanguage(withLanguages(c.before, c.primary), c.language, c.on);
        // List equality is order-sensitive, so this also pins English at the front and a newly
        // enabled language at the end.
        EXPECT_EQ(after.enabledLanguages, c.after) << c.name;
        EXPECT_EQ(after.primaryLanguage, c.primaryAfter) << c.name;
    }
}

TEST(ConversionPageModelTest, TheLimitDisablesOnlyLanguagesThatAreOff)
{
    const MacCopy english = test::SetupPageFixture::copy();
    const MacCopy chinese = test::SetupPageFixture::copy(true);
    struct Case {
        QList<L> languages;
        QString counter;
        QString chineseCounter;
        bool notice;
    };
    // The counter leaves English out: four stored languages read 3/3, which is where the notice
    // begins.
    const QList<Case> cases{
        {{L::english}, "0/3 selected", "已选 0/3", false},
        {{L::english, L::chinese, L::japanese}, "2/3 selected", "已选 2/3", false},
        {{L::english, L::chinese, L::japanese, L::french}, "3/3 selected", "已选 3/3", true},
        // More than three stored: the true count.
        {{L::english, L::chinese, L::japanese, L::french, L::greek}, "4/3 selected", "已选 4/3", true},
    };
    for (const Case &c : cases) {
        const AISettings settings = withLanguages(c.languages, L::chinese);
        EXPECT_EQ(Page::counterText(settings, english), c.counter);
        EXPECT_EQ(Page::counterText(settings, chinese), c.chineseCounter);
        EXPECT_EQ(Page::showsLimitNotice(settings), c.notice);
        // Vietnamese is in none of the rows, so it stands for a language that is off, and its
        // toggle locks exactly when the notice shows.
        EXPECT_EQ(Page::isLanguageToggleDisabled(settings, L::vietnamese), c.notice);
        // Enabled languages stay switchable even above the limit; otherwise a user at 3/3 could
        // never swap one for another.
        for (L on : c.languages)
            EXPECT_FALSE(Page::isLanguageToggleDisabled(settings, on));
    }
}

TEST(ConversionPageModelTest, OptionBlocksAndTheirSubtitle)
{
    const MacCopy copy = test::SetupPageFixture::copy();
    struct Case {
        QList<L> languages;
        bool any;
        QString subtitle;
    };
    // Japanese alone is enough for its style block, while the preferred language block needs two
    // non-English languages, as Chinese with French shows.
    const QList<Case> cases{
        {{L::english, L::chinese}, false, {}},
        {{L::english, L::japanese}, true, "Japanese writing style"},
        {{L::english, L::japanese, L::chinese}, true, "Preferred language and Japanese style"},
        {{L::english, L::chinese, L::french}, true, "Preferred language"},
    };
    for (const Case &c : cases) {
        const Page::OptionBlocks blocks = Page::optionBlocks(withLanguages(c.languages, L::chinese));
        EXPECT_EQ(blocks.any(), c.any);
        // With no block there is no subtitle to compare; the empty string in the first row is only
        // a filler.
        if (c.any) {
            EXPECT_EQ(Page::optionsSubtitle(blocks, copy), c.subtitle);
        }
    }
    // English is dropped from the middle and the rest keep their stored order, not a fixed one.
    EXPECT_EQ(Page::enabledNonEnglishLanguages(withLanguages({L::french, L::english, L::chinese}, L::french)),
              (QList<L>{L::french, L::chinese}));
}

TEST(ConversionPageModelTest, AccentGroupOpensOnEveryNewCountOfOneOrMore)
{
    // The arguments are the counts before and after: any change that leaves at least one opens the
    // group, even a drop from 2 to 1.
    EXPECT_TRUE(Page::opensAccentGroup(0, 1));
    EXPECT_TRUE(Page::opensAccentGroup(1, 2));
    EXPECT_TRUE(Page::opensAccentGroup(2, 1));
    EXPECT_FALSE(Page::opensAccentGroup(1, 0));
    EXPECT_FALSE(Page::opensAccentGroup(2, 2));
    const MacCopy copy = test::SetupPageFixture::copy();
    EXPECT_EQ(Page::accentGroupTitle(0, copy), "More languages · Restore accents");
    EXPECT_EQ(Page::accentGroupTitle(2, copy), "More languages · 2 selected");
    EXPECT_EQ(Page::accentGroupTitle(2, test::SetupPageFixture::copy(true)), "更多语言 · 已选 2");
}

TEST(ConversionPageModelTest, DocumentGroupsReplaceTheFallback)
{
    test::SetupPageFixture fixture;
    EXPECT_EQ(Page::languages(Page::Group::accent, fixture.context()),
              (QList<L>{L::spanish, L::french, L::portuguese, L::german, L::italian}));
    fixture.useConfig([](QJsonObject &document) {
        QJsonArray languages;
        for (const QJsonValue &value : document.value(QStringLiteral("languages")).toArray()) {
            QJsonObject language = value.toObject();
            const QString id = language.value(QStringLiteral("id")).toString();
            if (id == u"german")
                language.insert(QStringLiteral("group"), QStringLiteral("tone"));
            // toObject returns a copy, so the edited entries are gathered in a new array and put
            // back into the document below.
            languages.append(language);
        }
        document.insert(QStringLiteral("languages"), languages);
    });
    EXPECT_EQ(Page::languages(Page::Group::tone, fixture.context()), (QList<L>{L::vietnamese, L::german}));
    AISettings settings = withLanguages({L::english, L::german}, L::german);
    // German is enabled but now belongs to the tone group, so the accent count is 0; counting by
    // the earlier accent list would give 1.
    EXPECT_EQ(Page::enabledAccentLanguageCount(settings, fixture.context()), 0);
}

TEST(ConversionPageModelTest, ExampleLineIsEmptyWithoutAnExample)
{
    test::SetupPageFixture fixture;
    const MacCopy copy = test::SetupPageFixture::copy();
    EXPECT_TRUE(Page::exampleLine(L::chinese, fixture.context(), copy).startsWith("Type "));
    EXPECT_TRUE(Page::exampleLine(L::english, fixture.context(), copy).isEmpty());
}

} // namespace
} // namespace quill
