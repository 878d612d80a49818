// The settings application end to end, as a new user drives it: a fresh
// window, the first-run flow through install, the desktop's keyboard
// settings and a device-code sign-in, then a setting the input method sees.

#include "app/shell/kit/Sheet.h"
#include "app/shell/onboarding/widgets/MacOnboardingView.h"
#include "app/shell/window/SettingsSidebar.h"
#include "tests/app/e2e/SettingsAppSession.h"

#include <QAbstractButton>
#include <QDir>
#include <QInputMethodEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace quill {

// Situations in failure messages.
static void PrintTo(const SetupSituation &situation, std::ostream *out)
{
    if (situation.isReady())
        *out << "ready";
    else if (const auto *step = std::get_if<SetupSituation::Step>(&situation.value))
        *out << "setup(" << int(*step) << ")";
    else
        *out << "broken(" << int(std::get<SetupSituation::Fault>(situation.value)) << ")";
}

namespace test {
namespace {

using Step = SetupSituation::Step;

// The desktop's language and what the window shows in it.
struct Language {
    const char *name;
    QString preferred;
    QString startSetup;
    QString readyEyebrow;
};
void PrintTo(const Language &language, std::ostream *out) { *out << language.name; }

class SettingsAppEndToEndTest : public ::testing::TestWithParam<Language> {
protected:
    SettingsAppSession session{{GetParam().preferred}};

    QuillvaneSettingsWindow &window() { return session.app().window(); }
    MacOnboardingView *onboarding()
    {
        Sheet *sheet = window().onboardingSheet();
        return sheet ? sheet->findChild<MacOnboardingView *>() : nullptr;
    }
    // Clicks the visible, enabled button of that name under `root`, as the
    // user's pointer would, and lets the window settle.
    void click(QWidget *root, const QString &name)
    {
        auto *button = root->findChild<QAbstractButton *>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        ASSERT_TRUE(button->isVisible() && button->isEnabled()) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }
    void clickCardAction()
    {
        MacOnboardingView *view = onboarding();
        ASSERT_NE(view, nullptr);
        click(view, QStringLiteral("statusCardAction"));
    }
    QString cardAction()
    {
        MacOnboardingView *view = onboarding();
        auto *button = view ? view->findChild<QAbstractButton *>(QStringLiteral("statusCardAction")) : nullptr;
        return button ? button->text() : QString();
    }
    static void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void selectSection(MacSettingsSection section)
    {
        QListWidget *list = window().sidebar()->list();
        const QRect row = list->visualItemRect(list->item(int(sidebarSections().indexOf(section))));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
        settle();
    }
    // Texts of every label under `widget`.
    static QStringList labels(QWidget *widget)
    {
        QStringList texts;
        for (const QLabel *label : widget->findChildren<QLabel *>())
            texts.append(label->text());
        return texts;
    }
    void screenshot(QWidget *widget, const QString &scene)
    {
        ASSERT_NE(widget, nullptr) << scene.toStdString();
        QDir().mkpath(QStringLiteral(QUILL_APP_E2E_SCREENSHOTS));
        const QString path = QStringLiteral(QUILL_APP_E2E_SCREENSHOTS "/%1-%2.png").arg(scene, QLatin1String(GetParam().name));
        EXPECT_TRUE(widget->grab().save(path)) << path.toStdString();
    }
    std::optional<qint64> storedOnboarding(const QString &key) { return session.storedAppSuite()->integer(key).toOptional(); }

