/*
 * Checks the functions that turn one Inputs value into the overview page's situation card, status
 * rows, update card and shortcut hint. Two builders return inputs with everything in place, and
 * the tests change a few fields of a copy and compare the outcome. Inputs describes the user
 * twice: as setup signals in facts, which decide the steps on the card, and as fields beside them,
 * such as consentGranted and installation, which the status rows show. A change to one side does
 * not reach the other, so a test has to edit the side that the checked function reads.
 */
#include "app/account/model/AccountTexts.h"
#include "app/setup/model/OverviewPageModel.h"
#include "tests/app/setup/SetupPageFixture.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

namespace Page = OverviewPage;
using State = MacSetupProgressState;
using Kind = Page::ActionKind;
using Section = MacSettingsSection;
using Install = InputMethodInstallationState;

// Fixed, so that number grouping such as "12,345" does not depend on the machine's own locale.
const QLocale kLocale(QLocale::English, QLocale::UnitedStates);

// A managed user with everything in place.
Page::Inputs readyManaged()
{
    // No wallet is set, so the ready card is titled "All set" instead of naming a balance.
    Page::Inputs in;
    in.facts.consentGranted = true;
    in.facts.keyboardEnabled = true;
    in.facts.signedIn = true;
    in.facts.creditsAvailable = true;
    in.facts.managedAccessReady = true;
    // Consent is held twice: the signal in facts closes the card's step, while this field feeds
    // the consent row.
    in.consentGranted = true;
    in.installation = Install::installed(QStringLiteral("1.2"), true);
    // The account row shows this address as long as there is no wallet to show a balance from.
    in.sessionEmail = QStringLiteral("ada@example.test");
    // Without this, a signed-in managed user with no wallet counts as still loading.
    in.hasCompletedBootstrap = true;
    // Clearing it takes the tick off the account row, even though the address is still shown.
    in.hasUnexpiredManagedCredential = true;
    return in;
}

Page::Inputs readyOwnKey()
{
    // Starts from the managed user, so the session, the credits and the managed access stay in
    // place. The own-key fields below must outweigh them.
    Page::Inputs in = readyManaged();
    // The service mode switches the account row to the own key, and usesOwnKey does the same for
    // the signals. Setting just one would describe two different users.
    in.settings.serviceMode = ServiceMode::customKey;
    in.facts.usesOwnKey = true;
    in.facts.ownKeyReady = true;
    in.facts.ownKeyLastCheckOK = true;
    // The row's counterpart to ownKeyLastCheckOK: it makes the row say "Connected", while the
    // signal completes the card's step.
    in.lastConnectionOK = true;
    in.isConfigured = true;
    in.activeModelLabel = QStringLiteral("Mini");
    return in;
}

QList<State> states(const Page::Card &card)
{
    // Drops the step names and keeps the states in order, so the cases below need not repeat any
    // wording.
    QList<State> out;
    for (const auto &item : card.progress)
        out.append(item.second);
    return out;
}

class OverviewPageModelTest : public ::testing::Test, public test::SetupPageFixture {
protected:
    // Language is the only choice left to a test; the context and the locale are the same for each
    // card.
    Page::Card cardFor(const Page::Inputs &in, bool chinese = false)
    {
        return Page::situationCard(in, context(), copy(chinese), kLocale);
    }
};

