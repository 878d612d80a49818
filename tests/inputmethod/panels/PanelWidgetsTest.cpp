// The panels' windows on the offscreen platform: what they are as windows,
// where they go, and a screenshot of each in Chinese and English, light and
// dark, written to the build folder for people to look at.

#include "inputmethod/panels/ExplanationPanelController.h"
#include "inputmethod/panels/StatusBadges.h"
#include "inputmethod/panels/widgets/BadgePanel.h"
#include "inputmethod/panels/widgets/ConsentAlert.h"
#include "inputmethod/panels/widgets/ExplanationPanel.h"
#include "inputmethod/panels/widgets/QtPanelToolkit.h"

#include "tests/support/clock/ManualClock.h"
#include "tests/support/http/RunTask.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTimer>

#include <gtest/gtest.h>

namespace quill::test {
namespace {

// Short enough to leave the panel at its least height, whereas the Chinese text is long enough to
// reach the greatest.
const QString kEnglishExplanation = QStringLiteral("\"Nihao\" is pinyin for 你好, a greeting: hello.");
const QString kChineseExplanation = QStringLiteral(
    "“zhuanhuan” 是“转换”的拼音，意思是把一种形式变成另一种形式。在这里，它指把你输入的拼音变成汉字，"
    "然后写回到光标所在的位置。输入法会先读取光标前的文字，再把它交给语言模型，最后检查结果并替换原文。"
    "如果结果不可靠，原文会保持不变，并在光标旁显示一个小标记。解释面板不会获取键盘焦点，所以你可以继续输入。"
    "按 Esc 或点击“完成”即可关闭它。这段说明比面板能显示的更长，所以面板保持最大高度，其余的文字可以滚动查看，"
    "不会被截断，也不会丢失。同一个面板在英文界面下也一样工作：标题和按钮只有中文，正文跟随模型的回答。"
    "面板离光标十二个点，离屏幕边缘至少八个点。");

// Qt allows one application object per process, so every test shares this one, made on first use.
// QApplication keeps references to argc and argv, which is why they are static as well.
QApplication &application()
{
    static int argc = 1;
    static char name[] = "inputmethod-panel-widgets";
    static char *argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// One appearance to draw: the name becomes part of the screenshot's file name, and the two flags
// choose the texts and the colours.
struct Look {
    const char *name;
    bool chinese;
    bool dark;
};
constexpr Look kLooks[] = {{"en-light", false, false}, {"en-dark", false, true}, {"zh-light", true, false},
                           {"zh-dark", true, true}};

class PanelWidgetsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come before any widget is made, since Qt widgets need an application object.
        application();
        QDir().mkpath(QStringLiteral(QUILL_PANEL_SCREENSHOTS));
    }

    // Writes the widget's image and returns it, for its size and colours.
    static QImage screenshot(QWidget &widget, const QString &name)
    {
        // Renders the widget itself and not the screen, so windows lying over it do not appear in
        // the image.
        const QImage image = widget.grab().toImage();
        const QString path = QDir(QStringLiteral(QUILL_PANEL_SCREENSHOTS)).filePath(name + QStringLiteral(".png"));
        // An expectation, not an assertion, so a failed save is reported and the image still
        // reaches the caller's checks.
        EXPECT_TRUE(image.save(path)) << path.toStdString();
        return image;
    }
    // Tells a drawn window from a blank one: a plain fill has a single colour, while text and
    // icons with smoothed edges give many shades. The tests therefore ask only for more than a
    // small number.
    static int distinctColours(const QImage &image)
    {
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                colours.insert(image.pixel(x, y));
        return int(colours.size());
    }
    // Finds the panel by object name among the application's windows, since the controller does
    // not hand it out. Hidden windows are skipped, so a panel left over after closing is not
    // mistaken for the current one; null means none is visible.
    static QWidget *shownExplanationPanel()
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget->isVisible() && widget->objectName() == u"explanationPanel")
                return widget;
        return nullptr;
    }
    // All four are needed together: the window refuses focus, bypasses the X11 window manager, has
    // no frame and does not activate when shown. Losing one of them could take the keyboard from
    // the field being typed in.
    static bool neverFocused(QWidget &window)
    {
        return window.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus)
               && window.windowFlags().testFlag(Qt::X11BypassWindowManagerHint)
               && window.windowFlags().testFlag(Qt::FramelessWindowHint)
               && window.testAttribute(Qt::WA_ShowWithoutActivating);
    }
};