    // Every situation the setup card went through, once each in a row.
    QList<SetupSituation> situations;
    void recordSituations(MacOnboardingFlow &flow)
    {
        situations = {flow.situation()};
        QObject::connect(&flow, &MacOnboardingFlow::changed, &flow, [this, &flow] {
            if (flow.situation() != situations.last())
                situations.append(flow.situation());
        });
    }
};

TEST_P(SettingsAppEndToEndTest, FromAFreshWindowThroughSetupToASettingTheInputMethodSees)
{
    QuillvaneMacApp &app = session.launch();
    QuillvaneSettingsView &root = app.root();
    const SettingsContext inputMethod = session.inputMethodSettings();

    // A fresh window presents the first-run flow on its welcome page.
    MacOnboardingView *view = onboarding();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->page()->objectName(), u"onboardingWelcomePage"_qs);
    auto *primary = view->findChild<QAbstractButton *>(QStringLiteral("onboardingPrimaryButton"));
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(primary->text(), GetParam().startSetup);
    recordSituations(view->flow());
    ASSERT_TRUE(session.runUntil([&] { return root.accountStore().hasCompletedBootstrap(); }));

    click(view, QStringLiteral("onboardingPrimaryButton"));
    EXPECT_EQ(view->page()->objectName(), u"onboardingSetupPage"_qs);
    EXPECT_EQ(situations.last(), SetupSituation::setup(Step::consent));

    // Allow: the consent is stored where the input method reads it.
    clickCardAction();
    EXPECT_EQ(inputMethod.sharedSuite()->integer(AIDataConsent::kVersionKey).toOptional(), 1);
    EXPECT_TRUE(AIDataConsent::isGranted(inputMethod));
    EXPECT_EQ(situations.last(), SetupSituation::setup(Step::keyboard));

    // Install: the carried copy lands in the home, registered but not yet
    // offered by the desktop, and the card sends the user to its settings.
    clickCardAction();
    ASSERT_TRUE(session.runUntil([&] { return !root.system().isInstalling(); }));
    EXPECT_EQ(root.system().installationError(), std::nullopt);
    EXPECT_EQ(root.system().installation(), InputMethodInstallationState::installed(u"1.2 (34)"_qs, false));
    EXPECT_TRUE(QFile::exists(session.locations().installed + u'/' + InputMethodNames::kEngineProgram));
    EXPECT_EQ(session.daemon.calls.count(u"restart"_qs), 1);
    EXPECT_EQ(situations.last(), SetupSituation::setup(Step::keyboard));
    EXPECT_EQ(cardAction(), MacOnboardingChecklist::stepAction(Step::keyboard, root.system().installation(), root.copy()));

    clickCardAction();
    EXPECT_EQ(session.launcher.started, QStringList{u"gnome-control-center keyboard"_qs});

    // The user adds the input source there and comes back to the application.
    session.inputSources.engines->append(InputMethodNames::kEngineName);
    app.activation().setActive(false);
    app.activation().setActive(true);
    settle();
    EXPECT_EQ(root.system().installation(), InputMethodInstallationState::installed(u"1.2 (34)"_qs, true));
    EXPECT_EQ(situations.last(), SetupSituation::setup(Step::account));
    auto *card = view->findChild<QWidget *>(QStringLiteral("onboardingStatusCard"));
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(labels(card).contains(MacOnboardingChecklist::stepTitle(Step::account, root.copy())));
    screenshot(window().onboardingSheet(), QStringLiteral("setup-card"));

    // Sign in: the browser gets the device code, the service approves it,
    // and the card goes on through the credits to ready.
    EXPECT_FALSE(AISettings::load(inputMethod).isConfigured(inputMethod));
    session.controlPlane.setDeviceCodePlan({.interval = 5, .pendingPolls = 2});
    clickCardAction();
    ASSERT_TRUE(session.runUntil([&] { return situations.last().isReady(); }));
    ASSERT_EQ(session.urlOpener.opened.size(), 1);
    EXPECT_EQ(QUrlQuery(session.urlOpener.opened[0]).queryItemValue(u"user_code"_qs, QUrl::FullyDecoded),
              session.controlPlane.lastUserCode());
    EXPECT_EQ(root.accountStore().sessionEmail(), SettingsAppSession::kEmail);
    // The input method now finds the managed credential in the keyring.
    EXPECT_TRUE(AISettings::load(inputMethod).isConfigured(inputMethod));
    EXPECT_EQ(situations.mid(situations.indexOf(SetupSituation::setup(Step::account))),
              (QList<SetupSituation>{SetupSituation::setup(Step::account), SetupSituation::setup(Step::credits),
                                     SetupSituation::setup(Step::service), SetupSituation::ready()}));