TEST_F(OverviewPageModelTest, SignalsToCard)
{
    struct Case {
        const char *name;
        // Applied to a fresh set of ready inputs, so a case states only what differs from a
        // finished setup.
        std::function<void(Page::Inputs &)> edit;
        // Chooses the starting point: readyOwnKey when true, readyManaged when false.
        bool ownKey;
        QString title;
        // In the order consent, input method, AI service. The first open step is current and later
        // open ones are pending. It is empty for the red cards, which report a problem after the
        // setup instead of counting steps.
        QList<State> progress;
        // Empty where the card must offer no button, as for a required update without a web
        // address.
        std::optional<Page::Action> action;
    };
    const auto select = [](QString title, Section section) {
        return Page::Action{std::move(title), true, Kind::selectSection, section};
    };
    // Actions are compared as a whole, so the section needs a value even for kinds that do not
    // lead to one; here that is overview.
    const auto act = [](QString title, Kind kind) { return Page::Action{std::move(title), true, kind, Section::overview}; };
    const QList<Case> cases{
        {"consent", [](Page::Inputs &in) { in.facts.consentGranted = false; }, false, "1 step left",
         {State::current, State::done, State::done}, act("Turn On", Kind::presentConsent)},
        {"keyboard not installed",
         [](Page::Inputs &in) {
             in.facts.keyboardEnabled = false;
             // With two steps open, the action belongs to the first. Consent is current and gives
             // the button, the input method waits as pending, and the title counts both: "2 steps
             // left".
             in.facts.consentGranted = false;
             in.installation = Install::notInstalled();
         },
         false, "2 steps left", {State::current, State::pending, State::done},
         act("Turn On", Kind::presentConsent)},
        {"keyboard installed, not enabled",
         [](Page::Inputs &in) {
             // The signal alone opens the step. The installation state then picks the button, here
             // "Enable in Settings" because the files are already there.
             in.facts.keyboardEnabled = false;
             in.installation = Install::installed("1.2", false);
         },
         false, "1 step left", {State::done, State::current, State::done},
         act("Enable in Settings", Kind::openKeyboardSettings)},
        {"keyboard installed, not enabled, outside GNOME",
         [](Page::Inputs &in) {
             in.facts.keyboardEnabled = false;
             in.installation = Install::installed("1.2", false);
             // Changes the button's text, not its kind: the same action leads to whichever place
             // the desktop uses.
             in.keyboardSettings = KeyboardSettingsPlace::ibusPreferences;
         },
         false, "1 step left", {State::done, State::current, State::done},
         act("Add in IBus Preferences", Kind::openKeyboardSettings)},
        {"keyboard installed while IBus does not run",
         [](Page::Inputs &in) {
             in.facts.keyboardEnabled = false;
             // Nothing needs installing in this state, so the button starts IBus instead.
             in.installation = Install::ibusNotRunning("1.2");
         },
         false, "1 step left", {State::done, State::current, State::done},
         act("Start IBus", Kind::startIbus)},
        {"keyboard without a source",
         [](Page::Inputs &in) {
             in.facts.keyboardEnabled = false;
             // With no source there is nothing to install, so the button leads to the input method
             // page instead of offering an install.
             in.installation = Install::sourceUnavailable();
         },
         false, "1 step left", {State::done, State::current, State::done},
         select("Open Input Method Settings", Section::inputMethod)},
        {"keyboard damaged",
         [](Page::Inputs &in) {
             in.facts.keyboardEnabled = false;
             // A damaged installation is repaired by the install action, under another title.
             in.installation = Install::damaged("x");
         },
         false, "1 step left", {State::done, State::current, State::done},
         act("Repair Installation", Kind::install)},
        {"account",
         [](Page::Inputs &in) {
             in.facts.signedIn = false;
             // Empty means the credits are not known, which keeps the step open. False, as in the
             // "balance exhausted" case, means they are used up and gives a red card.
             in.facts.creditsAvailable.reset();
             in.facts.managedAccessReady = false;
         },
         false, "1 step left", {State::done, State::done, State::current},
         act("Sign In", Kind::signIn)},
        {"credits unknown", [](Page::Inputs &in) { in.facts.creditsAvailable.reset(); }, false, "1 step left",
         {State::done, State::done, State::current}, select("Open Account & Credits", Section::account)},
        {"service", [](Page::Inputs &in) { in.facts.managedAccessReady = false; }, false, "1 step left",
         {State::done, State::done, State::current}, select("Open Account & Credits", Section::account)},
        {"connection", [](Page::Inputs &in) { in.facts.ownKeyReady = false; }, true, "1 step left",
         {State::done, State::done, State::current}, select("Set Up Connection", Section::account)},
        // Entered (a provider switched to, say), not checked since.
        {"connection not checked", [](Page::Inputs &in) { in.facts.ownKeyLastCheckOK.reset(); }, true, "1 step left",
         {State::done, State::done, State::current}, select("Set Up Connection", Section::account)},
        // Entered and checked, but the keyring would not store the key.
        {"connection not stored",
         [](Page::Inputs &in) {
             // An empty check result is shared with the "connection not checked" case, which says
             // "Set Up Connection". Only the flag below turns that into "Check Connection".
             in.facts.ownKeyLastCheckOK.reset();
             in.keyNotStored = true;
         },
         true, "1 step left", {State::done, State::done, State::current}, select("Check Connection", Section::account)},
        {"balance exhausted", [](Page::Inputs &in) { in.facts.creditsAvailable = false; }, false, "Out of credits", {},
         select("Get Credits", Section::account)},
        {"connection failed", [](Page::Inputs &in) { in.facts.ownKeyLastCheckOK = false; }, true,
         "Conversion unavailable", {}, select("Check Connection", Section::account)},
        {"key expired", [](Page::Inputs &in) { in.facts.ownKeyExpired = true; }, true, "Conversion unavailable", {},
         select("Check Connection", Section::account)},
        {"full access off", [](Page::Inputs &in) { in.facts.fullAccess = false; }, false, "Conversion unavailable", {},
         act("Open Settings", Kind::openKeyboardSettings)},
        {"update required, no address", [](Page::Inputs &in) { in.facts.updateRequired = true; }, false,
         "Update required", {}, std::nullopt},
        {"update required, ftp address",
         [](Page::Inputs &in) {
             in.facts.updateRequired = true;
             // A valid address that is not a web address gives no button, just like none at all.
             // The card itself stays.
             in.updateURL = QUrl("ftp://example.test/app");
         },
         false, "Update required", {}, std::nullopt},
        {"update required", [](Page::Inputs &in) {
             in.facts.updateRequired = true;
             in.updateURL = QUrl("https://example.test/app");
         },
         false, "Update required", {}, act("Update App", Kind::openUpdateURL)},
    };
    for (const Case &c : cases) {
        // Built anew for each case, so that edits do not add up from one to the next.
        Page::Inputs in = c.ownKey ? readyOwnKey() : readyManaged();
        c.edit(in);
        const Page::Card card = cardFor(in);
        EXPECT_EQ(card.title, c.title) << c.name;
        EXPECT_EQ(states(card), c.progress) << c.name;
        EXPECT_EQ(card.action, c.action) << c.name;
        // The tint has no column because it follows from the progress: no steps means red, and a
        // list of steps means no tint.
        EXPECT_EQ(card.tint, c.progress.isEmpty() ? Page::Tint::red : Page::Tint::none) << c.name;
    }
    // Default inputs stand for a user who has done nothing yet, and the card must treat that as
    // setup.
    EXPECT_EQ(cardFor(Page::Inputs()).eyebrow, "Setup");
    // Same state as the "connection not stored" case, built again to check the message, which the
    // table leaves out.
    Page::Inputs notStored = readyOwnKey();
    notStored.facts.ownKeyLastCheckOK.reset();
    notStored.keyNotStored = true;
    EXPECT_EQ(cardFor(notStored).message, u"The connection works, but the API key could not be saved in the keyring. "
                                          u"Unlock the keyring, or create a default keyring if there is none, then press "
                                          u"Check Connection again."_qs);
    EXPECT_TRUE(cardFor(notStored, true).message.startsWith(u"连接正常，但 API Key 未能保存到密钥环。"));
    // This value is changed step by step through the checks below, so their order matters: the
    // place set for IBus Preferences still holds when the installation changes.
    Page::Inputs keyboard = readyManaged();
    keyboard.facts.keyboardEnabled = false;
    keyboard.installation = Install::notInstalled();
    EXPECT_EQ(cardFor(keyboard, true).message, u"安装输入法组件，然后在“设置 › 键盘 › 输入源”中添加 Quillvane。"_qs);
    EXPECT_EQ(cardFor(keyboard).message, u"Install the input method, then add Quillvane under Settings › Keyboard › Input Sources."_qs);
    keyboard.keyboardSettings = KeyboardSettingsPlace::ibusPreferences;
    EXPECT_EQ(cardFor(keyboard).message, u"Install the input method, then in IBus Preferences choose Input Method › Add "
                                         u"and pick Quillvane under Other."_qs);
    EXPECT_EQ(cardFor(keyboard, true).message, u"安装输入法组件，然后在“IBus 首选项”中选择“输入法 › 添加”，在“其他”中选中 Quillvane。"_qs);
    // Once the files are installed the message stops explaining how to add the input method and
    // names what blocks it instead.
    keyboard.installation = Install::ibusNotRunning("1.2");
    EXPECT_EQ(cardFor(keyboard).message,
              u"Quillvane is installed, but IBus is not running, so no application can reach it. Start IBus to go on."_qs);
    // Row 0 is the input method. Its detail follows from the installation state.
    EXPECT_EQ(Page::statusRows(keyboard, copy(true), kLocale)[0].detail, u"已安装 · IBus 未运行"_qs);
    // Chinese uses one form for any number, while English has to tell "1 step" from "2 steps".
    EXPECT_EQ(Page::stepsLeftTitle(1, copy(true)), "还差 1 步");
    EXPECT_EQ(Page::stepsLeftTitle(4, copy(true)), "还差 4 步");
}

