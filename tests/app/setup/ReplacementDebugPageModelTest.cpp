/*
 * Checks the page model behind the replacement debug settings, and the texts shown for its events
 * and profiles. The model tests share one fake preference suite and one manual clock: a change
 * goes in through the model or through a second store over the same suites, and is then looked for
 * in the model or in the suite. Reloads run on virtual time, so a test moves the clock itself
 * before it expects an outside change. The text tests need no store and compare whole strings from
 * tables.
 */
#include "app/setup/model/ReplacementDebugPageModel.h"
#include "tests/support/clock/ManualClock.h"
#include "tests/support/prefs/FakePreferenceSuites.h"

#include <gtest/gtest.h>

#include <limits>

namespace quill {
namespace {

using namespace std::chrono_literals;

MacCopy copyIn(bool chinese)
{
    return MacCopy(chinese ? MacInterfaceLanguage::simplifiedChinese : MacInterfaceLanguage::english,
                   [] { return QStringList(); });
}

class ReplacementDebugPageModelTest : public ::testing::Test {
protected:
    // Each call makes a new store over the same suites, so a write through one reaches a model
    // holding another only by way of the stored preferences.
    ReplacementDebugStore store() { return ReplacementDebugStore(suites, QLocale::c()); }
    std::shared_ptr<test::FakePreferenceSuite> shared() { return suites.sharedSuite(); }