TEST_F(PanelWidgetsTest, ExplanationPanelScreenshotsKeepTheirSizes)
{
    for (const Look &look : kLooks) {
        // The toolkit is given a function to ask for the appearance, not a fixed value. The flag
        // is copied into it, so it does not depend on the loop variable.
        QtPanelToolkit toolkit([dark = look.dark] { return dark; });
        ExplanationPanelController controller(toolkit);
        const QString text = look.chinese ? kChineseExplanation : kEnglishExplanation;
        ASSERT_TRUE(controller.show(text, QRectF(100, 80, 1, 18)));
        QWidget *window = shownExplanationPanel();
        ASSERT_TRUE(window);
        const QImage image = screenshot(*window, QStringLiteral("explanation-%1").arg(QLatin1String(look.name)));
        // One line keeps the least height; the long text the most, and scrolls.
        EXPECT_EQ(image.size(), look.chinese ? QSize(360, 300) : QSize(360, 112)) << look.name;
        // A guard against an empty picture, not a check of the design.
        EXPECT_GT(distinctColours(image), 20) << look.name;
        EXPECT_TRUE(neverFocused(*window));
        EXPECT_EQ(QGuiApplication::focusWindow(), nullptr) << "shown without taking the focus";
        // Hides this panel before the next appearance, so that the search by name finds the new
        // one.
        controller.dismiss();
    }
}

TEST_F(PanelWidgetsTest, AnExplanationLongerThanThePanelScrolls)
{
    for (const Look &look : kLooks) {
        // The English text is too short to scroll.
        if (!look.chinese)
            continue;
        QtPanelToolkit toolkit([dark = look.dark] { return dark; });
        ExplanationPanelController controller(toolkit);
        // The text is doubled so that it overflows with room to spare, whatever the font's exact
        // measures.
        ASSERT_TRUE(controller.show(kChineseExplanation + kChineseExplanation, QRectF(100, 80, 1, 18)));
        QWidget *window = shownExplanationPanel();
        ASSERT_TRUE(window);
        // Lets pending layout work finish, so the scroll bar has its final range and visibility
        // before it is examined.
        QCoreApplication::processEvents();
        const QImage image = screenshot(*window, QStringLiteral("explanation-long-%1").arg(QLatin1String(look.name)));
        EXPECT_EQ(image.size(), QSize(360, 300));
        const auto *scroll = window->findChild<QScrollArea *>();
        ASSERT_TRUE(scroll);
        EXPECT_TRUE(scroll->verticalScrollBar()->isVisible()) << "the rest of the text is one scroll away, not cut off";
        // The content is taller than the part in view, so there really is something to scroll to.
        EXPECT_GT(scroll->widget()->height(), scroll->viewport()->height());
        controller.dismiss();
    }
}

TEST_F(PanelWidgetsTest, BadgeScreenshotsAreTwentyEightSquare)
{
    const struct {
        const char *name;
        BadgeImage image;
    } badges[] = {
        {"lock", {"lock.fill", "Sensitive content hidden", BadgeTint::secondaryLabel, false}},
        {"text-not-replaced", {"exclamationmark.triangle.fill", "Text was not replaced", BadgeTint::systemRed, false}},
        {"network", {"wifi.exclamationmark", "Network unavailable", BadgeTint::systemOrange, false}},
        {"ai-service", {"sparkles", "AI service error", BadgeTint::systemRed, true}},
        {"setup", {"gearshape.fill", "Setup required", BadgeTint::systemOrange, false}},
        {"update", {"arrow.down.app.fill", "Update required", BadgeTint::systemOrange, false}},
    };
    for (const Look &look : kLooks) {
        if (look.chinese)
            continue; // a badge shows no text
        // All of them side by side, four times as large, on a desktop of the appearance.
        QImage sheet(int(std::size(badges)) * 36 * 4, 36 * 4, QImage::Format_ARGB32);
        // The badge is judged against a backdrop, so the sheet is filled with a dark or light one
        // to match.
        sheet.fill(look.dark ? QColor(30, 30, 30) : QColor(220, 225, 230));
        QPainter sheetPainter(&sheet);
        int column = 0;
        for (const auto &badge : badges) {
            BadgePanel panel([dark = look.dark] { return dark; });
            panel.setImage(badge.image);
            panel.showAt(QPointF(10, 10), false);
            const QImage image =
                screenshot(panel, QStringLiteral("badge-%1-%2").arg(QLatin1String(badge.name), QLatin1String(look.name)));
            EXPECT_EQ(image.size(), QSize(28, 28)) << badge.name;
            // A lower limit than for the explanation panel, as a small icon has fewer shades than
            // a text.
            EXPECT_GT(distinctColours(image), 8) << badge.name << " " << look.name;
            EXPECT_TRUE(neverFocused(panel));
            EXPECT_TRUE(panel.windowFlags().testFlag(Qt::WindowTransparentForInput)) << "the mouse goes through";
            // The caption is not drawn, so the accessible name is where it can be found.
            EXPECT_EQ(panel.accessibleName(), badge.image.caption);
            // Moves on one cell per badge. For the third, column 2, the left edge is (2 * 36 + 4)
            // * 4 = 304, and the badge is drawn 112 wide.
            sheetPainter.drawImage(QRect((column++ * 36 + 4) * 4, 4 * 4, 28 * 4, 28 * 4), image);
        }
        // The painter has to let go of the image before it is saved.
        sheetPainter.end();
        sheet.save(QDir(QStringLiteral(QUILL_PANEL_SCREENSHOTS)).filePath(QStringLiteral("badges-%1.png").arg(QLatin1String(look.name))));
    }
}