// A first start, and the same user once consent and the input method are
// done: signing in or taking the own key counts as one step, in one list.
TEST_F(OverviewPageModelTest, TheStepsAreCountedAlikeOnEitherRoad)
{
    for (const bool chinese : {false, true}) {
        for (const bool firstStart : {true, false}) {
            SCOPED_TRACE(testing::Message() << "chinese " << chinese << ", first start " << firstStart);
            Page::Inputs managed = readyManaged();
            // The managed road is left open by signing out, which takes the credits and the
            // managed access along.
            managed.facts.signedIn = false;
            managed.facts.creditsAvailable.reset();
            managed.facts.managedAccessReady = false;
            Page::Inputs ownKey = readyOwnKey();
            // The own-key road is left open by a missing check result alone; the key itself counts
            // as entered.
            ownKey.facts.ownKeyLastCheckOK.reset();
            for (Page::Inputs *in : {&managed, &ownKey}) {
                // Both roads get the same two edits, so they can differ only in the last step. A
                // first start opens consent and the input method as well: 2 + 1 = 3 steps left,
                // otherwise 1.
                in->facts.consentGranted = !firstStart;
                in->facts.keyboardEnabled = !firstStart;
            }
            const Page::Card signingIn = cardFor(managed, chinese);
            const Page::Card withOwnKey = cardFor(ownKey, chinese);
            const char *left = chinese ? (firstStart ? "还差 3 步" : "还差 1 步") : (firstStart ? "3 steps left" : "1 step left");
            EXPECT_EQ(signingIn.title, left);
            EXPECT_EQ(withOwnKey.title, left);
            // Compares the step names along with their states, so neither road may word its list
            // differently.
            EXPECT_EQ(signingIn.progress, withOwnKey.progress);
            // The last step needs a name that fits both roads, so it speaks of the service and not
            // of an account or a key.
            EXPECT_EQ(signingIn.progress.last().first, chinese ? u"AI 服务" : u"AI service");
        }
    }
}