    // Continue twice, convert in the practice field, finish.
    click(view, QStringLiteral("onboardingPrimaryButton"));
    EXPECT_EQ(view->page()->objectName(), u"onboardingShortcutsPage"_qs);
    click(view, QStringLiteral("onboardingPrimaryButton"));
    EXPECT_EQ(view->page()->objectName(), u"onboardingPracticePage"_qs);
    EXPECT_FALSE(primary->isEnabled());
    auto *field = view->findChild<QPlainTextEdit *>(QStringLiteral("practiceField"));
    ASSERT_NE(field, nullptr);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_End, Qt::ControlModifier);
    // What an input method does on conversion: "ni hao" before the caret becomes 你好.
    QInputMethodEvent conversion;
    conversion.setCommitString(u"你好"_qs, -6, 6);
    QCoreApplication::sendEvent(field, &conversion);
    EXPECT_EQ(field->toPlainText(), u"你好"_qs);
    click(view, QStringLiteral("onboardingPrimaryButton"));

    EXPECT_EQ(window().onboardingSheet(), nullptr);
    EXPECT_EQ(storedOnboarding(QuillvaneSettingsView::kOnboardingVersionKey), 2);
    EXPECT_EQ(session.storedAppSuite()->boolean(QuillvaneSettingsView::kDidCompleteOnboardingKey).toOptional(), true);

    // The overview says everything is ready.
    card = window().currentPage()->findChild<QWidget *>(QStringLiteral("situationCard"));
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(labels(card).contains(GetParam().readyEyebrow)) << labels(card).join(u'|').toStdString();
    EXPECT_EQ(card->findChild<QAbstractButton *>(), nullptr);
    screenshot(&window(), QStringLiteral("overview"));

    // Caps Lock conversion off on the input-method page: one notification,
    // which the input method's own bus connection receives after the save.
    TriggerFlagsCache inputMethodFlags;
    EXPECT_TRUE(inputMethodFlags.current(inputMethod).capsLockConversionEnabled);
    DBusNotificationCenter inputMethodBus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"inputMethod"_qs));
    QList<bool> capsLockSeenOnNotice;
    const auto observation = inputMethodBus.observe(kSettingsDidChangeNotificationName, [&] {
        capsLockSeenOnNotice.append(TriggerFlags::load(inputMethod).capsLockConversionEnabled);
    });
    // A marker from the application's connection: once it arrives, everything
    // the application posted before it has arrived too.
    const QString marker = u"com.halvoric.quillvane.test.marker"_qs;
    int markers = 0;
    const auto markerObservation = inputMethodBus.observe(marker, [&markers] { ++markers; });
    DBusNotificationCenter appBus(QDBusConnection::sessionBus());
    appBus.post(marker);
    ASSERT_TRUE(session.runUntil([&] { return markers == 1; }));

    selectSection(MacSettingsSection::inputMethod);
    click(window().currentPage(), QStringLiteral("capsLockConversionSwitch"));
    appBus.post(marker);
    ASSERT_TRUE(session.runUntil([&] { return markers == 2; }));
    EXPECT_EQ(capsLockSeenOnNotice, QList<bool>{false});
    EXPECT_FALSE(inputMethodFlags.current(inputMethod).capsLockConversionEnabled);
}

INSTANTIATE_TEST_SUITE_P(DesktopLanguages, SettingsAppEndToEndTest,
                         ::testing::Values(Language{"en", u"en-US"_qs, u"Start Setup"_qs, u"Ready"_qs},
                                           Language{"zh", u"zh-CN"_qs, u"开始设置"_qs, u"就绪"_qs}),
                         [](const ::testing::TestParamInfo<Language> &info) { return std::string(info.param.name); });

} // namespace
} // namespace test
} // namespace quill