// What a screen reader learns of a status badge: a notification named by
// its caption (Qt would make it a filler, which no screen reader speaks),
// which it speaks as the window starts showing; a repeat of the status
// keeps the window as it is. The window never takes the focus.
TEST_F(PanelWidgetsTest, AStatusBadgeIsANotificationNamedByItsCaption)
{
    QtPanelToolkit toolkit([] { return false; });
    ManualClock clock;
    // Fixed to English, so the caption compared below does not depend on the machine's language.
    ActionStatusIndicatorController indicator(toolkit, clock, TextPicker::fixed(false));
    const QRectF caret(300, 300, 1, 18);
    indicator.show(9, caret);
    QWidget *badge = nullptr;
    // Only a visible window counts, so a match also proves that show() put the badge up at once.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->objectName() == u"badgePanel")
            badge = widget;
    ASSERT_NE(badge, nullptr);
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(badge);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::Notification);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Network unavailable"));
    // The same status at the same caret again: the window found before must still be visible and
    // keep its role.
    indicator.show(9, caret);
    EXPECT_TRUE(badge->isVisible());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(badge)->role(), QAccessible::Notification);
    EXPECT_TRUE(neverFocused(*badge));
    indicator.hide(true);
}

TEST_F(PanelWidgetsTest, ConsentAlertScreenshotsAndOnlyTheFirstButtonGrants)
{
    for (const Look &look : kLooks) {
        for (const ServiceMode mode : {ServiceMode::quillCard, ServiceMode::customKey}) {
            ConsentAlert alert([dark = look.dark] { return dark; });
            const ConsentAlertContent content = consentAlertContent(mode, TextPicker::fixed(look.chinese));
            // Queued before the question is asked and run by the event loop that runTask turns,
            // when the box is already open. Capturing by reference works because runTask returns
            // only after the answer, while the locals are still alive.
            QTimer::singleShot(0, [&] {
                ASSERT_TRUE(alert.isOpen());
                QMessageBox *box = alert.messageBox();
                EXPECT_TRUE(box->isModal());
                EXPECT_EQ(box->text(), content.title);
                EXPECT_EQ(box->informativeText(), content.body);
                const QList<QAbstractButton *> buttons = box->buttons();
                ASSERT_EQ(buttons.size(), 2);
                // Found by object name, not by label, since the labels change with the language.
                const auto *allow = box->findChild<QPushButton *>(QStringLiteral("consentAllowButton"));
                const auto *notNow = box->findChild<QPushButton *>(QStringLiteral("consentNotNowButton"));
                ASSERT_TRUE(allow && notNow);
                EXPECT_EQ(allow->text(), content.allowButton);
                EXPECT_EQ(notNow->text(), content.notNowButton);
                screenshot(*box, QStringLiteral("consent-%1-%2").arg(rawValue(mode), QLatin1String(look.name)));
                // Ends the question; without a click the ask below would go on waiting.
                box->findChild<QPushButton *>(QStringLiteral("consentNotNowButton"))->click();
            });
            EXPECT_FALSE(runTask(alert.ask(content))) << look.name;
            // The alert has to count as closed as soon as the answer is delivered, not at some
            // later turn of the event loop.
            EXPECT_FALSE(alert.isOpen());
        }
    }

    // The same alert is asked twice in a row, which also shows that it can be used again after an
    // answer.
    ConsentAlert alert([] { return false; });
    const ConsentAlertContent content = consentAlertContent(ServiceMode::quillCard, TextPicker::fixed(false));
    QTimer::singleShot(0, [&] { alert.messageBox()->findChild<QPushButton *>("consentAllowButton")->click(); });
    EXPECT_TRUE(runTask(alert.ask(content)));
    QTimer::singleShot(0, [&] { alert.messageBox()->reject(); }); // Escape or the window's close button
    EXPECT_FALSE(runTask(alert.ask(content)));
}