// Wherever the overview names the own-key road in Chinese, it names it as
// the account page's choice does: one term, not two.
TEST_F(OverviewPageModelTest, TheOwnKeyRoadHasOneNameInChinese)
{
    // Read from the account page's own texts instead of spelled out, so a new name there fails
    // this test until the overview uses it too.
    const QString name = copy(true).text(AccountPageTexts::ownKeySource);
    Page::Inputs signedOut = readyManaged();
    signedOut.facts.signedIn = false;
    signedOut.facts.creditsAvailable.reset();
    signedOut.facts.managedAccessReady = false;
    // The signed-out card offers a second way beside signing in, and its title has to name the own
    // key.
    const std::optional<Page::Action> alternative = cardFor(signedOut, true).alternative;
    // Stops the test here, because reading the title from an empty optional below would be
    // undefined behaviour.
    ASSERT_TRUE(alternative.has_value());
    // These are the ready card, the account row and the alternative. value(2) yields a default row
    // if there were fewer than three, so the check would fail on an empty title instead of reading
    // out of range.
    const QStringList named = {cardFor(readyOwnKey(), true).title,
                               Page::statusRows(readyOwnKey(), copy(true), kLocale).value(2).title, alternative->title};
    for (const QString &text : named)
        EXPECT_TRUE(text.contains(name)) << text.toStdString();
}

