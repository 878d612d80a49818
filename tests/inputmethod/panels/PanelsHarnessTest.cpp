// The panels against a private ibus-daemon: our engine serves from this test
// program with a small controller that opens the action menu on Alt+F20 and
// reports a network failure on F20, and IbusTestPanel stands in for the
// desktop's IBus panel. The badges are windows of the offscreen platform.

#include "tests/platform/ime/ibus/InProcessIbus.h"
#include "tests/support/ime/ibus/IbusTestPanel.h"

#include "inputmethod/panels/ActionMenuController.h"
#include "inputmethod/panels/StatusBadges.h"
#include "inputmethod/panels/widgets/BadgePanel.h"
#include "inputmethod/panels/widgets/QtPanelToolkit.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace quill::test {
namespace {

constexpr guint kF20Keycode = 190;

QtPanelToolkit &toolkit()
{
    static QtPanelToolkit toolkit([] { return false; });
    return toolkit;
}

// Alt+F20 opens the menu; while it is tracked the menu sees every event
// first. Its callbacks write "select <tag>" and "dismiss" to the log, which
// it shares: the server keeps controllers beyond a test. F20 alone shows the
// network badge at the caret.
class PanelsController final : public InputController {
public:
    PanelsController(TextClient &client, Scheduler &scheduler, std::shared_ptr<QStringList> log)
        : m_client(client),
          m_menu(ActionMenuController::create(client, toolkit(), scheduler)),
          m_badge(toolkit(), scheduler, TextPicker::fixed(false))
    {
        m_menu->onSelect = [log](ActionMenuController::Action action) {
            log->append(QStringLiteral("select %1").arg(int(action)));
        };
        m_menu->onDismiss = [log] { log->append(QStringLiteral("dismiss")); };
    }
    void activate() override {}
    void deactivate() override {}
    bool handleEvent(const InputEvent &event) override
    {
        if (m_menu->isTrackingMenu() && m_menu->handleEvent(event))
            return true;
        if (event.keyCode != VirtualKey::f20)
            return false;
        if (event.modifierFlags & ModifierFlag::option)
            return m_menu->show(false);
        if (const std::optional<CaretRectangle> caret = m_client.caretRectangle())
            m_badge.show(9, QRectF(caret->rect));
        return true;
    }

private:
    TextClient &m_client;
    std::unique_ptr<ActionMenuController> m_menu;
    ActionStatusIndicatorController m_badge;
};

class PanelsHarnessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        widgetApplication(); // before the IBus helper makes a plain one
        ibus().setControllerFactory([this](TextClient &client) -> std::unique_ptr<InputController> {
            return std::make_unique<PanelsController>(client, ibus().clock(), m_log);
        });
        ASSERT_TRUE(panel().isValid()) << "the panel's bus name";
        application = ibus().openApplication(QStringLiteral("gtk3-im:gedit"));
        ASSERT_TRUE(application.client);
        application.context->setCursorLocation(kCaret);
        ASSERT_TRUE(waitFor([this] { return panel().cursorLocation() == kCaret; }));
    }
    void TearDown() override
    {
        if (application.context)
            application.context->focusOut();
        ibus().setControllerFactory({});
    }

    static QApplication &widgetApplication()
    {
        static int argc = 1;
        static char name[] = "inputmethod-panels-harness";
        static char *argv[] = {name, nullptr};
        static QApplication application(argc, argv);
        return application;
    }
    static InProcessIbus &ibus() { return InProcessIbus::instance(); }
    // One for the test program, like the desktop's.
    static IbusTestPanel &panel()
    {
        static IbusTestPanel panel(ibus().connection());
        return panel;
    }
    bool waitFor(const std::function<bool()> &done) { return ibus().waitFor(done); }
    IbusTestClient &context() { return *application.context; }

    // Alt+F20, then the menu's delay: the daemon hands the table to the panel.
    void openMenu()
    {
        log.clear();
        ASSERT_EQ(context().processKey(IBUS_KEY_F20, kF20Keycode, IBUS_MOD1_MASK), true);
        context().processKey(IBUS_KEY_F20, kF20Keycode, IBUS_MOD1_MASK | IBUS_RELEASE_MASK);
        EXPECT_FALSE(panel().isLookupTableVisible()) << "not before the delay";
        ibus().clock().advance(ActionMenuController::kShowDelay);
        ASSERT_TRUE(waitFor([this] { return panel().isLookupTableVisible(); }));
    }
    bool tableHidden()
    {
        return waitFor([this] { return !panel().isLookupTableVisible(); });
    }

    static constexpr QRect kCaret{200, 300, 2, 18};
    std::shared_ptr<QStringList> m_log = std::make_shared<QStringList>();
    QStringList &log = *m_log;
    InProcessIbus::Application application;
};