TEST_F(PanelWidgetsTest, TwoQuestionsWhileTheAlertIsOpenShareOneAnswer)
{
    ConsentAlert alert([] { return false; });
    const ConsentAlertContent content = consentAlertContent(ServiceMode::quillCard, TextPicker::fixed(false));
    std::optional<bool> first;
    // Everything is passed as a parameter and nothing captured: parameters are kept in the
    // coroutine's frame, while captures would live in the lambda object. The answer is a reference
    // to a local that outlives the task.
    auto firstAsk = [](ConsentAlert &alert, ConsentAlertContent content, std::optional<bool> &answer) -> QCoro::Task<> {
        answer = co_await alert.ask(std::move(content));
    };
    // A QCoro task starts running when it is called, so the first question has its box open by the
    // next line.
    QCoro::Task<> pending = firstAsk(alert, content, first);
    QMessageBox *box = alert.messageBox();
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(alert.messageBox(), box) << "no second box";
        // A single click must complete both waiting questions.
        box->findChild<QPushButton *>("consentAllowButton")->click();
    });
    EXPECT_TRUE(runTask(alert.ask(content)));
    // Lets the first question run to its end before its answer is read.
    runTask(std::move(pending));
    EXPECT_EQ(first, true);
}

TEST_F(PanelWidgetsTest, TheExplanationPanelClosesWithItsButton)
{
    QtPanelToolkit toolkit([] { return false; });
    ExplanationPanelController controller(toolkit);
    ASSERT_TRUE(controller.show(kEnglishExplanation, QRectF(100, 80, 1, 18)));
    QWidget *window = shownExplanationPanel();
    ASSERT_TRUE(window);
    // Below the caret on the offscreen platform's one screen, in its coordinates.
    EXPECT_EQ(window->geometry(), QRect(100, 80 + 18 + 12, 360, 112));
    // The click runs its handlers before it returns, so the panel must be closed by the next line.
    window->findChild<QPushButton *>(QStringLiteral("explanationDoneButton"))->click();
    EXPECT_FALSE(controller.isShown());
    // The pointer is used after closing, so closing must hide the window and not delete it
    // straight away.
    EXPECT_FALSE(window->isVisible());
}

// Needs no application object: the platform is worked out from the environment alone, and Qt has
// to know it before the application is created.
TEST(PanelPlatformTest, OurWindowsUseX11WhereThereIsOneElseNoDisplayAtAll)
{
    const struct {
        QByteArray requested, display, wayland;
        // Empty means that a platform was already requested and is left alone. Otherwise a display
        // gives xcb, even beside a Wayland one, and without a display the result is offscreen.
        std::optional<QByteArray> platform;
    } cases[] = {
        {"", ":0", "", QByteArray("xcb")},
        {"", ":0", "wayland-0", QByteArray("xcb")}, // XWayland: windows can be placed at the caret
        {"", "", "wayland-0", QByteArray("offscreen")},
        {"", "", "", QByteArray("offscreen")},
        {"offscreen", ":0", "", std::nullopt},
    };
    for (const auto &c : cases) {
        // Stands in for the process environment, so nothing global is changed. Names it does not
        // know read as empty.
        const auto environment = [&c](const char *name) {
            const QByteArray key(name);
            return key == "QT_QPA_PLATFORM" ? c.requested : key == "DISPLAY" ? c.display : key == "WAYLAND_DISPLAY" ? c.wayland : QByteArray();
        };
        EXPECT_EQ(QtPanelToolkit::windowPlatform(environment), c.platform) << c.display.constData() << c.wayland.constData();
    }
}

} // namespace
} // namespace quill::test