TEST_F(OverviewPageModelTest, ReadyCardTitleAndMessage)
{
    Page::Inputs in = readyManaged();
    in.settings.enabledLanguages = {InputLanguage::english, InputLanguage::chinese, InputLanguage::japanese};
    Page::Card card = cardFor(in);
    EXPECT_EQ(card.eyebrow, "Ready");
    EXPECT_EQ(card.tint, Page::Tint::green);
    EXPECT_EQ(card.title, "All set");
    EXPECT_FALSE(card.action.has_value());
    // Taken from the function instead of spelled out, so the message check below covers how the
    // parts are joined, not the language names.
    const QString names = Page::outputLanguagesText(in.settings, context(), copy());
    EXPECT_EQ(card.message, "Outputs " + names + " · Switch to Quillvane, then press Caps Lock to convert");
    // Three languages are enabled but one separator is expected, so two names are listed. Chinese
    // joins them with its own mark.
    EXPECT_EQ(names.count(", "), 1);
    EXPECT_EQ(Page::outputLanguagesText(in.settings, context(), copy(true)).count(u'、'), 1);

    // The optional must hold a wallet before its balance can be set. From then on the title is the
    // balance, 12345 grouped as "12,345 credits", and no longer "All set".
    in.wallet = QuillvaneWalletSummary{};
    in.wallet->balanceCredits = 12345;
    EXPECT_EQ(cardFor(in).title, "12,345 credits");
    EXPECT_EQ(cardFor(readyOwnKey()).title, "Using your own API key");

    struct Hint {
        bool caps;
        bool optionReturn;
        // The Caps key converts on this desktop (GNOME's).
        bool capsKeyConverts;
        // Empty when no key that is switched on converts on this desktop.
        std::optional<QString> english;
        // The Chinese hints end in a space because the ready message puts more text right after
        // the key name.
        std::optional<QString> chinese;
    };
    // Caps Lock is named first when both keys convert. In the fourth row it is on but only locks
    // capitals, so the hint has to fall back to Alt+Return.
    for (const Hint &h : QList<Hint>{{true, true, true, "press Caps Lock", "短按 Caps Lock "},
                                     {false, true, true, "press Alt+Return", "按 Alt+Return "},
                                     {false, false, true, std::nullopt, std::nullopt},
                                     // Another desktop: Caps Lock locks capitals there.
                                     {true, true, false, "press Alt+Return", "按 Alt+Return "},
                                     {true, false, false, std::nullopt, std::nullopt}}) {
        AISettings settings;
        settings.capsLockConversionEnabled = h.caps;
        settings.optionReturnConversionEnabled = h.optionReturn;
        // On in each row, including those that expect no hint: a key that opens the action menu is
        // no replacement for one that converts.
        settings.capsLockActionMenuEnabled = true;
        EXPECT_EQ(Page::shortcutHint(settings, h.capsKeyConverts, copy()), h.english);
        EXPECT_EQ(Page::shortcutHint(settings, h.capsKeyConverts, copy(true)), h.chinese);
    }
    AISettings englishOnly;
    // An empty list is valid and means English only, so the message has its own wording instead of
    // an empty list of names.
    englishOnly.enabledLanguages = {};
    EXPECT_EQ(Page::readyMessage(englishOnly, true, context(), copy(true)), "输出仅保留英文 · 切换到 Quillvane 后短按 Caps Lock 转换");
    // The second argument says whether the Caps key converts. With the default settings, false
    // makes the message name Alt+Return.
    EXPECT_EQ(Page::readyMessage(englishOnly, false, context(), copy()),
              "Outputs English only · Switch to Quillvane, then press Alt+Return to convert");

    // No key that is on converts here (Caps Lock alone where the Caps key
    // keeps locking capitals): not ready, and the way out.
    in = readyOwnKey();
    // Both edits are needed, since Alt+Return would still convert if it were left on. The setup
    // signals stay complete, so the red card comes from the shortcuts alone.
    in.capsKeyConverts = false;
    in.settings.optionReturnConversionEnabled = false;
    for (const bool chinese : {false, true}) {
        card = cardFor(in, chinese);
        EXPECT_EQ(card.tint, Page::Tint::red);
        EXPECT_EQ(card.eyebrow, chinese ? "需要处理" : "Needs attention");
        EXPECT_EQ(card.title, chinese ? "没有可用的转换键" : "No Convert key works here");
        // The button turns on the key that does work here, so the user need not look for the
        // setting.
        EXPECT_EQ(card.action, (Page::Action{chinese ? u"开启 Alt+Return"_qs : u"Turn On Alt+Return"_qs, true,
                                             Kind::turnOnAltReturn, Section::overview}));
    }
}