TEST_F(PanelsHarnessTest, TheMenuIsTheDaemonsLookupTableAtTheCaret)
{
    openMenu();
    EXPECT_EQ(panel().candidates(), (QStringList{"转换当前段落", "润色当前句", "解释当前句"}));
    EXPECT_EQ(panel().labels(), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(panel().cursorPosition(), 0);
    EXPECT_EQ(panel().cursorLocation(), kCaret);

    // The arrows move the highlight the panel draws.
    EXPECT_EQ(context().processKey(IBUS_KEY_Down, 108), true);
    EXPECT_TRUE(waitFor([this] { return panel().cursorPosition() == 1; }));
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(PanelsHarnessTest, ADigitSelectsAndTheFieldNeverSeesIt)
{
    openMenu();
    EXPECT_EQ(context().processKey(IBUS_KEY_2, 3), true);
    EXPECT_EQ(context().processKey(IBUS_KEY_2, 3, IBUS_RELEASE_MASK), true);
    EXPECT_EQ(log, (QStringList{"select 2", "dismiss"}));
    EXPECT_TRUE(tableHidden());
    EXPECT_EQ(context().commits(), QStringList());
}

TEST_F(PanelsHarnessTest, EscapeDismissesAndTheFieldNeverSeesIt)
{
    openMenu();
    EXPECT_EQ(context().processKey(IBUS_KEY_Escape, 1), true);
    EXPECT_EQ(log, QStringList{"dismiss"});
    EXPECT_TRUE(tableHidden());
    // Any other key closes the menu and reaches the field.
    openMenu();
    EXPECT_EQ(context().processKey(IBUS_KEY_a, 30), false);
    EXPECT_EQ(log, QStringList{"dismiss"});
    EXPECT_TRUE(tableHidden());
}

TEST_F(PanelsHarnessTest, AClickOnAnEntryInThePanelSelectsIt)
{
    openMenu();
    panel().clickCandidate(2);
    EXPECT_TRUE(waitFor([this] { return log.size() == 2; }));
    EXPECT_EQ(log, (QStringList{"select 3", "dismiss"}));
    EXPECT_TRUE(tableHidden());
}

TEST_F(PanelsHarnessTest, AFocusChangeOrAClickInTheFieldDismisses)
{
    openMenu();
    context().reset();
    EXPECT_TRUE(waitFor([this] { return log == QStringList{"dismiss"}; }));
    EXPECT_TRUE(tableHidden());

    openMenu();
    context().focusOut();
    EXPECT_TRUE(waitFor([this] { return log == QStringList{"dismiss"}; }));
    EXPECT_TRUE(tableHidden());
    // Back in the field, the old menu does not come back.
    context().focusIn();
    EXPECT_EQ(context().processKey(IBUS_KEY_a, 30), false);
    EXPECT_FALSE(panel().isLookupTableVisible());
}

TEST_F(PanelsHarnessTest, AStatusBadgeStandsBesideTheClientsCursorLocation)
{
    ASSERT_TRUE(waitFor([this] { return application.client->caretRectangle() == CaretRectangle{kCaret, false}; }));
    EXPECT_EQ(context().processKey(IBUS_KEY_F20, kF20Keycode), true);
    const BadgePanel *badge = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *panel = dynamic_cast<BadgePanel *>(widget); panel && panel->isVisible())
            badge = panel;
    ASSERT_TRUE(badge);
    // Right of the caret, its lower edge 6 above the caret's top.
    EXPECT_EQ(badge->geometry(), QRect(kCaret.right() + 1 + 6, kCaret.top() - 6 - 28, 28, 28));
    EXPECT_EQ(badge->image().symbol, "wifi.exclamationmark");
    ibus().clock().advance(std::chrono::seconds(2));
    EXPECT_FALSE(badge->isVisible()) << "gone after its time";
}

} // namespace
} // namespace quill::test
