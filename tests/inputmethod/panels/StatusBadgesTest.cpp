/*
 * Checks which badge each status code puts on screen, where it stands and when it leaves, against
 * a fake toolkit and a hand-moved clock. A first table tests the plain mapping from code to effect
 * and content in both languages. The fixture then drives one status indicator through show and
 * hide and reads the result back from the toolkit's first badge window, so no test waits in real
 * time. The lock badge has its own controller, built inside its test, which takes no clock.
 */
#include "inputmethod/panels/StatusBadges.h"

#include "tests/inputmethod/InputMethodPrinters.h"
#include "tests/support/clock/ManualClock.h"
#include "tests/support/inputmethod/FakePanelToolkit.h"

#include <gtest/gtest.h>

namespace quill::test {
namespace {

using namespace std::chrono_literals;

// For each row the effect is compared first, then the whole content. The Chinese expectation is
// the English one with just the caption swapped, so kind, symbol, tint and duration must not
// depend on the language. Rows that hide or keep expect no content at all, and their empty Chinese
// caption is never read.
TEST(BadgeContentTest, EveryStatusCodeHidesKeepsOrShowsItsContent)
{
    const TextPicker english = TextPicker::fixed(false);
    const TextPicker chinese = TextPicker::fixed(true);
    const struct {
        quint8 status;
        BadgeEffect effect;
        std::optional<BadgeContent> english;
        QString chineseCaption;
    } cases[] = {
        {0, BadgeEffect::hide, std::nullopt, {}},
        {1, BadgeEffect::hide, std::nullopt, {}},
        {2, BadgeEffect::hide, std::nullopt, {}},
        {3, BadgeEffect::keep, std::nullopt, {}},
        {4, BadgeEffect::keep, std::nullopt, {}},
        {5, BadgeEffect::show, BadgeContent{BadgeKind::textReplacement, "Text was not replaced", "exclamationmark.triangle.fill", BadgeTint::systemRed, 2s}, "文字未替换"},
        {6, BadgeEffect::show, BadgeContent{BadgeKind::textReplacement, "Text was not replaced", "exclamationmark.triangle.fill", BadgeTint::systemRed, 2s}, "文字未替换"},
        {7, BadgeEffect::show, BadgeContent{BadgeKind::textReplacement, "Text was not replaced", "exclamationmark.triangle.fill", BadgeTint::systemRed, 2s}, "文字未替换"},
        {8, BadgeEffect::hide, std::nullopt, {}},
        {9, BadgeEffect::show, BadgeContent{BadgeKind::network, "Network unavailable", "wifi.exclamationmark", BadgeTint::systemOrange, 2s}, "网络不可用"},
        {10, BadgeEffect::show, BadgeContent{BadgeKind::aiService, "AI service error", "sparkles", BadgeTint::systemRed, 2s}, "AI 服务错误"},
        {11, BadgeEffect::show, BadgeContent{BadgeKind::setup, "Setup required", "gearshape.fill", BadgeTint::systemOrange, 3s}, "需要完成设置"},
        {12, BadgeEffect::show, BadgeContent{BadgeKind::update, "Update required", "arrow.down.app.fill", BadgeTint::systemOrange, 3s}, "需要更新"},
        {13, BadgeEffect::keep, std::nullopt, {}},
        {200, BadgeEffect::keep, std::nullopt, {}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(badgeEffect(c.status), c.effect) << int(c.status);
        EXPECT_EQ(badgeContent(c.status, english), c.english) << int(c.status);
        if (c.english) {
            BadgeContent inChinese = *c.english;
            inChinese.caption = c.chineseCaption;
            EXPECT_EQ(badgeContent(c.status, chinese), inChinese) << int(c.status);
        }
    }
}

// Both badges on the fake toolkit's one screen, with a caret in its middle.
class StatusBadgesTest : public ::testing::Test {
protected:
    // Needs a window to exist already, since at(0) asserts on an empty list. Call it after a badge
    // has been shown, or behind an emptiness check as onScreen() does.
    FakeBadgeWindow &badge() { return *toolkit.badgeWindows.at(0); }
    // Shows `status` and says what is on screen: the kind's symbol, or "-".
    QString after(quint8 status, QRectF at = caret)
    {
        indicator.show(status, at);
        return onScreen();
    }
    QString onScreen()
    {
        // The emptiness check must come first: the window list stays empty until something is
        // shown, and badge() would then index past its end.
        return !toolkit.badgeWindows.isEmpty() && badge().isVisible() ? badge().image().symbol : QStringLiteral("-");
    }

    // The caret's right edge is 401, so a badge 6 to its right begins at x 407. A badge 28 high
    // whose lower edge is 6 above y 300 begins at 266.
    static constexpr QRectF caret{400, 300, 1, 18};
    // On a small second screen, where no position beside it fits.
    static constexpr QRectF cornerCaret{1940, 20, 1, 18};
    // The clock and the toolkit stand before the indicator because members are built in
    // declaration order and the indicator's constructor is handed both.
    ManualClock clock;
    // The second screen is 60 by 60 and starts at x 1920. For cornerCaret a badge above would
    // begin at 20 - 6 - 28 = -14 and one below would end at 38 + 6 + 28 = 72, both off the screen.
    FakePanelToolkit toolkit{{{QRectF(0, 0, 1920, 1080), QRectF(0, 27, 1920, 1053)},
                              {QRectF(1920, 0, 60, 60), QRectF(1920, 0, 60, 60)}}};
    ActionStatusIndicatorController indicator{toolkit, clock, TextPicker::fixed(false)};
};

// Network content lasts 2 s: at 1999 ms the badge still stands, and the next millisecond takes it
// away and clears the visible kind.
TEST_F(StatusBadgesTest, TheBadgeFadesInBesideTheCaretAndLeavesAfterItsTime)
{
    EXPECT_EQ(after(0), "-");
    EXPECT_EQ(after(3), "-");
    EXPECT_TRUE(toolkit.badgeWindows.isEmpty()) << "a status that shows nothing makes no window";
    EXPECT_EQ(after(9), "wifi.exclamationmark");
    // Right of the caret, its lower edge 6 above the caret's top (desktop coordinates, y down).
    EXPECT_EQ(badge().topLeft(), QPointF(407, 300 - 6 - 28));
    EXPECT_TRUE(badge().fadedIn());
    EXPECT_EQ(badge().image().caption, "Network unavailable");
    EXPECT_EQ(indicator.visibleKind(), BadgeKind::network);
    clock.advance(1999ms);
    EXPECT_EQ(onScreen(), "wifi.exclamationmark");
    clock.advance(1ms);
    EXPECT_EQ(onScreen(), "-");
    EXPECT_EQ(indicator.visibleKind(), std::nullopt);
}

// Step times count from the start of their case. In the second case setup replaces network at 1000
// ms and gets its own 3 s, so it leaves at 4000 ms; the look at 2500 ms proves that the network
// timer, due at 2000 ms, no longer hides anything.
TEST_F(StatusBadgesTest, TimerTable)
{
    struct Step {
        std::chrono::milliseconds at; // since the start of the case
        std::optional<quint8> status; // none: only look
        QString onScreen;
    };
    const struct {
        const char *name;
        QList<Step> steps;
    } cases[] = {
        {"a repeat keeps the first timer",
         {{0ms, 9, "wifi.exclamationmark"}, {1500ms, 9, "wifi.exclamationmark"}, {2000ms, {}, "-"}}},
        {"network, then setup 1 s later, stays until 4 s",
         {{0ms, 9, "wifi.exclamationmark"}, {1000ms, 11, "gearshape.fill"}, {2500ms, {}, "gearshape.fill"},
          {3999ms, {}, "gearshape.fill"}, {4000ms, {}, "-"}}},
        {"0 hides and forgets: the same failure shows again with a fresh timer",
         {{0ms, 10, "sparkles"}, {500ms, 0, "-"}, {600ms, 10, "sparkles"}, {2599ms, {}, "sparkles"}, {2600ms, {}, "-"}}},
        {"1, 2 and 8 hide too", {{0ms, 5, "exclamationmark.triangle.fill"}, {100ms, 8, "-"}, {200ms, 6, "exclamationmark.triangle.fill"}, {300ms, 1, "-"}, {400ms, 7, "exclamationmark.triangle.fill"}, {500ms, 2, "-"}}},
        {"3, 4 and 13 leave the badge and its timer alone",
         {{0ms, 12, "arrow.down.app.fill"}, {100ms, 4, "arrow.down.app.fill"}, {200ms, 3, "arrow.down.app.fill"},
          {300ms, 13, "arrow.down.app.fill"}, {3000ms, {}, "-"}}},
        {"the same kind from another code is a repeat",
         {{0ms, 5, "exclamationmark.triangle.fill"}, {1000ms, 7, "exclamationmark.triangle.fill"}, {2000ms, {}, "-"}}},
    };
    for (const auto &c : cases) {
        // All cases share one indicator and one clock, so each begins by clearing whatever the one
        // before may have left.
        indicator.hide(true);
        std::chrono::milliseconds now{};
        for (const Step &step : c.steps) {
            // Turns the absolute step time into the distance from the previous step. Steps must
            // therefore be listed in rising order.
            clock.advance(step.at - now);
            now = step.at;
            // A step without a status just looks, so the look itself cannot replace the badge or
            // count as a repeat.
            const QString seen = step.status ? after(*step.status) : onScreen();
            EXPECT_EQ(seen, step.onScreen) << c.name << " at " << step.at.count() << " ms";
        }
    }
}

// A repeat of the failure on screen leaves the badge as it is but is told
// again: a screen reader hears each action's outcome.
TEST_F(StatusBadgesTest, ARepeatOnScreenIsToldAgain)
{
    EXPECT_EQ(after(9), "wifi.exclamationmark");
    EXPECT_EQ(badge().announcedAgain(), 0);
    EXPECT_EQ(after(9), "wifi.exclamationmark");
    EXPECT_EQ(badge().announcedAgain(), 1);
    // Another kind is a new badge, which shows (and is told) as it appears.
    EXPECT_EQ(after(10), "sparkles");
    EXPECT_EQ(badge().announcedAgain(), 1);
}

// Status 5 is tinted red as well and still carries no mark, so the mark cannot be derived from the
// tint.
TEST_F(StatusBadgesTest, OnlyTheAIServiceFailureCarriesTheRedMark)
{
    for (quint8 status : {5, 9, 10, 11, 12}) {
        indicator.hide(true);
        after(status);
        EXPECT_EQ(badge().image().showsErrorMark, status == 10) << int(status);
    }
}

// Forgetting the kind matters: were network still remembered after the failed setup badge, the
// next 9 would pass for a repeat and show nothing.
TEST_F(StatusBadgesTest, WhereNoPositionFitsTheOldBadgeGoesAndTheKindIsForgotten)
{
    EXPECT_EQ(after(9), "wifi.exclamationmark");
    EXPECT_EQ(after(11, cornerCaret), "-") << "no setup badge, and no stale network badge either";
    EXPECT_EQ(indicator.visibleKind(), std::nullopt);
    EXPECT_EQ(after(9), "wifi.exclamationmark") << "the network failure shows again";
    EXPECT_EQ(after(9, cornerCaret), "wifi.exclamationmark") << "a repeat of the kind on screen stays where it is";
    EXPECT_EQ(badge().topLeft(), QPointF(407, 266));
}

TEST_F(StatusBadgesTest, TheLockBadgeShowsBesideTheCaretUntilHidden)
{
    // The controller is made inside a field's first key: the interface
    // language is read when the badge is first drawn, not then.
    int languageReads = 0;
    bool chinese = false;
    // The comma expression counts each read of the language before giving the answer, so the test
    // can tell that construction reads nothing.
    SensitiveContentIndicatorController lock(toolkit, TextPicker([&] { return ++languageReads, chinese; }));
    EXPECT_EQ(languageReads, 0);
    // Switched after construction: the Chinese caption below can come only from a read made later
    // than that.
    chinese = true;
    lock.hide();
    EXPECT_TRUE(toolkit.badgeWindows.isEmpty()) << "no window until a badge shows";
    ASSERT_TRUE(lock.show(caret));
    ASSERT_EQ(toolkit.badgeWindows.size(), 1);
    FakeBadgeWindow &window = *toolkit.badgeWindows.at(0);
    EXPECT_EQ(window.image(), (BadgeImage{"lock.fill", "敏感内容已隐藏", BadgeTint::secondaryLabel, false}));
    EXPECT_EQ(window.topLeft(), QPointF(407, 266));
    EXPECT_FALSE(window.fadedIn());
    clock.advance(1h);
    EXPECT_TRUE(lock.isVisible()) << "no timer";
    lock.hide();
    EXPECT_FALSE(lock.isVisible());
    // A show that finds no place returns false and leaves the badge hidden.
    EXPECT_FALSE(lock.show(cornerCaret));
    EXPECT_FALSE(lock.isVisible());
}

} // namespace
} // namespace quill::test