TEST_F(OverviewPageModelTest, LoadingRuleAndAccountRow)
{
    // Signed in, managed, no wallet yet: loading until the start-up ends.
    Page::Inputs in = readyManaged();
    // Loading needs four things at once: a session, the managed service, no wallet and a start-up
    // still running. The checks below take them away one at a time.
    in.hasCompletedBootstrap = false;
    EXPECT_TRUE(Page::isLoadingAccount(in));
    in.wallet = QuillvaneWalletSummary{};
    EXPECT_FALSE(Page::isLoadingAccount(in));
    // Puts the wallet condition back, so that the next check fails to load because of the own key
    // alone.
    in.wallet.reset();
    in.facts.usesOwnKey = true;
    EXPECT_FALSE(Page::isLoadingAccount(in));
    in.facts.usesOwnKey = false;
    // Without a session there is no account to wait for.
    in.sessionEmail.reset();
    EXPECT_FALSE(Page::isLoadingAccount(in));
    in = readyManaged();
    // With the start-up over, a missing wallet no longer counts as loading, and the row falls back
    // to the address.
    EXPECT_FALSE(Page::isLoadingAccount(in));
    EXPECT_EQ(Page::accountStatus(in, copy(), kLocale), "ada@example.test");

    struct Case {
        const char *name;
        // These edits touch the fields beside facts, because that is where the account row gets
        // its text and its tick.
        std::function<void(Page::Inputs &)> edit;
        QString title;
        QString detail;
        bool ok;
    };
    const QList<Case> cases{
        {"managed, signed out", [](Page::Inputs &in) { in.sessionEmail.reset(); }, "Quillvane account",
         "Sign in required", true},
        {"managed, wallet", [](Page::Inputs &in) {
             in.wallet = QuillvaneWalletSummary{};
             in.wallet->balanceCredits = 500;
             // The tick follows the wallet's status and not the number: 500 credits are shown, yet
             // the row is not ok.
             in.wallet->walletStatus = QuillvaneWalletStatus::empty;
         },
         "Quillvane account", "500 credits", false},
        {"managed, no credential", [](Page::Inputs &in) { in.hasUnexpiredManagedCredential = false; },
         "Quillvane account", "ada@example.test", false},
        // No tick beside "Connect to continue": the input method has not got it.
        {"own key, never checked", [](Page::Inputs &in) { in.settings.serviceMode = ServiceMode::customKey; },
         "Your own API key", "Mini · Connect to continue", false},
        {"own key, connected", [](Page::Inputs &in) {
             in.settings.serviceMode = ServiceMode::customKey;
             in.lastConnectionOK = true;
         },
         "Your own API key", "Mini · Connected", true},
        {"own key, failed", [](Page::Inputs &in) {
             in.settings.serviceMode = ServiceMode::customKey;
             in.lastConnectionOK = false;
         },
         "Your own API key", "Connection failed", false},
        {"own key, expired though the check passed", [](Page::Inputs &in) {
             in.settings.serviceMode = ServiceMode::customKey;
             in.lastConnectionOK = true;
             // An expired key outweighs a check that passed, both in the text and for the tick.
             in.keyExpired = true;
         },
         "Your own API key", "API key expired", false},
        {"own key, incomplete", [](Page::Inputs &in) {
             in.settings.serviceMode = ServiceMode::customKey;
             in.lastConnectionOK = true;
             // A passed check is not enough while the connection is incomplete; the row asks to
             // connect again.
             in.isConfigured = false;
         },
         "Your own API key", "Mini · Connect to continue", false},
        // Checked and entered: only the keyring's answer is missing.
        {"own key, checked but not stored", [](Page::Inputs &in) {
             in.settings.serviceMode = ServiceMode::customKey;
             // The check result stays empty here, as in the "never checked" case, so this flag
             // alone changes the text. The row has no tick either way.
             in.keyNotStored = true;
         },
         "Your own API key", "Mini · Key not saved in the keyring: check the connection again", false},
    };
    for (const Case &c : cases) {
        Page::Inputs row = readyManaged();
        row.activeModelLabel = QStringLiteral("Mini");
        // Set before the edit, so that the incomplete case can take it back. The managed rows
        // ignore both this and the label.
        row.isConfigured = true;
        c.edit(row);
        const QList<Page::StatusRow> rows = Page::statusRows(row, copy(), kLocale);
        // Stops the test before rows[2] is read, because an index out of range is not a plain test
        // failure.
        ASSERT_EQ(rows.size(), 3);
        EXPECT_EQ(rows[2].title, c.title) << c.name;
        EXPECT_EQ(rows[2].detail, c.detail) << c.name;
        EXPECT_EQ(rows[2].isOK, c.ok) << c.name;
        // Whatever its state, this row leads to the account page.
        EXPECT_EQ(rows[2].section, Section::account);
    }
    Page::Inputs notStored = readyManaged();
    notStored.settings.serviceMode = ServiceMode::customKey;
    notStored.activeModelLabel = QStringLiteral("Mini");
    notStored.keyNotStored = true;
    // Asks for the status text directly, without a row, to cover the Chinese wording that the
    // table leaves out.
    EXPECT_EQ(Page::accountStatus(notStored, copy(true), kLocale), u"Mini · API Key 尚未存入密钥环，请再次检查连接"_qs);
}

