#include "app/account/AccountCreditsSettingsView.h"
#include "app/program/SettingsPages.h"
#include "app/shell/installer/SetupSituation.h"
#include "inputmethod/controller/ActionSettingsCache.h"
#include "inputmethod/controller/SyncedCredentialMerge.h"
#include "shared/settings/KeychainItemStore.h"
#include "shared/settings/LocalBYOKKeychain.h"
#include "tests/app/shell/window/SettingsWindowFixture.h"
#include "tests/support/http/LoopbackAIService.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace quill::test {
namespace {

// The account page as the program registers it, inside the real window: the
// root's settings, account store and system state are the page's.
class AccountPageInWindowTest : public SettingsWindowFixture {
protected:
    AccountCreditsSettingsView *accountPage()
    {
        if (root().selection().value() != MacSettingsSection::account)
            root().selection().set(MacSettingsSection::account);
        auto *page = dynamic_cast<AccountCreditsSettingsView *>(window().currentPage());
        if (page)
            page->rebuild();
        return page;
    }
    AISettings ownKey(const QString &model)
    {
        AISettings settings;
        settings.serviceMode = ServiceMode::customKey;
        settings.byokProviderID = rawValue(BYOKProvider::openAICompatible);
        settings.baseURL = ai.baseURL(QStringLiteral("/v1"));
        settings.model = model;
        settings.apiKey = QStringLiteral("sk-own");
        return settings;
    }
    // Clicks the button of that name on the account page as the pointer would
    // (the focus leaves a field being edited).
    void click(const QString &name)
    {
        auto *button = accountPage()->findChild<QPushButton *>(name);
        ASSERT_TRUE(button && button->isVisible() && button->isEnabled()) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Clicks Check Connection and serves the loop until the check has ended.
    void checkConnection()
    {
        click(QStringLiteral("checkConnectionButton"));
        ASSERT_TRUE(spinUntil([this] { return !result().isEmpty(); }));
    }
    // The check's result as the account page shows it; empty when none.
    QString result()
    {
        auto *label = accountPage()->findChild<QLabel *>(QStringLiteral("connectionResult"));
        return label ? label->text() : QString();
    }
    SetupSituation situation()
    {
        return SetupSituation::evaluate(root().system().setupSignals(root().settings().value(), root().accountStore()));
    }
    void TearDown() override
    {
        // The page's appearance refresh ends before the control plane goes.
        spinUntil([this] { return !root().accountStore().isBusy(); });
        SettingsWindowFixture::TearDown();
    }

    LoopbackAIService ai{LoopbackHttpServer::Scheme::http};
};

TEST_F(AccountPageInWindowTest, APassedCheckIsAcceptedByTheWindowAndRecordedInItsSystemState)
{
    pages = settingsPages();
    ASSERT_TRUE(showAndAppear());
    LastConnectionStatus::set(false, fakes.settings());
    root().system().refresh();
    ASSERT_EQ(root().system().lastConnectionOK(), false);

    // An edited connection stays out of storage until it passes; the edit
    // clears the recorded result in the suite and in the system state.
    AccountCreditsSettingsView *page = accountPage();
    ASSERT_NE(page, nullptr);
    root().settings().set(ownKey(QStringLiteral("m1")));
    page->rebuild();
    EXPECT_EQ(root().system().lastConnectionOK(), std::nullopt);
    EXPECT_EQ(LastConnectionStatus::get(fakes.settings()), std::nullopt);
    EXPECT_NE(stored().baseURL, ai.baseURL(QStringLiteral("/v1")));

    auto *check = page->findChild<QPushButton *>(QStringLiteral("checkConnectionButton"));
    ASSERT_TRUE(check && check->isEnabled());
    check->click();
    ASSERT_TRUE(spinUntil([this] { return root().system().lastConnectionOK() == true; }));
    EXPECT_EQ(LastConnectionStatus::get(fakes.settings()), true);
    EXPECT_EQ(stored().baseURL, ai.baseURL(QStringLiteral("/v1")));
    EXPECT_EQ(stored().model, u"m1");
    EXPECT_EQ(root().activeSettings().model, u"m1") << "the window accepted the verified connection";

    // The next edit of the model is the window's to save, and clears the result again.
    root().settings().update([](AISettings &s) { s.model = QStringLiteral("m2"); });
    EXPECT_EQ(root().system().lastConnectionOK(), std::nullopt);
    EXPECT_EQ(LastConnectionStatus::get(fakes.settings()), std::nullopt);
}

// The service takes the key but the keyring has no default collection: the
// page says so and what to do, and the guide, the overview and the input
// method agree that setup is not complete; the key waits in its field, and
// the same check passes once the keyring works.
TEST_F(AccountPageInWindowTest, AKeyTheKeyringRefusesIsSetUpNowhereUntilItIsStored)
{
    pages = settingsPages();
    AIDataConsent::grant(fakes.settings());
    fakes.installEnabledInputMethod();
    ASSERT_TRUE(showAndAppear());
    // The guide sent the user here to connect the own key.
    root().openSectionFromOnboarding(MacSettingsSection::account);
    fakes.keychain.setPersistentStatus(FakeKeychainStore::Operation::add, KeychainStatus::notAvailable);
    root().settings().set(ownKey(QStringLiteral("m1")));
    checkConnection();

    EXPECT_TRUE(result().contains(u"could not be saved in the keyring")) << result().toStdString();
    // The typed key waits to be stored: no stored key to replace.
    const auto keyWaits = [this] {
        EXPECT_EQ(accountPage()->findChild<QLineEdit *>(QStringLiteral("apiKeyField"))->text(), u"sk-own");
        EXPECT_EQ(accountPage()->findChild<QPushButton *>(QStringLiteral("replaceKeyButton")), nullptr);
    };
    keyWaits();
    EXPECT_EQ(root().system().lastConnectionOK(), std::nullopt);
    EXPECT_EQ(situation(), SetupSituation::setup(SetupSituation::Step::connection));
    EXPECT_EQ(window().onboardingSheet(), nullptr) << "the guide does not come back to say setup is complete";
    EXPECT_FALSE(stored().isConfigured(fakes.settings())) << "the input method finds no key";
    // The overview says what stands in the way, as the page does.
    root().selection().set(MacSettingsSection::overview);
    const auto texts = [this](const char *name) {
        QStringList texts;
        const QWidget *part = window().currentPage()->findChild<QWidget *>(QString::fromLatin1(name));
        for (const QLabel *label : part->findChildren<QLabel *>())
            texts.append(label->text());
        for (const QPushButton *button : part->findChildren<QPushButton *>())
            texts.append(button->text());
        return texts.join(u'|');
    };
    EXPECT_TRUE(texts("statusRow2").contains(u"Key not saved in the keyring: check the connection again"))
        << texts("statusRow2").toStdString();
    EXPECT_TRUE(texts("situationCard").contains(u"could not be saved in the keyring")) << texts("situationCard").toStdString();
    EXPECT_TRUE(texts("situationCard").contains(u"Check Connection")) << texts("situationCard").toStdString();
    keyWaits();

    fakes.keychain.setPersistentStatus(FakeKeychainStore::Operation::add, std::nullopt);
    checkConnection();
    EXPECT_EQ(result(), u"Connected");
    EXPECT_NE(accountPage()->findChild<QPushButton *>(QStringLiteral("replaceKeyButton")), nullptr);
    EXPECT_EQ(root().system().lastConnectionOK(), true);
    EXPECT_TRUE(situation().isReady());
    EXPECT_NE(window().onboardingSheet(), nullptr) << "the guide comes back";
    EXPECT_EQ(stored().apiKey, u"sk-own");
}

// The input method runs with the accepted key; the user replaces it, with
// provider and model unchanged, and the check passes. The engine's next
// action starts from the new key: the window tells the input method once
// both keychain items hold it, so neither the engine's read nor its merge of
// the synchronised record can find the old one.
TEST_F(AccountPageInWindowTest, AReplacedKeyIsWhatTheInputMethodsNextActionSends)
{
    pages = settingsPages();
    fakes.suites.standardSuite()->seed(QuillvaneSettingsView::kOnboardingVersionKey, QuillvaneSettingsView::kOnboardingDoneVersion);
    AISettings accepted = ownKey(QStringLiteral("m1"));
    accepted.apiKey = QStringLiteral("sk-old");
    ASSERT_TRUE(accepted.save({BYOKProvider::openAICompatible}, fakes.settings()));
    LastConnectionStatus::set(true, fakes.settings());
    // The input method's action settings and synced-key merge, wired as its program wires them.
    ActionSettingsCache engine(fakes.settings(), fakes.clock, fakes.refreshGate, fakes.notifications);
    SyncedCredentialMerge merge(fakes.settings(), engine);
    engine.refresh();
    const auto nextActionsKey = [&engine] { return runTask(engine.current()).settings.apiKey; };
    ASSERT_EQ(nextActionsKey(), u"sk-old");
    const KeychainItem localItem = KeychainItems::byokKey(LocalBYOKKeychain::accountFor(rawValue(BYOKProvider::openAICompatible)));
    const QString syncedAccount = SyncedCredentialKeychain::accountFor(rawValue(BYOKProvider::openAICompatible));
    // What the keychain holds whenever the input method hears of a change.
    QStringList heldWhenTold;
    const auto observation = fakes.notifications.observe(kSettingsDidChangeNotificationName, [&] {
        const KeychainRead<QString> local = readKeychainString(fakes.keychain, localItem);
        const std::optional<SyncedBYOKCredential> synced = SyncedCredentialKeychain::read(fakes.keychain, syncedAccount);
        heldWhenTold.append(local.value_or(std::nullopt).value_or(QString()) + u'|'
                            + (synced ? synced->apiKey : QString()));
    });
    ASSERT_TRUE(showAndAppear());

    ASSERT_NE(accountPage(), nullptr);
    click(QStringLiteral("replaceKeyButton"));
    auto *key = accountPage()->findChild<QLineEdit *>(QStringLiteral("apiKeyField"));
    ASSERT_TRUE(key && key->text().isEmpty());
    QTest::keyClicks(key, QStringLiteral("sk-new"));
    checkConnection();
    ASSERT_EQ(result(), u"Connected");
    fakes.clock.advance(ActionSettingsCache::kQuietPeriod);

    EXPECT_EQ(nextActionsKey(), u"sk-new");
    ASSERT_FALSE(heldWhenTold.isEmpty()) << "the input method was never told";
    EXPECT_EQ(heldWhenTold.constLast(), u"sk-new|sk-new");
    EXPECT_EQ(stored().apiKey, u"sk-new") << "the engine's merge put nothing older back";
}

// A check that passed stays shown as the window's sections are visited, as
// the overview's account row keeps saying "Connected"; an edit ends it.
TEST_F(AccountPageInWindowTest, APassedCheckIsStillShownWhenThePageIsVisitedAgain)
{
    pages = settingsPages();
    ASSERT_TRUE(showAndAppear());
    root().settings().set(ownKey(QStringLiteral("m1")));
    AccountCreditsSettingsView *page = accountPage();
    ASSERT_NE(page, nullptr);
    page->findChild<QPushButton *>(QStringLiteral("checkConnectionButton"))->click();
    ASSERT_TRUE(spinUntil([this] { return root().system().lastConnectionOK() == true; }));

    // The account page as drawn when it is shown again.
    const auto result = [this] {
        auto *label = accountPage()->findChild<QLabel *>(QStringLiteral("connectionResult"));
        return label ? label->text() : QString();
    };
    for (const MacSettingsSection away : {MacSettingsSection::overview, MacSettingsSection::inputMethod}) {
        SCOPED_TRACE(rawValue(away).toStdString());
        root().selection().set(away);
        ASSERT_NE(window().currentPage(), nullptr);
        if (away == MacSettingsSection::overview) {
            auto *row = window().currentPage()->findChild<QWidget *>(QStringLiteral("statusRow2"));
            QStringList texts;
            for (const QLabel *label : row->findChildren<QLabel *>())
                texts.append(label->text());
            EXPECT_TRUE(texts.join(u'|').contains(u"· Connected")) << texts.join(u'|').toStdString();
        }
        EXPECT_EQ(result(), u"Connected");
    }

    root().settings().update([](AISettings &s) { s.model = QStringLiteral("m2"); });
    root().selection().set(MacSettingsSection::overview);
    EXPECT_EQ(result(), QString());
}

// A screen reader's user explores "Quillvane Account | Your Own API Key" with
// the arrow keys after a passed check. The account road shows no outcome of
// what the user did not do here (the start-up that reached no service); back
// on the own key the check stands, so setup stays complete.
TEST_F(AccountPageInWindowTest, ArrowsOverTheTwoRoadsUndoNoFinishedSetup)
{
    pages = settingsPages();
    fakes.installEnabledInputMethod();
    AIDataConsent::grant(fakes.settings());
    controlPlane.failNext("GET", "/v1/client-policy", ScriptedAnswer::json(503, R"({"code":"busy"})"));
    ASSERT_TRUE(showAndAppear());
    ASSERT_TRUE(spinUntil([this] { return root().accountStore().hasCompletedBootstrap(); }));
    ASSERT_TRUE(root().accountStore().message().has_value());
    root().settings().set(ownKey(QStringLiteral("m1")));
    accountPage()->findChild<QPushButton *>(QStringLiteral("checkConnectionButton"))->click();
    ASSERT_TRUE(spinUntil([this] { return root().system().lastConnectionOK() == true; }));

    const auto arrow = [this](const char *from, Qt::Key key) {
        auto *road = accountPage()->findChild<QAbstractButton *>(QString::fromLatin1(from));
        ASSERT_NE(road, nullptr);
        QTest::keyClick(road, key);
    };
    ASSERT_NO_FATAL_FAILURE(arrow("ownKeySourceButton", Qt::Key_Left));
    EXPECT_EQ(root().settings().value().serviceMode, ServiceMode::quillCard);
    EXPECT_EQ(accountPage()->findChild<QLabel *>(QStringLiteral("storeMessage")), nullptr);

    ASSERT_NO_FATAL_FAILURE(arrow("managedSourceButton", Qt::Key_Right));
    EXPECT_EQ(root().settings().value().serviceMode, ServiceMode::customKey);
    EXPECT_EQ(root().system().lastConnectionOK(), true);
    EXPECT_EQ(LastConnectionStatus::get(fakes.settings()), true);
    root().system().refresh();
    const SetupSignals facts = root().system().setupSignals(root().settings().value(), root().accountStore());
    EXPECT_TRUE(SetupSituation::evaluate(facts).isReady());
    auto *result = accountPage()->findChild<QLabel *>(QStringLiteral("connectionResult"));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->text(), u"Connected");
}

TEST_F(AccountPageInWindowTest, ThePageFollowsTheWindowsLanguageAndActivation)
{
    pages = settingsPages();
    ASSERT_TRUE(showAndAppear());
    root().settings().set(ownKey(QStringLiteral("m1")));
    AccountCreditsSettingsView *page = accountPage();
    ASSERT_NE(page, nullptr);
    const auto title = [page] { return page->findChild<QLabel *>(QStringLiteral("pageTitle"))->text(); };
    EXPECT_EQ(title(), u"Account & Credits");

    root().interfaceLanguageRaw().set(QStringLiteral("simplifiedChinese"));
    page->rebuild();
    EXPECT_EQ(title(), u"账号与积分");
    EXPECT_EQ(page->findChild<QPushButton *>(QStringLiteral("checkConnectionButton"))->text(), u"检查连接");

    // Back in the window while signed in: the balance is asked for again
    // (here it finds no stored session and says so).
    ASSERT_TRUE(spinUntil([this] { return !root().accountStore().isBusy(); }));
    root().accountStore().setSessionEmail(u"ada@example.test"_qs);
    root().accountStore().setMessage(std::nullopt);
    activation.setActive(false);
    activation.setActive(true);
    EXPECT_TRUE(spinUntil([this] { return root().accountStore().message().has_value(); }));
}

// IBus ends while the account page shows: nothing set up here reaches the
// input method until it runs again, and the page says so (where to start it
// too), in the window's language; the notice goes once IBus runs.
TEST_F(AccountPageInWindowTest, ThePageSaysWhileIbusIsGone)
{
    pages = settingsPages();
    fakes.installEnabledInputMethod();
    ASSERT_TRUE(showAndAppear());
    root().settings().set(ownKey(QStringLiteral("m1")));
    ASSERT_NE(accountPage(), nullptr);
    // As drawn by the page itself, once the system state has told it.
    const auto notice = [this] {
        auto *label = window().currentPage()->findChild<QLabel *>(QStringLiteral("ibusNotice"));
        return label ? label->text() : QString();
    };
    EXPECT_EQ(notice(), QString());

    fakes.daemon.engines.reset();
    root().system().refresh();
    const QString notRunning = u"IBus is not running, so no application can reach Quillvane. Start IBus on the Overview "
                               u"or the Input Method page."_qs;
    EXPECT_TRUE(spinUntil([&] { return notice() == notRunning; })) << notice().toStdString();
    root().interfaceLanguageRaw().set(QStringLiteral("simplifiedChinese"));
    EXPECT_TRUE(spinUntil([&] { return notice() == u"IBus 没有运行，任何应用都无法使用 Quillvane。请在“概览”或“输入法”页面中启动 IBus。"_qs; }))
        << notice().toStdString();
    // One that runs without answering.
    fakes.daemon.unanswered = IbusDaemonFailure::notAnswering;
    root().system().refresh();
    EXPECT_TRUE(spinUntil([&] { return notice().startsWith(u"IBus 正在运行但没有响应"); })) << notice().toStdString();

    fakes.daemon.engines = QStringList{InputMethodNames::kEngineName};
    root().system().refresh();
    EXPECT_TRUE(spinUntil([&] { return notice().isEmpty(); })) << notice().toStdString();
}

} // namespace
} // namespace quill::test