    test::FakePreferenceSuites suites;
    test::ManualClock clock;
};

TEST_F(ReplacementDebugPageModelTest, ShownPageReadsTheStoreEverySecondOnVirtualTime)
{
    ReplacementDebugPageModel model(store(), clock);
    model.appear();
    // Written past the model, so the model can learn of it only by reading the store again.
    store().addReplacementDebugBundle(QStringLiteral("written.elsewhere"));
    EXPECT_TRUE(model.profiles().isEmpty());
    // One millisecond short of the interval: the profile must still be unseen at 999 ms and appear
    // at 1000 ms.
    clock.advance(999ms);
    EXPECT_TRUE(model.profiles().isEmpty());
    clock.advance(1ms);
    ASSERT_EQ(model.profiles().size(), 1);

    // Gone from the screen: no more reads.
    model.disappear();
    store().addReplacementDebugBundle(QStringLiteral("later"));
    clock.advance(5s);
    EXPECT_EQ(model.profiles().size(), 1);
    // The count is checked as well as the rows, since a timer left behind would keep reading for a
    // page nobody sees.
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST_F(ReplacementDebugPageModelTest, TheSwitchAlwaysStoresAndShowsOff)
{
    ReplacementDebugPageModel model(store(), clock);
    model.setDiagnosticsEnabled(true);
    EXPECT_FALSE(model.diagnosticsEnabled());
    // The key must hold an explicit false, not merely be absent: an absent value would not compare
    // equal to false here.
    EXPECT_EQ(shared()->boolean(kReplacementDebugEnabledKey).toOptional(), false);
}

TEST_F(ReplacementDebugPageModelTest, AddTrimsClearsTheFieldAndRefusesBlanks)
{
    ReplacementDebugPageModel model(store(), clock);
    model.setNewBundleIdentifier(QStringLiteral("   "));
    EXPECT_FALSE(model.canAddBundle());
    model.addBundle();
    // A refused add leaves the field as typed, blanks included, and creates no profile list at
    // all.
    EXPECT_EQ(model.newBundleIdentifier(), QStringLiteral("   "));
    EXPECT_FALSE(shared()->value(kReplacementDebugProfilesKey).has_value());

    model.setNewBundleIdentifier(QStringLiteral("  org.gnome.gedit "));
    EXPECT_TRUE(model.canAddBundle());
    model.addBundle();
    EXPECT_TRUE(model.newBundleIdentifier().isEmpty());
    ASSERT_EQ(model.profiles().size(), 1);
    EXPECT_EQ(model.profiles()[0].bundleIdentifier, QStringLiteral("org.gnome.gedit"));

    // The same identifier again empties the field and adds no row.
    model.setNewBundleIdentifier(QStringLiteral("org.gnome.gedit"));
    model.addBundle();
    EXPECT_TRUE(model.newBundleIdentifier().isEmpty());
    EXPECT_EQ(model.profiles().size(), 1);
}

TEST_F(ReplacementDebugPageModelTest, PolicyChoiceStoresTheOverride)
{
    ReplacementDebugPageModel model(store(), clock);
    // No profile for this identifier exists yet, so choosing a policy has to create one.
    model.chooseOverride(QStringLiteral("gedit"), ReplacementDebugOverride::range);
    ASSERT_EQ(model.profiles().size(), 1);
    EXPECT_EQ(model.profiles()[0].override, ReplacementDebugOverride::range);
}

TEST_F(ReplacementDebugPageModelTest, ExpansionSurvivesReloadsAndClear)
{
    ReplacementDebugEvent event;
    event.id = QUuid::createUuid();
    event.bundleIdentifier = QStringLiteral("gedit");
    event.createdAt = replacementDebugDate(10);
    // Stored before the model is made, because the model is expected to hold the history from
    // construction, without appear().
    shared()->setData(kReplacementDebugHistoryKey, encodeReplacementDebugHistory({event}));
    ReplacementDebugPageModel model(store(), clock);
    ASSERT_EQ(model.history().size(), 1);

    model.appear();
    model.toggleExpansion(event.id);
    // Long enough for three reloads, each of which must leave the expanded state alone.
    clock.advance(3s);
    EXPECT_TRUE(model.isExpanded(event.id));
    model.clear();
    EXPECT_TRUE(model.history().isEmpty());
    // Expansion is kept by event id and not tied to the rows, so it outlasts the event itself.
    EXPECT_TRUE(model.isExpanded(event.id));
    model.toggleExpansion(event.id);
    EXPECT_FALSE(model.isExpanded(event.id));
}

TEST(ReplacementDebugTextsTest, PreviewAndDisplayTexts)
{
    const MacCopy english = copyIn(false);
    const QString sixty(60, u'a');
    const QString fortyEight(48, u'b');
    struct Case {
        std::optional<QString> input;
        std::optional<QString> output;
        QString expected;
    };
    // The preview keeps 48 characters: 60 are cut and marked with an ellipsis, exactly 48 are not.
    // A missing text shows as a dash, while one that is present but blank shows as (empty). In the
    // flag case 47 letters and two flags make 49 characters, so one whole flag stays and the other
    // is dropped.
    const QList<Case> cases{
        {sixty, QString("x"), "In: " + QString(48, u'a') + "…  →  Out: x"},
        {fortyEight, std::nullopt, "In: " + fortyEight + "  →  Out: —"},
        {QString("two\nwords"), QString("  \n "), "In: two words  →  Out: (empty)"},
        // A flag of two code points is one character.
        {QString(47, u'c') + QString::fromUtf8("🇫🇷🇫🇷"), QString(),
         "In: " + QString(47, u'c') + QString::fromUtf8("🇫🇷") + "…  →  Out: (empty)"},
    };
    for (const Case &c : cases) {
        ReplacementDebugEvent event;
        event.input = c.input;
        event.output = c.output;
        EXPECT_EQ(previewText(event, english), c.expected);
    }
    ReplacementDebugEvent chinese;
    chinese.input = QStringLiteral("好");
    EXPECT_EQ(previewText(chinese, copyIn(true)), QStringLiteral("入: 好  →  出: —"));

    EXPECT_EQ(displayText(std::nullopt, english), "(none)");
    EXPECT_EQ(displayText(QString(""), english), "(empty string)");
    // Unlike the preview, the full text shows blanks as they are; only a text of length zero gets
    // a label.
    EXPECT_EQ(displayText(QString("  "), english), "  ");
    EXPECT_EQ(displayText(QString(""), copyIn(true)), "（空字符串）");
}

TEST(ReplacementDebugTextsTest, FailedOrAmbiguousSumsExactlyPast64Bits)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    struct Case {
        qint64 failed;
        qint64 ambiguous;
        QString expected;
    };
    // The last three sums do not fit in qint64: max + 1 is one past the top, max + max is 2^64 -
    // 2, and min - 1 is one below the bottom. Each must come out exact and grouped, neither
    // wrapped nor rounded.
    const QList<Case> cases{
        {2, 3, "5"},
        {1000, 234, "1,234"},
        {max, 1, "9,223,372,036,854,775,808"},
        {max, max, "18,446,744,073,709,551,614"},
        {min, -1, "-9,223,372,036,854,775,809"},
    };
    for (const Case &c : cases) {
        ReplacementDebugHostProfile profile;
        profile.failedCount = c.failed;
        profile.ambiguousCount = c.ambiguous;
        EXPECT_EQ(failedOrAmbiguousText(profile, english), c.expected) << c.failed << " + " << c.ambiguous;
    }
}

} // namespace
} // namespace quill