TEST_F(OverviewPageModelTest, InputMethodAndConsentRows)
{
    Page::Inputs in = readyManaged();
    in.installation = Install::updateAvailable("1.1", "1.2");
    // The signal in facts still says granted. The row must follow this field, so it asks to turn
    // consent on.
    in.consentGranted = false;
    const QList<Page::StatusRow> rows = Page::statusRows(in, copy(), kLocale);
    EXPECT_EQ(rows[0].detail, "Update available 1.1 → 1.2");
    // An older version still works as installed, but the row withholds the tick until it is
    // updated.
    EXPECT_FALSE(rows[0].isOK);
    EXPECT_EQ(rows[0].section, Section::inputMethod);
    EXPECT_EQ(rows[1].detail, "Turn on to use Convert, Polish, and Explain");
    EXPECT_FALSE(rows[1].isOK);
    EXPECT_EQ(rows[1].section, Section::conversion);

    in.isUpdateAvailable = true;
    // With no address there is nowhere to send the user, so the card tells of the update without a
    // button.
    EXPECT_FALSE(Page::updateCard(in, copy()).action.has_value());
    in.updateURL = QUrl("https://example.test/download");
    const Page::Card update = Page::updateCard(in, copy());
    ASSERT_TRUE(update.action.has_value());
    // An optional update must not press for attention, so its button is not the prominent one.
    EXPECT_FALSE(update.action->prominent);
    EXPECT_EQ(update.title, "Update available");
    // Only a web address goes to the browser.
    for (const char *address : {"file:///usr/bin/xterm", "javascript:alert(1)", "smb://host/share"}) {
        // The update stays available throughout, so the address alone decides whether there is a
        // button. Each of these parses as a URL, which is why the scheme has to be checked and not
        // just validity.
        in.updateURL = QUrl(address);
        EXPECT_FALSE(Page::updateCard(in, copy()).action.has_value()) << address;
    }
}

} // namespace
} // namespace quill
