// The settings window as a newcomer meets it with a screen reader: the window
// with every page and the guide as the program registers them, in a process
// of its own on the test's desktop (tests/run-on-desktop.sh: accessibility
// switched on, openbox managing the windows), driven with keys and clicks
// through the accessibility bus's registry and read back over AT-SPI.

#include "app/account/model/AccountPageRules.h"
#include "app/account/model/AccountTexts.h"
#include "app/packs/model/LanguagePackTexts.h"
#include "app/program/SettingsPages.h"
#include "app/setup/model/SetupTexts.h"
#include "app/shell/installer/InstallerTexts.h"
#include "app/shell/onboarding/MacOnboardingFlow.h"
#include "app/shell/kit/KitTexts.h"
#include "app/shell/onboarding/MacOnboardingTexts.h"
#include "app/shell/settingsview/SettingsWindowTexts.h"
#include "shared/settings/BYOKProvider.h"
#include "shared/settings/LastActionStatus.h"
#include "shared/settings/MacInterfaceLanguage.h"
#include "tests/app/shell/window/SettingsWindowFixture.h"
#include "tests/support/app/ScreenReader.h"
#include "tests/support/app/WidgetTestApplication.h"
#include "tests/support/app/WindowProcess.h"

#include <QApplication>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <map>
#include <set>

namespace quill::test {
namespace {

// ---- the window's process ----

// The window over fakes in the state QUILL_WINDOW_STATE names, in the
// interface language QUILL_WINDOW_LANGUAGE names:
//   ready        set up: installed and enabled, an own key of Ark's whose
//                check passed (its models from a loopback server), consent
//                given, the guide finished (readyAccount: on the account page);
//   guide        the same with the guide open, at QUILL_WINDOW_GUIDE_STEP;
//   consentGuide the same without consent given;
//   signedOut    the guide finished and nothing else: the account page;
//   newcomer     installed and enabled, consent given, nothing else: the
//                overview (newcomerGuide: the guide open);
//   ownKeyToFill the same with the own key chosen and not filled in
//                (ownKeyToFillGuide: the guide open);
//   ibusStopped  set up, while IBus does not run: starting it (the overview's
//                button) makes it run;
//   keyRefused   installed and enabled, consent given, the guide finished,
//                an own key filled in whose check passed but which the
//                keyring would not store: the overview (keyRefusedGuide:
//                the guide open).
// Commands: "installationBreaks" (the daemon lists the input method no more
// and the application becomes active again), "signInFails" (the control plane
// refuses the next sign-in), "slowSignIn" and "slowCheck" (the next sign-in,
// the next connection check, refused after 6 s, as a slow service answers),
// "ibusStops" (the daemon ends, as the system state hears at once),
// "signInCode" (the sign-in's code, if any), "keyLength" (how long the own
// key typed so far is),
// "actionStatus <code>" (the input method tells how an action ended),
// "checks" (the connection checks the model server was asked for),
// "windows" (the X windows of the
// window and of its sheet or alert, if any), "idle" (once what was posted
// before, layouts included, is done).
class DesktopWindow : public SettingsWindowFixture {};

TEST_F(DesktopWindow, Serves)
{
    const QByteArray state = qgetenv("QUILL_WINDOW_STATE");
    if (state.isEmpty())
        GTEST_SKIP() << "runs in the window's process, which the desktop tests start";
    LoopbackHttpServer models;
    ScriptedAnswer list;
    list.body = R"({"object":"list","data":[{"id":"doubao-seed-2-0-mini-260428"},{"id":"deepseek-v3"}]})";
    models.answer("GET", "/v1/models", list);
    pages = settingsPages();
    messageBoxes = true;
    fakes.suites.standardSuite()->seed(kInterfaceLanguageKey, QString::fromLatin1(qgetenv("QUILL_WINDOW_LANGUAGE")));
    const bool guide = state == "guide" || state.endsWith("Guide");
    fakes.suites.standardSuite()->seed(QuillvaneSettingsView::kOnboardingVersionKey, qint64(guide ? 0 : 2));
    fakes.suites.standardSuite()->seed(MacOnboardingFlow::kStepKey, qEnvironmentVariableIntValue("QUILL_WINDOW_GUIDE_STEP"));
    if (state != "signedOut") {
        fakes.installEnabledInputMethod();
        if (state != "consentGuide")
            AIDataConsent::grant(fakes.settings());
    }
    if (state.startsWith("keyRefused")) {
        // Filled in and checked once the window is up (below): storage keeps
        // no key that was never accepted.
    } else if (state.startsWith("ownKeyToFill")) {
        root().settings().update([](AISettings &settings) { settings.serviceMode = ServiceMode::customKey; });
    } else if (state != "signedOut" && !state.startsWith("newcomer")) {
        LastConnectionStatus::set(true, fakes.settings());
        AISettings own;
        own.serviceMode = ServiceMode::customKey;
        own.byokProviderID = rawValue(BYOKProvider::ark);
        own.baseURL = QString::fromLatin1(models.baseUrl().toEncoded()) + QStringLiteral("/v1");
        own.model = QStringLiteral("doubao-seed-2-0-mini-260428");
        own.apiKey = QStringLiteral("sk-desktop-key");
        // Accepted first, so that storage keeps it.
        root().connectionVerified(own);
        root().settings().set(own);
    }
    if (state == "ibusStopped") {
        fakes.daemon.engines.reset();
        // The desktop starts the daemon the button asks for, which answers
        // before it has read its components, as a real one does, and is
        // heard starting; it lists the input method a check later.
        fakes.launcher.onStart = [this](const QString &program) {
            if (program != u"ibus-daemon")
                return;
            fakes.daemon.engines = QStringList();
            QMetaObject::invokeMethod(
                &root().system(),
                [this] {
                    root().system().refresh();
                    QMetaObject::invokeMethod(
                        &root().system(),
                        [this] {
                            fakes.daemon.engines = QStringList{InputMethodNames::kEngineName};
                            root().system().refresh();
                            fakes.clock.advance(std::chrono::seconds(1));
                        },
                        Qt::QueuedConnection);
                },
                Qt::QueuedConnection);
        };
    }
    root().system().refresh();
    if (state == "signedOut" || state == "readyAccount")
        root().selection().set(MacSettingsSection::account);
    ASSERT_TRUE(showAndAppear());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    if (state.startsWith("keyRefused")) {
        AISettings own;
        own.serviceMode = ServiceMode::customKey;
        own.byokProviderID = rawValue(BYOKProvider::openAICompatible);
        own.baseURL = QString::fromLatin1(models.baseUrl().toEncoded()) + QStringLiteral("/v1");
        own.model = QStringLiteral("m1");
        own.apiKey = QStringLiteral("sk-refused");
        root().settings().set(own);
        root().system().setKeyNotStored(root().settings().value());
    }

    serveCommands([this, &models](const QByteArray &command) -> QByteArray {
        if (command == "installationBreaks") {
            fakes.daemon.engines = QStringList();
            activation.setActive(false);
            activation.setActive(true);
            return command;
        }
        if (command == "ibusStops") {
            fakes.daemon.engines.reset();
            root().system().refresh();
            return command;
        }
        if (command == "signInFails") {
            controlPlane.failNext("POST", "/api/auth/device/code", ScriptedAnswer::json(503, R"({"code":"busy"})"));
            return command;
        }
        if (command == "slowSignIn") {
            controlPlane.failNext("POST", "/api/auth/device/code",
                                  ScriptedAnswer::json(503, R"({"code":"busy"})").after(std::chrono::seconds(6)));
            return command;
        }
        if (command == "slowCheck") {
            models.answer("POST", "/v1/chat/completions",
                          ScriptedAnswer::json(503, R"({"error":{"message":"busy"}})").after(std::chrono::seconds(6)));
            return command;
        }
        if (command == "signInCode")
            return command + ' ' + root().accountStore().deviceSignInCode().value_or(QString()).toUtf8();
        if (command == "keyLength")
            return command + ' ' + QByteArray::number(root().settings().value().apiKey.size());
        if (command.startsWith("actionStatus ")) {
            LastActionStatus::publish(quint8(command.mid(13).toUInt()), fakes.settings(), fakes.notifications);
            return command;
        }
        if (command == "checks") {
            const QList<ReceivedRequest> received = models.received();
            const auto checks = std::count_if(received.begin(), received.end(), [](const ReceivedRequest &request) {
                return request.method == "POST";
            });
            return command + ' ' + QByteArray::number(qint64(checks));
        }
        if (command == "idle") {
            QCoreApplication::sendPostedEvents();
            return command;
        }
        if (command == "windows") {
            QByteArray answer = command + ' ' + QByteArray::number(window().winId());
            if (QWidget *modal = QApplication::activeModalWidget())
                answer += ' ' + QByteArray::number(modal->winId());
            return answer;
        }
        return {};
    });
}

// ---- the screen reader's side ----

// The window on the test's desktop and a screen reader over it.
class SettingsWindowDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the test desktop (tests/run-on-desktop.sh)";
        ASSERT_TRUE(reader.isConnected()) << "no accessibility bus";
        // The loop that takes in the bus's focus events.
        widgetApplication();
        reader.followFocus();
    }

    void open(const char *state, const char *language = "english", int guideStep = 0)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUILL_WINDOW_STATE"), QString::fromLatin1(state));
        environment.insert(QStringLiteral("QUILL_WINDOW_LANGUAGE"), QString::fromLatin1(language));
        environment.insert(QStringLiteral("QUILL_WINDOW_GUIDE_STEP"), QString::number(guideStep));
        m_window = std::make_unique<WindowProcess>(environment);
        ASSERT_TRUE(m_window->start(QStringLiteral("DesktopWindow.Serves"))) << "the window did not come up";
    }

    // The window's objects once `done` holds for them (30 s).
    QList<AccessibleNode> readWhen(const std::function<bool(const QList<AccessibleNode> &)> &done,
                                   const char *what)
    {
        std::optional<QList<AccessibleNode>> reading = reader.waitFor(m_window->pid(), done);
        EXPECT_TRUE(reading.has_value()) << "waited in vain for " << what;
        return reading.value_or(QList<AccessibleNode>());
    }
    // What the bus tells from now until `done` holds for all of it (30 s).
    QList<ScreenReader::Told> hearUntil(const std::function<bool(const QList<ScreenReader::Told> &)> &done, const char *what)
    {
        QList<ScreenReader::Told> heard;
        readWhen(
            [&](const QList<AccessibleNode> &) {
                heard += reader.told();
                return done(heard);
            },
            what);
        return heard;
    }
    static auto tells(QString notification)
    {
        return [notification = std::move(notification)](const QList<ScreenReader::Told> &heard) {
            return ScreenReader::notifications(heard).contains(notification);
        };
    }
    static auto showing(QString role, QString name)
    {
        return [role = std::move(role), name = std::move(name)](const QList<AccessibleNode> &reading) {
            return ScreenReader::find(reading, [&](const AccessibleNode &n) { return n.role == role && n.name == name; })
                .has_value();
        };
    }
    static auto focusedOn(QString role, QString name)
    {
        return [role = std::move(role), name = std::move(name)](const QList<AccessibleNode> &reading) {
            const std::optional<AccessibleNode> focus = ScreenReader::focus(reading);
            return focus && focus->role == role && focus->name == name;
        };
    }
    // Whether `node` of `reading` lies in an object of that role and name.
    static bool within(const QList<AccessibleNode> &reading, const AccessibleNode &node, const QString &role,
                       const QString &name)
    {
        const auto at = std::find_if(reading.begin(), reading.end(), [&](const AccessibleNode &n) { return n.path == node.path; });
        for (qsizetype parent = at == reading.end() ? -1 : at->parent; parent >= 0; parent = reading[parent].parent) {
            if (reading[parent].role == role && reading[parent].name == name)
                return true;
        }
        return false;
    }
    static bool hasDialog(const QList<AccessibleNode> &reading)
    {
        return std::any_of(reading.begin(), reading.end(), [](const AccessibleNode &n) {
            // Sheets are dialogs, alerts "alert message"s.
            return n.isWindow() && (n.role == u"dialog" || n.role.startsWith(u"alert"));
        });
    }
    static bool noDialog(const QList<AccessibleNode> &reading) { return !hasDialog(reading); }

    // Clicks the showing object of that role and name once the window has
    // laid it out for good: the same object in two readings with the
    // window's posted work done in between (a page may draw itself anew
    // right after it shows).
    void click(const QString &role, const QString &name)
    {
        click([&](const AccessibleNode &n) { return n.role == role && n.name == name; },
              qUtf8Printable(role + u' ' + name));
    }
    void click(const std::function<bool(const AccessibleNode &)> &match, const char *what)
    {
        std::optional<AccessibleNode> before;
        const QList<AccessibleNode> reading = readWhen(
            [&](const QList<AccessibleNode> &r) {
                const std::optional<AccessibleNode> node = ScreenReader::find(r, match);
                const bool settled = node && before && node->path == before->path;
                before = node;
                return settled || !m_window->ask("idle");
            },
            what);
        const std::optional<AccessibleNode> node = ScreenReader::find(reading, match);
        ASSERT_TRUE(node && reader.click(*node));
    }
    // Tab until the control `name` has the focus (at most 40 keys).
    void tabTo(const QString &name, const QString &role = u"push button"_qs)
    {
        for (int i = 0; i < 40; ++i) {
            if (focusedOn(role, name)(reader.read(m_window->pid())))
                return;
            ASSERT_TRUE(reader.key(XK_Tab));
        }
        FAIL() << "Tab never reached " << name.toStdString();
    }
    // Escape, and the sheet, alert or guide gone.
    void closeDialog()
    {
        ASSERT_TRUE(reader.key(XK_Escape));
        readWhen(noDialog, "the dialog to close");
    }
    // Presses Space on the focused control, `name`, and waits for the focus
    // to leave it; where it went.
    std::optional<AccessibleNode> spaceAndFollowTheFocus(const QString &name)
    {
        EXPECT_TRUE(reader.key(XK_space));
        const QList<AccessibleNode> reading = readWhen(
            [&](const QList<AccessibleNode> &r) {
                const std::optional<AccessibleNode> focus = ScreenReader::focus(r);
                return focus && focus->name != name;
            },
            "the focus to move on");
        return ScreenReader::focus(reading);
    }

    ScreenReader reader;
    std::unique_ptr<WindowProcess> m_window;
};

// ---- what a screen reader's user hears ----

// What a screen reader's user cannot tell in one reading: a control that
// takes the keyboard without a name or a role, text that says it takes the
// keyboard, buttons of one window that say the same, a combo box without its
// label (Qt names one by its value), focus claimed by more than one object,
// a sheet, guide or alert that is not modal or is named as the program; and
// what it hears for nothing, a layered pane around the window's controls.
// Those in a sheet or an alert name `where` it was met; the window's own
// are the same at every step.
QStringList readingFaults(ScreenReader &reader, const QList<AccessibleNode> &reading, const QString &where)
{
    QStringList faults;
    std::map<std::pair<int, QString>, std::set<QString>> buttons;
    std::map<std::pair<int, QString>, int> buttonCounts;
    // The focused objects, but a list whose focused item says so too.
    std::map<qsizetype, QString> focused;
    for (const AccessibleNode &node : reading) {
        if (!node.has(AccessibleState::showing))
            continue;
        const QString in = u" in "_qs + (node.window == 0 ? u"the window"_qs : where);
        const bool focusable = node.has(AccessibleState::focusable);
        if (focusable && node.role == u"label")
            faults.append(u"label \""_qs + node.name + u"\" says it takes the focus"_qs + in);
        else if (focusable && (node.role == u"filler" || node.role == u"panel"))
            faults.append(node.role + u" \""_qs + node.name + u"\" takes the focus without a role"_qs + in);
        else if ((focusable || node.role == u"push button") && node.name.trimmed().isEmpty())
            faults.append(node.role + u" without a name"_qs + in);
        if (node.role == u"push button" && focusable && !node.name.isEmpty()) {
            buttons[{node.window, node.name}].insert(node.description);
            ++buttonCounts[{node.window, node.name}];
        }
        if (node.window == 0 && node.role == u"layered pane")
            faults.append(u"a layered pane in the window, which a screen reader names on the way to a control"_qs);
        if (node.role == u"combo box" && reader.labelledBy(node).isEmpty())
            faults.append(u"combo box \""_qs + node.name + u"\" labelled by nothing"_qs + in);
        if (node.has(AccessibleState::focused)) {
            focused.erase(node.parent);
            focused[&node - reading.data()] = node.role + u" \""_qs + node.name + u'"';
        }
        if (node.isWindow() && node.window > 0) {
            if (!node.has(AccessibleState::modal))
                faults.append(node.windowTitle + u" is not modal"_qs + in);
            if (node.name == u"Quillvane")
                faults.append(node.windowTitle + u" is named as the program, not for what it is"_qs + in);
        }
    }
    for (const auto &[key, descriptions] : buttons) {
        if (int(descriptions.size()) < buttonCounts[key])
            faults.append(QString::number(buttonCounts[key]) + u" buttons \""_qs + key.second
                          + u"\" nobody can tell apart in "_qs + (key.first == 0 ? u"the window"_qs : where));
    }
    if (focused.size() > 1) {
        QStringList names;
        for (const auto &[index, name] : focused)
            names.append(name);
        faults.append(names.join(u", "_qs) + u" all say they have the focus at "_qs + where);
    }
    return faults;
}

// An object a screen reader's user must meet at a place: its role and name,
// the states it must have and those it must not.
struct Heard {
    QString where;
    QString role;
    QString name;
    QList<AccessibleState> with = {};
    QList<AccessibleState> without = {};
};

// What is wrong with `expected`'s object in `reading`, if anything.
std::optional<QString> unheard(const Heard &expected, const QList<AccessibleNode> &reading)
{
    const QString what = expected.role + u" \""_qs + expected.name + u"\" at "_qs + expected.where;
    const std::optional<AccessibleNode> node = ScreenReader::find(
        reading, [&](const AccessibleNode &n) { return n.role == expected.role && n.name == expected.name; });
    if (!node)
        return u"no "_qs + what;
    for (const AccessibleState state : expected.with) {
        if (!node->has(state))
            return what + u" lacks state "_qs + QString::number(int(state));
    }
    for (const AccessibleState state : expected.without) {
        if (node->has(state))
            return what + u" has state "_qs + QString::number(int(state));
    }
    return std::nullopt;
}

class EveryControlIsNamed : public SettingsWindowDesktopTest, public ::testing::WithParamInterface<const char *> {
protected:
    bool chinese() const { return QByteArray(GetParam()) == "simplifiedChinese"; }
    // Reads the window once `shown` holds and keeps what a user could not
    // tell, and what is amiss of the objects `heard` expects there.
    void check(const QString &where, const std::function<bool(const QList<AccessibleNode> &)> &shown)
    {
        const QList<AccessibleNode> reading = readWhen(shown, qUtf8Printable(where));
        for (const QString &fault : readingFaults(reader, reading, where))
            m_faults.insert(fault);
        for (const Heard &expected : m_heard) {
            if (expected.where != where)
                continue;
            if (const std::optional<QString> fault = unheard(expected, reading))
                m_faults.insert(*fault);
        }
    }
    std::set<QString> m_faults;
    QList<Heard> m_heard;
};

TEST_P(EveryControlIsNamed, OnEveryPageAndSheet)
{
    namespace G = MacOnboardingTexts;
    namespace S = SetupTexts;
    namespace A = AccountPageTexts;
    using State = AccessibleState;
    const TextPicker text = TextPicker::fixed(chinese());
    const auto page = [&](MacSettingsSection section) { return u"the page "_qs + text(sectionTitle(section)); };
    const auto opens = [&](MacSettingsSection section) { return text(S::openSection).arg(text(sectionTitle(section))); };
    const QString ark = BYOKProviders::label(BYOKProvider::ark);
    const QString overview = page(MacSettingsSection::overview);
    m_heard = {
        {u"the guide's welcome"_qs, u"dialog"_qs,
         text(G::guideOnPage).arg(text(SettingsWindowTexts::guideName), text(G::productName)), {State::modal}},
        // The window a screen reader announces as the application's frame.
        {overview, u"frame"_qs, u"Quillvane"_qs},
        {overview, u"push button"_qs, opens(MacSettingsSection::inputMethod)},
        {overview, u"push button"_qs, opens(MacSettingsSection::conversion)},
        {overview, u"push button"_qs, opens(MacSettingsSection::account)},
        {page(MacSettingsSection::inputMethod), u"push button"_qs, text(S::setupSteps), {State::expandable, State::collapsed}, {State::expanded}},
        {u"the uninstall alert"_qs, u"alert message"_qs, text(S::uninstallTitle), {State::modal}},
        {page(MacSettingsSection::account), u"radio button"_qs, text(A::ownKeySource), {State::checked}},
        {page(MacSettingsSection::account), u"radio button"_qs, text(A::managedSource), {}, {State::checked}},
        {page(MacSettingsSection::account), u"push button"_qs, text(A::changeProvider).arg(ark)},
        {u"the provider sheet"_qs, u"dialog"_qs, text(A::chooseProvider), {State::modal}},
        {u"the provider sheet"_qs, u"radio button"_qs, ark, {State::checked}},
        {u"the provider sheet"_qs, u"radio button"_qs, BYOKProviders::label(BYOKProvider::openRouter), {}, {State::checked}},
        {u"the model sheet"_qs, u"dialog"_qs, text(A::chooseModel), {State::modal}},
        {u"the model sheet's search"_qs, u"push button"_qs, text(KitTexts::clearSearch)},
    };
    ASSERT_NO_FATAL_FAILURE(open("guide", GetParam()));
    const QString counter = text(G::stepCounter);
    // The guide, step by step.
    check(u"the guide's welcome"_qs, showing(u"push button"_qs, text(G::startSetup)));
    ASSERT_NO_FATAL_FAILURE(click(u"push button"_qs, text(G::startSetup)));
    for (int step = 2; step <= 4; ++step) {
        const QString shown = counter.arg(step).arg(4);
        // Announced from the second page on.
        check(u"the guide's step "_qs + QString::number(step), showing(u"notification"_qs, shown));
        if (step < 4) {
            ASSERT_NO_FATAL_FAILURE(click(u"push button"_qs, text(G::continueSetup)));
        }
    }
    ASSERT_NO_FATAL_FAILURE(click(u"push button"_qs, text(G::setUpLater)));

    // The pages, from the sidebar, and the sheets and alerts they open.
    for (const MacSettingsSection section : sidebarSections()) {
        const QString title = text(sectionTitle(section));
        ASSERT_NO_FATAL_FAILURE(click(u"list item"_qs, title));
        const auto selected = [title](const QList<AccessibleNode> &r) {
            return !hasDialog(r) && ScreenReader::find(r, [&](const AccessibleNode &n) {
                       return n.role == u"list item" && n.name == title && n.has(AccessibleState::selected);
                   });
        };
        check(page(section), selected);
        // Opens a sheet or alert by the push button whose name starts with `button`.
        const auto sheet = [&](const char *where, const QString &button) {
            ASSERT_NO_FATAL_FAILURE(click(
                [&](const AccessibleNode &n) { return n.role == u"push button" && n.name.startsWith(button); },
                qUtf8Printable(button)));
            check(QString::fromLatin1(where), hasDialog);
        };
        if (section == MacSettingsSection::inputMethod) {
            ASSERT_NO_FATAL_FAILURE(sheet("the uninstall alert", text(S::uninstall)));
            ASSERT_NO_FATAL_FAILURE(closeDialog());
        }
        if (section == MacSettingsSection::languagePacks) {
            ASSERT_NO_FATAL_FAILURE(sheet("the word list", text(LanguagePackTexts::viewWordList)));
            ASSERT_NO_FATAL_FAILURE(closeDialog());
        }
        if (section == MacSettingsSection::account) {
            ASSERT_NO_FATAL_FAILURE(sheet("the provider sheet", text(A::change)));
            ASSERT_NO_FATAL_FAILURE(closeDialog());
            ASSERT_NO_FATAL_FAILURE(sheet("the model sheet", text(A::chooseModel)));
            // Something typed: the search field shows its clear button.
            ASSERT_TRUE(reader.key(XK_d));
            check(u"the model sheet's search"_qs, [&](const QList<AccessibleNode> &r) {
                return std::any_of(r.begin(), r.end(), [&](const AccessibleNode &n) {
                    return n.role == u"push button" && n.has(AccessibleState::showing) && n.parent >= 0
                        && r[n.parent].name == text(A::searchModels);
                });
            });
            ASSERT_NO_FATAL_FAILURE(closeDialog());
        }
    }
    for (const QString &fault : m_faults)
        ADD_FAILURE() << fault.toStdString();
}

// A failure that follows a press is announced: Orca speaks an object of the
// notification role as it starts showing (Qt's bridge sends no alert event).
TEST_P(EveryControlIsNamed, AFailureAfterAPressIsAnnounced)
{
    const TextPicker text = TextPicker::fixed(chinese());
    ASSERT_NO_FATAL_FAILURE(open("signedOut", GetParam()));
    ASSERT_TRUE(m_window->ask("signInFails"));
    ASSERT_NO_FATAL_FAILURE(click(u"push button"_qs, text(AccountPageTexts::signIn)));
    const QList<AccessibleNode> reading = readWhen(
        [](const QList<AccessibleNode> &r) {
            return ScreenReader::find(r, [](const AccessibleNode &n) { return n.role == u"notification"; }).has_value();
        },
        "the failure announced");
    const std::optional<AccessibleNode> failure =
        ScreenReader::find(reading, [](const AccessibleNode &n) { return n.role == u"notification"; });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->name.toStdString(), "busy");
    // Where it was pressed, the focus stays.
    const std::optional<AccessibleNode> focus = ScreenReader::focus(reading);
    ASSERT_TRUE(focus);
    EXPECT_EQ(focus->name.toStdString(), text(AccountPageTexts::signIn).toStdString());
}

INSTANTIATE_TEST_SUITE_P(Languages, EveryControlIsNamed, ::testing::Values("english", "simplifiedChinese"),
                         [](const auto &info) { return std::string(info.param); });

// ---- sheets are dialogs of the window ----

// What the window manager reads of a window, and where it put it.
struct ManagedWindow {
    QList<QByteArray> types;  // _NET_WM_WINDOW_TYPE
    QList<QByteArray> states; // _NET_WM_STATE
    xcb_window_t transientFor = 0;
    QRect frame;
};

class X11Windows {
public:
    X11Windows() : m_connection(xcb_connect(nullptr, nullptr)) {}
    ~X11Windows() { xcb_disconnect(m_connection); }

    ManagedWindow read(xcb_window_t window)
    {
        ManagedWindow read;
        read.types = atomNames(property(window, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM));
        read.states = atomNames(property(window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM));
        const QList<uint32_t> transient = property(window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW);
        read.transientFor = transient.value(0);
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
        xcb_translate_coordinates_reply_t *origin = xcb_translate_coordinates_reply(
            m_connection, xcb_translate_coordinates(m_connection, window, screen->root, 0, 0), nullptr);
        if (geometry && origin) {
            // The window manager's frame: left, right, top, bottom.
            const QList<uint32_t> extents = property(window, atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL);
            read.frame = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height)
                             .marginsAdded(QMargins(int(extents.value(0)), int(extents.value(2)), int(extents.value(1)),
                                                    int(extents.value(3))));
        }
        free(geometry);
        free(origin);
        return read;
    }

    // What a task bar does when the user picks `window`.
    void activate(xcb_window_t window)
    {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atom("_NET_ACTIVE_WINDOW");
        message.data.data32[0] = 2; // from a pager
        xcb_send_event(m_connection, 0, screen->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&message));
        xcb_flush(m_connection);
    }

private:
    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply =
            xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return atom;
    }
    QList<uint32_t> property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
    {
        QList<uint32_t> values;
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, name, type, 0, 64), nullptr);
        if (reply && reply->format == 32) {
            const auto *data = static_cast<const uint32_t *>(xcb_get_property_value(reply));
            values = QList<uint32_t>(data, data + xcb_get_property_value_length(reply) / 4);
        }
        free(reply);
        return values;
    }
    QList<QByteArray> atomNames(const QList<uint32_t> &atoms)
    {
        QList<QByteArray> names;
        for (const uint32_t atom : atoms) {
            xcb_get_atom_name_reply_t *reply = xcb_get_atom_name_reply(m_connection, xcb_get_atom_name(m_connection, atom), nullptr);
            if (reply)
                names.append(QByteArray(xcb_get_atom_name_name(reply), xcb_get_atom_name_name_length(reply)));
            free(reply);
        }
        return names;
    }

    xcb_connection_t *m_connection;
};

// ---- the focus stays on the page ----

TEST_F(SettingsWindowDesktopTest, TheFocusGoesOnWhereTheActionLeadsNotToTheSidebar)
{
    const TextPicker text = TextPicker::fixed(false);
    {
        SCOPED_TRACE("Use your own API key instead");
        ASSERT_NO_FATAL_FAILURE(open("signedOut"));
        const QString ownKey = text(AccountPageTexts::useOwnKeyInstead);
        readWhen(showing(u"push button"_qs, ownKey), "the account page");
        ASSERT_NO_FATAL_FAILURE(tabTo(ownKey));
        const std::optional<AccessibleNode> focus = spaceAndFollowTheFocus(ownKey);
        ASSERT_TRUE(focus);
        EXPECT_EQ(focus->name.toStdString(),
                  text(AccountPageTexts::changeProvider).arg(BYOKProviders::label(AISettings().activeProvider())).toStdString())
            << ::testing::PrintToString(*focus);
    }
    {
        SCOPED_TRACE("Start IBus");
        ASSERT_NO_FATAL_FAILURE(open("ibusStopped"));
        const QString start = text(SetupTexts::startIbus);
        readWhen(showing(u"push button"_qs, start), "the overview");
        ASSERT_NO_FATAL_FAILURE(tabTo(start));
        const std::optional<AccessibleNode> focus = spaceAndFollowTheFocus(start);
        ASSERT_TRUE(focus);
        EXPECT_EQ(focus->name.toStdString(),
                  text(SetupTexts::openSection).arg(text(sectionTitle(MacSettingsSection::inputMethod))).toStdString())
            << ::testing::PrintToString(*focus);
        EXPECT_EQ(focus->window, 0) << "in the settings window";
    }
    {
        SCOPED_TRACE("the guide's Continue out of use");
        ASSERT_NO_FATAL_FAILURE(open("guide", "english", int(MacOnboardingStep::setup)));
        const QString next = text(MacOnboardingTexts::continueSetup);
        readWhen(focusedOn(u"push button"_qs, next), "the guide's Continue");
        // Back from the desktop to the settings window (its task bar entry),
        // where the installation has broken meanwhile.
        const QList<QByteArray> ids = m_window->ask("windows").value_or(QByteArray()).split(' ');
        ASSERT_EQ(ids.size(), 2);
        X11Windows().activate(ids[0].toUInt());
        ASSERT_TRUE(m_window->ask("installationBreaks"));
        // Out of use once the setup needs a repair: the card's button, in
        // the guide, takes the keyboard.
        const QList<AccessibleNode> after = readWhen(
            [&](const QList<AccessibleNode> &r) {
                const std::optional<AccessibleNode> focus = ScreenReader::focus(r);
                return focus && focus->name != next;
            },
            "the focus to leave Continue");
        const std::optional<AccessibleNode> focus = ScreenReader::focus(after);
        ASSERT_TRUE(focus);
        EXPECT_TRUE(focus->role == u"push button" && focus->windowTitle.startsWith(u"dialog"))
            << ::testing::PrintToString(*focus);
    }
}

// Start IBus, on the overview and on the input-method page: the keyboard
// moves once, as the page is drawn for the running daemon (never through
// the sidebar, nor through the passing state of a daemon that has not read
// its components yet), and that IBus started is said once.
TEST_F(SettingsWindowDesktopTest, StartIbusMovesTheKeyboardOnceAndSaysThatItStarted)
{
    for (const bool chinese : {false, true}) {
        for (const MacSettingsSection section : {MacSettingsSection::overview, MacSettingsSection::inputMethod}) {
            const TextPicker text = TextPicker::fixed(chinese);
            SCOPED_TRACE(text(sectionTitle(section)).toStdString());
            ASSERT_NO_FATAL_FAILURE(open("ibusStopped", chinese ? "simplifiedChinese" : "english"));
            const QString start = text(InstallerTexts::startIbus);
            readWhen(showing(u"push button"_qs, start), "the overview");
            if (section != MacSettingsSection::overview) {
                ASSERT_NO_FATAL_FAILURE(click(u"list item"_qs, text(sectionTitle(section))));
                readWhen(showing(u"push button"_qs, start), "the page");
            }
            ASSERT_NO_FATAL_FAILURE(tabTo(start));
            // Its own arrival told first.
            hearUntil(
                [&](const QList<ScreenReader::Told> &h) {
                    const QList<AccessibleNode> moves = ScreenReader::focusMoves(h);
                    return !moves.isEmpty() && moves.back().name == start;
                },
                "Start IBus focused");
            reader.told();
            ASSERT_TRUE(reader.key(XK_space));
            const QString started = text(InstallerTexts::ibusStarted);
            const QList<ScreenReader::Told> heard = hearUntil(
                [&](const QList<ScreenReader::Told> &h) {
                    return !ScreenReader::notifications(h).isEmpty() && !ScreenReader::focusMoves(h).isEmpty();
                },
                "the start told and the keyboard moved");
            const std::optional<AccessibleNode> focus = ScreenReader::focus(reader.read(m_window->pid()));
            ASSERT_TRUE(focus);
            EXPECT_EQ(ScreenReader::notifications(heard), QStringList{started}) << ::testing::PrintToString(heard);
            const QList<AccessibleNode> moves = ScreenReader::focusMoves(heard);
            QStringList moved;
            for (const AccessibleNode &move : moves)
                moved.append(move.role + u" '"_qs + move.name + u'\'');
            EXPECT_TRUE(moves.size() == 1 && moves[0].path == focus->path) << moved.join(u" → "_qs).toStdString();
            EXPECT_NE(focus->name.toStdString(), start.toStdString());
            EXPECT_EQ(focus->window, 0) << "in the settings window";
            EXPECT_NE(focus->role.toStdString(), "list item") << "on the sidebar";
        }
    }
}

// A screen reader reads the loose labels of a dialog, and of a panel the
// keyboard enters, only where a label's name counts three words or more,
// words counted between spaces, and is not part of the dialog's name (Orca 43). The guide's pages in Chinese,
// which sets no spaces between words, are read as fully as in English.
TEST_F(SettingsWindowDesktopTest, TheGuideReadsAsMuchInChineseAsInEnglish)
{
    namespace G = MacOnboardingTexts;
    std::map<bool, QStringList> names;
    const auto readable = [&names](const QList<AccessibleNode> &reading, bool chinese) {
        QList<bool> read;
        names[chinese].clear();
        for (const AccessibleNode &node : reading) {
            if (node.role == u"label" && node.has(AccessibleState::showing) && node.windowTitle.startsWith(u"dialog")) {
                // Nor one that the dialog's name holds (a page's title).
                read.append(node.name.split(QRegularExpression(u"\\s+"_qs), Qt::SkipEmptyParts).size() >= 3
                            && !node.windowTitle.contains(node.name));
                names[chinese].append(node.name);
            }
        }
        return read;
    };
    for (const MacOnboardingStep step : {MacOnboardingStep::welcome, MacOnboardingStep::setup}) {
        SCOPED_TRACE(int(step));
        std::map<bool, QList<bool>> read;
        for (const bool chinese : {false, true}) {
            const TextPicker text = TextPicker::fixed(chinese);
            ASSERT_NO_FATAL_FAILURE(open("guide", chinese ? "simplifiedChinese" : "english", int(step)));
            const QString button = text(step == MacOnboardingStep::welcome ? G::startSetup : G::continueSetup);
            read[chinese] = readable(readWhen(focusedOn(u"push button"_qs, button), "the guide's page"), chinese);
        }
        ASSERT_EQ(read[false].size(), read[true].size());
        ASSERT_TRUE(read[false].contains(true)) << "nothing read in English";
        for (qsizetype i = 0; i < read[false].size(); ++i)
            EXPECT_TRUE(!read[false][i] || read[true][i])
                << names[false][i].toStdString() << " read, " << names[true][i].toStdString() << " not";
    }
}

// IBus ends while the guide is open on its setup page: the keyboard lands on
// Start IBus, which is read with the reason it is there, in both languages.
TEST_F(SettingsWindowDesktopTest, StartIbusIsReadWithWhyItIsThere)
{
    for (const bool chinese : {false, true}) {
        SCOPED_TRACE(chinese ? "Chinese" : "English");
        const TextPicker text = TextPicker::fixed(chinese);
        ASSERT_NO_FATAL_FAILURE(open("guide", chinese ? "simplifiedChinese" : "english", int(MacOnboardingStep::setup)));
        const QString next = text(MacOnboardingTexts::continueSetup);
        readWhen(focusedOn(u"push button"_qs, next), "the guide's Continue");
        ASSERT_TRUE(m_window->ask("ibusStops"));
        const QString start = text(InstallerTexts::startIbus);
        const QList<AccessibleNode> reading = readWhen(focusedOn(u"push button"_qs, start), "the keyboard on Start IBus");
        const std::optional<AccessibleNode> focus = ScreenReader::focus(reading);
        ASSERT_TRUE(focus);
        EXPECT_TRUE(focus->windowTitle.startsWith(u"dialog")) << ::testing::PrintToString(*focus);
        EXPECT_TRUE(focus->description.startsWith(text(InstallerTexts::ibusNotRunningTitle)))
            << ::testing::PrintToString(*focus);
        EXPECT_TRUE(focus->description.contains(text(InstallerTexts::ibusNotRunningDetail)))
            << ::testing::PrintToString(*focus);
    }
}

// IBus ends while the account page shows: the page tells it at once, with
// where to start it again, in both languages.
TEST_F(SettingsWindowDesktopTest, TheAccountPageTellsWhenIbusEnds)
{
    for (const bool chinese : {false, true}) {
        SCOPED_TRACE(chinese ? "Chinese" : "English");
        const TextPicker text = TextPicker::fixed(chinese);
        ASSERT_NO_FATAL_FAILURE(open("readyAccount", chinese ? "simplifiedChinese" : "english"));
        readWhen(showing(u"push button"_qs, text(AccountPageTexts::checkConnection)), "the account page");
        reader.told();
        ASSERT_TRUE(m_window->ask("ibusStops"));
        hearUntil(tells(text(AccountPageTexts::ibusNotRunningNotice)), "the notice told");
    }
}

// A key the keyring refused: the overview's row says so, and its card's
// Check Connection leads to the account page's Check Connection, not to the
// provider's Change of a form that is filled in already.
TEST_F(SettingsWindowDesktopTest, AKeyTheKeyringRefusedLeadsToTheCheck)
{
    for (const bool chinese : {false, true}) {
        SCOPED_TRACE(chinese ? "Chinese" : "English");
        const TextPicker text = TextPicker::fixed(chinese);
        ASSERT_NO_FATAL_FAILURE(open("keyRefused", chinese ? "simplifiedChinese" : "english"));
        const QString check = text(SetupTexts::checkConnection);
        // After the provider's label.
        const QString row = text(SetupTexts::keyWaitsForKeyring).arg(QString());
        const QList<AccessibleNode> overview = readWhen(
            [&](const QList<AccessibleNode> &r) {
                return showing(u"push button"_qs, check)(r)
                    && ScreenReader::find(r, [&](const AccessibleNode &n) { return n.name.contains(row); }).has_value();
            },
            "the overview's card and row");
        EXPECT_FALSE(ScreenReader::find(overview, [&](const AccessibleNode &n) {
                         return n.name.contains(text(SetupTexts::connectToContinue).arg(QString()));
                     }).has_value());
        ASSERT_NO_FATAL_FAILURE(tabTo(check));
        const std::optional<AccessibleNode> onOverview = ScreenReader::focus(reader.read(m_window->pid()));
        ASSERT_TRUE(onOverview);
        // Read with why it is there, at the page's first stop.
        EXPECT_EQ(onOverview->description.toStdString(), text(SetupTexts::keyNotStored).toStdString());
        EXPECT_TRUE(reader.key(XK_space));
        const QList<AccessibleNode> account = readWhen(
            [&](const QList<AccessibleNode> &r) {
                const std::optional<AccessibleNode> focus = ScreenReader::focus(r);
                return focus && focus->path != onOverview->path;
            },
            "the focus to move on");
        const std::optional<AccessibleNode> focus = ScreenReader::focus(account);
        ASSERT_TRUE(focus);
        EXPECT_EQ(focus->role.toStdString(), "push button");
        EXPECT_EQ(focus->name.toStdString(), check.toStdString()) << ::testing::PrintToString(*focus);
        EXPECT_TRUE(showing(u"push button"_qs, text(AccountPageTexts::changeProvider)
                                                   .arg(BYOKProviders::label(BYOKProvider::openAICompatible)))(account))
            << "not on the account page";
    }
}

// The same in the guide: its Check Connection checks, on the account page,
// and the reason it is there is read once, with the button.
TEST_F(SettingsWindowDesktopTest, TheGuidesCheckConnectionChecksWhereTheKeyringRefusedTheKey)
{
    for (const bool chinese : {false, true}) {
        SCOPED_TRACE(chinese ? "Chinese" : "English");
        const TextPicker text = TextPicker::fixed(chinese);
        ASSERT_NO_FATAL_FAILURE(
            open("keyRefusedGuide", chinese ? "simplifiedChinese" : "english", int(MacOnboardingStep::setup)));
        const QString check = text(MacOnboardingTexts::checkConnection);
        const QString reason = text(MacOnboardingTexts::keyNotStoredDetail);
        const QList<AccessibleNode> guide = readWhen(focusedOn(u"push button"_qs, check), "the guide's Check Connection");
        const std::optional<AccessibleNode> button = ScreenReader::focus(guide);
        ASSERT_TRUE(button);
        EXPECT_EQ(button->description.toStdString(), reason.toStdString());
        EXPECT_FALSE(ScreenReader::find(guide, [&](const AccessibleNode &n) { return n.role == u"label" && n.name == reason; }))
            << "the reason read with the guide too";
        ASSERT_TRUE(reader.key(XK_space));
        // On the account page, whose check runs and is told.
        const QList<AccessibleNode> account = readWhen(
            [&](const QList<AccessibleNode> &r) {
                const std::optional<AccessibleNode> focus = ScreenReader::focus(r);
                return focus && focus->window == 0 && focus->name == text(AccountPageTexts::checkConnection)
                    && m_window->ask("checks").value_or("checks 0") != "checks 0";
            },
            "the account page's check");
        EXPECT_TRUE(noDialog(account));
    }
}

// Every button elsewhere that leads to the own key's form gives the keyboard
// to the form's first control, the provider's Change, not to the sidebar:
// pressed by key and by click, each a few times, in both languages.
class OwnKeyFormFromEveryWayIn : public SettingsWindowDesktopTest,
                                 public ::testing::WithParamInterface<const char *> {};

TEST_P(OwnKeyFormFromEveryWayIn, TakesTheKeyboardAtChange)
{
    const char *language = GetParam();
    const TextPicker text = TextPicker::fixed(QByteArray(language) == "simplifiedChinese");
    const struct {
        const char *state;
        const BilingualText &button;
    } waysIn[] = {
        {"newcomerGuide", MacOnboardingTexts::useOwnKeyInstead},
        {"newcomer", SetupTexts::useOwnKeyInstead},
        {"ownKeyToFillGuide", MacOnboardingTexts::openConnection},
        {"ownKeyToFill", SetupTexts::setUpConnection},
    };
    // The provider a fresh setup starts with.
    const QString change = text(AccountPageTexts::changeProvider).arg(BYOKProviders::label(AISettings().activeProvider()));
    const QString page = text(sectionTitle(MacSettingsSection::account));
    for (const auto &way : waysIn) {
        for (const bool byKey : {true, false, true}) {
            const QString button = text(way.button);
            SCOPED_TRACE(std::string(way.state) + ": " + button.toStdString() + (byKey ? " by key" : " by click"));
            ASSERT_NO_FATAL_FAILURE(open(way.state, language, int(MacOnboardingStep::setup)));
            // The guide's, not the one of the overview under it; in use once
            // the account's start is done, as a user sees it.
            const bool inGuide = QByteArray(way.state).endsWith("Guide");
            const auto theButton = [&](const AccessibleNode &n) {
                return n.role == u"push button" && n.name == button && n.windowTitle.startsWith(u"dialog") == inGuide;
            };
            readWhen(
                [&](const QList<AccessibleNode> &r) {
                    const std::optional<AccessibleNode> node = ScreenReader::find(r, theButton);
                    return node && node->has(AccessibleState::enabled);
                },
                "the button in use");
            if (byKey) {
                ASSERT_NO_FATAL_FAILURE(tabTo(button));
                ASSERT_TRUE(reader.key(XK_space));
            } else {
                ASSERT_NO_FATAL_FAILURE(click(theButton, "the button"));
            }
            const QList<AccessibleNode> after = readWhen(
                [&](const QList<AccessibleNode> &r) {
                    const std::optional<AccessibleNode> focus = ScreenReader::focus(r);
                    return noDialog(r) && focus && focus->name != button;
                },
                "the focus to move on");
            const std::optional<AccessibleNode> focus = ScreenReader::focus(after);
            ASSERT_TRUE(focus);
            EXPECT_EQ(focus->name.toStdString(), change.toStdString()) << ::testing::PrintToString(*focus);
            // Reached from another page, the guide or a sheet, the page is
            // named as the keyboard comes in (a screen reader reads the new
            // form around the control).
            EXPECT_TRUE(within(after, *focus, u"form"_qs, page)) << "not in the page's form";
        }
    }
}

// Back from the provider sheet, the keyboard is on the provider's Change
// again, in the page's form, which a screen reader names as the window
// becomes active again.
TEST_P(OwnKeyFormFromEveryWayIn, AndThePageIsNamedBackFromTheProviderSheet)
{
    const TextPicker text = TextPicker::fixed(QByteArray(GetParam()) == "simplifiedChinese");
    const QString change = text(AccountPageTexts::changeProvider);
    ASSERT_NO_FATAL_FAILURE(open("ready", GetParam()));
    ASSERT_NO_FATAL_FAILURE(click(u"list item"_qs, text(sectionTitle(MacSettingsSection::account))));
    ASSERT_NO_FATAL_FAILURE(click(u"push button"_qs, change.arg(BYOKProviders::label(BYOKProvider::ark))));
    readWhen(hasDialog, "the provider sheet");
    ASSERT_NO_FATAL_FAILURE(click(u"radio button"_qs, BYOKProviders::label(BYOKProvider::openRouter)));
    const QString openRouter = change.arg(BYOKProviders::label(BYOKProvider::openRouter));
    const QList<AccessibleNode> after = readWhen(
        [&](const QList<AccessibleNode> &r) { return noDialog(r) && focusedOn(u"push button"_qs, openRouter)(r); },
        "the keyboard back on the provider's Change");
    const std::optional<AccessibleNode> focus = ScreenReader::focus(after);
    ASSERT_TRUE(focus);
    EXPECT_TRUE(within(after, *focus, u"form"_qs, text(sectionTitle(MacSettingsSection::account))))
        << "not in the page's form";
}

// The provider sheet is read as it opens: the dialog with the labels that
// lie loose in it, then the focused row with its description. A row's own
// labels say what its name and description say, and show to no screen
// reader, which read the rows' descriptions with the dialog and the focused
// one again with its row.
TEST_P(OwnKeyFormFromEveryWayIn, AndTheProviderSheetSaysARowsDescriptionOnlyWithTheRow)
{
    const TextPicker text = TextPicker::fixed(QByteArray(GetParam()) == "simplifiedChinese");
    ASSERT_NO_FATAL_FAILURE(open("ready", GetParam()));
    ASSERT_NO_FATAL_FAILURE(click(u"list item"_qs, text(sectionTitle(MacSettingsSection::account))));
    ASSERT_NO_FATAL_FAILURE(
        click(u"push button"_qs, text(AccountPageTexts::changeProvider).arg(BYOKProviders::label(BYOKProvider::ark))));
    const QList<AccessibleNode> sheet = readWhen(
        [](const QList<AccessibleNode> &r) {
            const std::optional<AccessibleNode> focus = ScreenReader::focus(r);
            return hasDialog(r) && focus && focus->role == u"radio button";
        },
        "the provider sheet, its row focused");
    const auto inSheet = [](const AccessibleNode &n) { return n.windowTitle.startsWith(u"dialog"); };
    QStringList descriptions;
    for (const AccessibleNode &row : sheet) {
        if (inSheet(row) && row.role == u"radio button" && !row.description.isEmpty())
            descriptions.append(row.description);
    }
    EXPECT_EQ(descriptions.size(), 3) << descriptions.join(u" | "_qs).toStdString();
    for (const AccessibleNode &n : sheet) {
        if (inSheet(n) && n.role != u"radio button" && n.has(AccessibleState::showing)) {
            EXPECT_FALSE(descriptions.contains(n.name)) << ::testing::PrintToString(n) << " read with the dialog";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, OwnKeyFormFromEveryWayIn, ::testing::Values("english", "simplifiedChinese"),
                         [](const auto &info) { return std::string(info.param); });

TEST_F(SettingsWindowDesktopTest, EscapeClosesTheGuideAsSetUpLater)
{
    ASSERT_NO_FATAL_FAILURE(open("guide"));
    readWhen(hasDialog, "the guide");
    ASSERT_NO_FATAL_FAILURE(closeDialog());
}

// Under openbox, as a desktop outside GNOME places them: the guide, a sheet
// and an alert are modal dialogs of the window, centred over it.
TEST_F(SettingsWindowDesktopTest, TheGuideSheetsAndAlertsAreModalDialogsCentredOverTheWindow)
{
    const TextPicker text = TextPicker::fixed(false);
    X11Windows x11;
    const auto expectDialogOverTheWindow = [&](const char *what) {
        SCOPED_TRACE(what);
        readWhen(hasDialog, what);
        const QList<QByteArray> ids = m_window->ask("windows").value_or(QByteArray()).split(' ');
        ASSERT_EQ(ids.size(), 2) << "no modal window";
        const ManagedWindow window = x11.read(ids[0].toUInt());
        const ManagedWindow dialog = x11.read(ids[1].toUInt());
        EXPECT_EQ(dialog.types.value(0), "_NET_WM_WINDOW_TYPE_DIALOG");
        EXPECT_TRUE(dialog.states.contains("_NET_WM_STATE_MODAL")) << dialog.states.join(' ').toStdString();
        EXPECT_EQ(dialog.transientFor, ids[0].toUInt());
        EXPECT_LE(std::abs(dialog.frame.center().x() - window.frame.center().x()), 1)
            << "over " << window.frame.x() << ',' << window.frame.width() << ": " << dialog.frame.x() << ','
            << dialog.frame.width();
        EXPECT_TRUE(window.frame.contains(dialog.frame));
    };
    ASSERT_NO_FATAL_FAILURE(open("guide"));
    expectDialogOverTheWindow("the guide");
    ASSERT_NO_FATAL_FAILURE(open("ready"));
    ASSERT_NO_FATAL_FAILURE(click(u"list item"_qs, text(sectionTitle(MacSettingsSection::account))));
    ASSERT_NO_FATAL_FAILURE(click(u"push button"_qs, text(AccountPageTexts::changeProvider).arg(BYOKProviders::label(BYOKProvider::ark))));
    expectDialogOverTheWindow("the provider sheet");
    ASSERT_NO_FATAL_FAILURE(closeDialog());
    ASSERT_NO_FATAL_FAILURE(click(u"list item"_qs, text(sectionTitle(MacSettingsSection::inputMethod))));
    ASSERT_NO_FATAL_FAILURE(click(u"push button"_qs, text(SetupTexts::uninstall)));
    expectDialogOverTheWindow("the uninstall alert");
}

// The own key typed into its field: a password text (by its role's number:
// Qt names it "text"), and no character of it in any event of the bus,
// which a screen reader would echo.
TEST_F(SettingsWindowDesktopTest, NoCharacterOfAKeyReachesTheBus)
{
    reader.followInsertedText();
    ASSERT_NO_FATAL_FAILURE(open("ownKeyToFill"));
    ASSERT_NO_FATAL_FAILURE(click(u"list item"_qs, TextPicker::fixed(false)(sectionTitle(MacSettingsSection::account))));
    const QString field = u"API Key"_qs;
    readWhen(showing(u"text"_qs, field), "the key field");
    ASSERT_NO_FATAL_FAILURE(tabTo(field, u"text"_qs));
    reader.told();
    const quint32 typed[] = {XK_6, XK_s, XK_k, XK_BackSpace, XK_q};
    for (const quint32 key : typed)
        ASSERT_TRUE(reader.key(key));
    readWhen([&](const QList<AccessibleNode> &) { return m_window->ask("keyLength") == "3"; }, "the key typed");
    const QList<ScreenReader::Told> heard = reader.told();
    for (const ScreenReader::Told &one : heard) {
        for (const QChar character : u"6skq"_qs)
            EXPECT_FALSE(one.text.contains(character)) << ::testing::PrintToString(one);
    }
    const std::optional<AccessibleNode> focus = ScreenReader::focus(reader.read(m_window->pid()));
    ASSERT_TRUE(focus);
    EXPECT_TRUE(reader.isPasswordText(*focus));
}

// ---- the keyboard moves once, where the user goes ----

class TheKeyboardMovesOnce : public SettingsWindowDesktopTest, public ::testing::WithParamInterface<const char *> {
protected:
    bool chinese() const { return QByteArray(GetParam()) == "simplifiedChinese"; }
    // The focus moves the bus told since the last call, each as "role name".
    static QStringList named(const QList<AccessibleNode> &moves)
    {
        QStringList names;
        for (const AccessibleNode &move : moves)
            names.append(move.role + u" '"_qs + move.name + u'\'');
        return names;
    }
};

// Each page of the guide, entered with Return as a keyboard user goes on, is
// read once, as the guide is when it opens: where the keyboard stays on
// Continue, its counter is announced (a notification, which a screen reader
// reads after the guide's name, which carries the page's title, and the
// page's text); else the keyboard moves once, into the page (the card's
// button, the practice field), a panel labelled by the counter and named by
// its title that holds its text, which a screen reader reads before the
// control.
TEST_P(TheKeyboardMovesOnce, AndEachPageOfTheGuideIsAnnouncedAsItIsEntered)
{
    namespace G = MacOnboardingTexts;
    const TextPicker text = TextPicker::fixed(chinese());
    struct Page {
        int page;
        const BilingualText &title;
        // Where the keyboard is once the page is entered.
        QString role;
        const BilingualText &name;
    };
    const struct {
        const char *state;
        std::vector<Page> pages;
    } walks[] = {
        {"guide",
         {{2, G::setupTitle, u"push button"_qs, G::continueSetup},
          {3, G::shortcutsTitle, u"push button"_qs, G::continueSetup},
          {4, G::practiceTitle, u"text"_qs, G::practiceField}}},
        // Consent not given yet: the card's Allow takes the keyboard.
        {"consentGuide", {{2, G::setupTitle, u"push button"_qs, G::consentAction}}},
    };
    for (const auto &walk : walks) {
        ASSERT_NO_FATAL_FAILURE(open(walk.state, GetParam()));
        readWhen(focusedOn(u"push button"_qs, text(G::startSetup)), "the guide's Start Setup");
        for (const Page &page : walk.pages) {
            const QString title = text(page.title);
            SCOPED_TRACE(std::string(walk.state) + ": " + title.toStdString());
            const std::optional<AccessibleNode> before = ScreenReader::focus(reader.read(m_window->pid()));
            ASSERT_TRUE(before);
            reader.told();
            ASSERT_TRUE(reader.key(XK_Return));
            const QString counter = text(G::stepCounter).arg(page.page).arg(4);
            const bool keyboardStays = &page.name == &G::continueSetup;
            const QList<AccessibleNode> reading = readWhen(
                [&](const QList<AccessibleNode> &r) {
                    const std::optional<AccessibleNode> focus = ScreenReader::focus(r);
                    return focus && focus->name == text(page.name)
                        && (!keyboardStays || showing(u"notification"_qs, counter)(r));
                },
                "the page entered");
            EXPECT_TRUE(ScreenReader::find(reading, [&](const AccessibleNode &n) {
                return n.isWindow() && n.role == u"dialog"
                    && n.name == text(G::guideOnPage).arg(text(SettingsWindowTexts::guideName), title);
            })) << "the guide not named for the page";
            const std::optional<AccessibleNode> focus = ScreenReader::focus(reading);
            ASSERT_TRUE(focus);
            EXPECT_EQ(focus->role.toStdString(), page.role.toStdString());
            const QList<ScreenReader::Told> heard = reader.told();
            const QList<AccessibleNode> moves = ScreenReader::focusMoves(heard);
            if (focus->path == before->path) {
                EXPECT_TRUE(moves.isEmpty()) << named(moves).join(u" → "_qs).toStdString();
            } else {
                EXPECT_TRUE(moves.size() == 1 && moves[0].path == focus->path) << named(moves).join(u" → "_qs).toStdString();
            }
            // The page: a panel named by its title, its text in it.
            const std::optional<AccessibleNode> panel = ScreenReader::find(
                reading, [&](const AccessibleNode &n) { return n.role == u"panel" && n.name == title; });
            ASSERT_TRUE(panel) << "no page named " << title.toStdString();
            const auto within = [&](const AccessibleNode &n) {
                for (qsizetype at = n.parent; at >= 0; at = reading[at].parent) {
                    if (reading[at].path == panel->path)
                        return true;
                }
                return false;
            };
            EXPECT_TRUE(std::any_of(reading.begin(), reading.end(), [&](const AccessibleNode &n) {
                return n.role == u"label" && !n.name.isEmpty() && n.name != title && within(n);
            })) << "no text in " << title.toStdString();
            // The counter, heard once: announced, or read as the page's label.
            const QStringList counterTold = ScreenReader::notifications(heard).filter(counter);
            if (keyboardStays) {
                EXPECT_EQ(counterTold.size(), 1) << ::testing::PrintToString(heard);
            } else {
                EXPECT_TRUE(counterTold.isEmpty()) << "announced after the page was read";
                EXPECT_EQ(reader.labelledBy(*panel).join(u'|').toStdString(), counter.toStdString());
            }
        }
    }
}

// The practice step's status is said alone at each change: announced in
// the guide, a notification would follow the guide's name and the page's
// text once more; nor is the guide named again. Finish Setup then closes the
// guide without a word of it.
TEST_P(TheKeyboardMovesOnce, AndThePracticeStatusIsSaidAlone)
{
    namespace G = MacOnboardingTexts;
    const TextPicker text = TextPicker::fixed(chinese());
    ASSERT_NO_FATAL_FAILURE(open("guide", GetParam(), int(MacOnboardingStep::practice)));
    readWhen(focusedOn(u"text"_qs, text(G::practiceField)), "the practice field");
    reader.told();
    // A letter beyond ASCII counts as converted; taking it back waits again.
    const std::pair<quint32, QString> changes[] = {{XK_eacute, text(G::practiceCompleted)},
                                                   {XK_BackSpace, text(G::practiceWaiting)},
                                                   {XK_eacute, text(G::practiceCompleted)}};
    for (const auto &[key, status] : changes) {
        SCOPED_TRACE(status.toStdString());
        ASSERT_TRUE(reader.key(key));
        const QList<ScreenReader::Told> heard = hearUntil(tells(status), "the status told");
        EXPECT_EQ(ScreenReader::notifications(heard), QStringList{status}) << ::testing::PrintToString(heard);
        for (const ScreenReader::Told &one : heard) {
            EXPECT_FALSE(one.kind == ScreenReader::Told::Kind::focus || one.kind == ScreenReader::Told::Kind::activated
                         || (one.kind == ScreenReader::Told::Kind::named && one.node.role == u"dialog"))
                << ::testing::PrintToString(one);
            if (one.kind == ScreenReader::Told::Kind::shown && one.node.role == u"notification") {
                const std::optional<AccessibleNode> told = ScreenReader::find(
                    reader.read(m_window->pid()), [&](const AccessibleNode &n) { return n.path == one.node.path; });
                ASSERT_TRUE(told);
                EXPECT_TRUE(told->windowTitle.startsWith(u"frame")) << "told in " << told->windowTitle.toStdString();
            }
        }
    }
    ASSERT_NO_FATAL_FAILURE(tabTo(text(G::finishSetup)));
    reader.told();
    ASSERT_TRUE(reader.key(XK_space));
    readWhen(
        [](const QList<AccessibleNode> &r) {
            const std::optional<AccessibleNode> focus = ScreenReader::focus(r);
            return noDialog(r) && focus && focus->window == 0;
        },
        "the guide closed");
    // The guide, closing, draws and names nothing before the window is
    // active again (its objects are gone by the time anyone reads them: a
    // screen reader said "dialog", "notification." for them).
    for (const ScreenReader::Told &one : reader.told()) {
        if (one.kind == ScreenReader::Told::Kind::activated)
            break;
        EXPECT_TRUE(one.kind == ScreenReader::Told::Kind::focus) << ::testing::PrintToString(one);
    }
}

// A failure the input method's badge says at the caret, in the practice
// field too, is shown on the page without being said again there; one
// without a badge is said by the page.
TEST_P(TheKeyboardMovesOnce, AndAPracticeFailureIsSaidOnceWithTheBadge)
{
    namespace G = MacOnboardingTexts;
    const TextPicker text = TextPicker::fixed(chinese());
    ASSERT_NO_FATAL_FAILURE(open("guide", GetParam(), int(MacOnboardingStep::practice)));
    readWhen(focusedOn(u"text"_qs, text(G::practiceField)), "the practice field");
    const struct {
        int status;
        const BilingualText &shown;
        bool saidByThePage;
    } failures[] = {{9, G::practiceNetworkUnavailable, false}, {2, G::practiceUnchanged, true}};
    for (const auto &failure : failures) {
        SCOPED_TRACE(failure.status);
        reader.told();
        ASSERT_TRUE(m_window->ask("actionStatus " + QByteArray::number(failure.status)));
        readWhen(showing(u"label"_qs, text(failure.shown)), "the failure shown");
        ASSERT_TRUE(m_window->ask("idle"));
        reader.read(m_window->pid());
        QCoreApplication::processEvents();
        const QStringList told = ScreenReader::notifications(reader.told());
        EXPECT_EQ(told.contains(text(failure.shown)), failure.saidByThePage) << told.join(u" | "_qs).toStdString();
    }
}

// A button whose work runs keeps the keyboard through it, out of use, until
// its result is told: no other control, nor the page, takes it meanwhile,
// which a screen reader would read out one after the other. So its start is
// told too, with a slow service: nothing else would break the silence of
// the wait.
TEST_P(TheKeyboardMovesOnce, NowhereWhileAButtonsWorkRunsWhoseStartIsTold)
{
    namespace A = AccountPageTexts;
    const TextPicker text = TextPicker::fixed(chinese());
    const struct {
        const char *name;
        const char *state;
        int guideStep;
        const BilingualText &button;
        const BilingualText &started;
    } cases[] = {
        {"the guide's Sign In", "newcomerGuide", int(MacOnboardingStep::setup), A::signIn, A::openingSignIn},
        {"the account page's Sign In", "signedOut", 0, A::signIn, A::openingSignIn},
        {"Check Connection", "ready", 0, A::checkConnection, A::connecting},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(open(c.state, GetParam(), c.guideStep));
        const QString button = text(c.button);
        if (QByteArray(c.state) == "ready") {
            ASSERT_NO_FATAL_FAILURE(click(u"list item"_qs, text(sectionTitle(MacSettingsSection::account))));
        }
        readWhen(
            [&](const QList<AccessibleNode> &r) {
                const auto node = ScreenReader::find(r, [&](const AccessibleNode &n) { return n.name == button; });
                return node && node->has(AccessibleState::enabled);
            },
            "the button in use");
        ASSERT_NO_FATAL_FAILURE(tabTo(button));
        ASSERT_TRUE(m_window->ask(&c.button == &A::signIn ? "slowSignIn" : "slowCheck"));
        const std::optional<AccessibleNode> pressed = ScreenReader::focus(reader.read(m_window->pid()));
        ASSERT_TRUE(pressed);
        reader.told();
        ASSERT_TRUE(reader.key(XK_space));
        // Its start, then its result, each told as it shows.
        const QList<ScreenReader::Told> heard = hearUntil(
            [](const QList<ScreenReader::Told> &h) { return ScreenReader::notifications(h).size() >= 2; },
            "the start and the result announced");
        const QStringList told = ScreenReader::notifications(heard);
        EXPECT_EQ(told.value(0).toStdString(), text(c.started).toStdString()) << ::testing::PrintToString(heard);
        EXPECT_EQ(told.size(), 2) << ::testing::PrintToString(heard);
        const QList<AccessibleNode> moves = ScreenReader::focusMoves(heard);
        EXPECT_TRUE(std::all_of(moves.begin(), moves.end(), [&](const AccessibleNode &m) { return m.path == pressed->path; }))
            << named(moves).join(u" → "_qs).toStdString();
        const std::optional<AccessibleNode> focus = ScreenReader::focus(reader.read(m_window->pid()));
        ASSERT_TRUE(focus);
        EXPECT_EQ(focus->path.toStdString(), pressed->path.toStdString()) << ::testing::PrintToString(*focus);
    }
}

// Exploring the two roads with the arrow keys, as radio buttons are
// explored: a road that cannot convert is told at once, once, where the
// keyboard is; the way back puts the own key, its check kept, in force again.
TEST_P(TheKeyboardMovesOnce, AndARoadThatStopsConversionIsToldAtOnce)
{
    namespace A = AccountPageTexts;
    const TextPicker text = TextPicker::fixed(chinese());
    ASSERT_NO_FATAL_FAILURE(open("ready", GetParam()));
    ASSERT_NO_FATAL_FAILURE(click(u"list item"_qs, text(sectionTitle(MacSettingsSection::account))));
    const QString ownKey = text(A::ownKeySource);
    const QString account = text(A::managedSource);
    readWhen(showing(u"radio button"_qs, ownKey), "the road picker");
    // Tab stops in the picker only at the road in force, as in any group of
    // radio buttons: never at the other, which reads "not selected".
    reader.told();
    ASSERT_NO_FATAL_FAILURE(tabTo(ownKey, u"radio button"_qs));
    for (const AccessibleNode &move : ScreenReader::focusMoves(reader.told())) {
        EXPECT_FALSE(move.role == u"radio button" && move.name == account) << "Tab stopped at the road not in force";
    }
    // Signed out, with an own key whose check passed.
    const QString notice =
        roadNotice(ServiceMode::quillCard, false, true, MacCopy(chinese() ? MacInterfaceLanguage::simplifiedChinese
                                                                          : MacInterfaceLanguage::english, {}))
            .value_or(QString());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        reader.told();
        ASSERT_TRUE(reader.key(XK_Left));
        readWhen(
            [&](const QList<AccessibleNode> &r) {
                return focusedOn(u"radio button"_qs, account)(r) && showing(u"notification"_qs, notice)(r);
            },
            "the road told");
        const QList<ScreenReader::Told> told = reader.told();
        EXPECT_EQ(ScreenReader::notifications(told), QStringList{notice}) << ::testing::PrintToString(told);
        // The arrow's move, then the same road drawn anew (the first gone by
        // the time it is read).
        for (const AccessibleNode &move : ScreenReader::focusMoves(told)) {
            EXPECT_TRUE(move.name.isEmpty() || move.name == account) << "the keyboard left the road picker";
        }
        ASSERT_TRUE(reader.key(XK_Right));
        const QList<AccessibleNode> back = readWhen(
            [&](const QList<AccessibleNode> &r) {
                return focusedOn(u"radio button"_qs, ownKey)(r) && showing(u"push button"_qs, text(A::checkConnection))(r);
            },
            "the own key back");
        EXPECT_FALSE(ScreenReader::find(back, [&](const AccessibleNode &n) { return n.name == notice; }))
            << "still told where the own key converts";
        EXPECT_TRUE(ScreenReader::find(back, [&](const AccessibleNode &n) { return n.name == text(A::connected); }))
            << "the own key's check lost";
    }
}

// Tab into a filled field selects its text before a screen reader is told
// of the focus, and tells it of no selection: told of the selection first,
// Orca read the text, then the field with its text once more. Tab out keeps
// the selection, as the desktop's fields do: Orca said "Text unselected." as
// Qt dropped it.
TEST_P(TheKeyboardMovesOnce, AndAFilledFieldIsReadOnceAsTabReachesIt)
{
    using Kind = ScreenReader::Told::Kind;
    const TextPicker text = TextPicker::fixed(chinese());
    ASSERT_NO_FATAL_FAILURE(open("ready", GetParam()));
    ASSERT_NO_FATAL_FAILURE(click(u"list item"_qs, text(sectionTitle(MacSettingsSection::account))));
    const QString field = u"Base URL"_qs;
    readWhen(showing(u"text"_qs, field), "the own key's fields");
    reader.told();
    ASSERT_NO_FATAL_FAILURE(tabTo(field, u"text"_qs));
    const QList<ScreenReader::Told> heard = hearUntil(
        [&](const QList<ScreenReader::Told> &h) {
            return std::any_of(h.begin(), h.end(), [&](const ScreenReader::Told &one) {
                return one.kind == Kind::focus && one.node.role == u"text" && one.node.name == field;
            });
        },
        "the field's focus told");
    const std::optional<AccessibleNode> focus = ScreenReader::focus(reader.read(m_window->pid()));
    ASSERT_TRUE(focus && focus->name == field);
    const std::optional<ScreenReader::TextSelection> selection = reader.selection(*focus);
    ASSERT_TRUE(selection);
    EXPECT_GT(selection->length, 0);
    EXPECT_TRUE(selection->start == 0 && selection->end == selection->length)
        << selection->start << "-" << selection->end << " of " << selection->length;
    ASSERT_TRUE(reader.key(XK_Tab));
    readWhen([&](const QList<AccessibleNode> &r) {
        const std::optional<AccessibleNode> now = ScreenReader::focus(r);
        return now && now->path != focus->path;
    }, "the focus to leave the field");
    ASSERT_TRUE(m_window->ask("idle"));
    reader.read(m_window->pid());
    QCoreApplication::processEvents();
    QList<ScreenReader::Told> all = heard + reader.told();
    for (const ScreenReader::Told &one : all)
        EXPECT_FALSE(one.kind == Kind::selected && one.node.path == focus->path) << ::testing::PrintToString(all);
}

// A choice is read with its label and its value as the keyboard reaches it,
// and a key that changes the value is heard once: here a new interface
// language, which the page redrawn in that language tells (its box, reached
// again, read with the new label and value) and nothing says twice.
TEST_P(TheKeyboardMovesOnce, AndAChoiceIsReadWithItsValueOnArrivalAndAtEachChange)
{
    namespace S = SetupTexts;
    const TextPicker before = TextPicker::fixed(chinese());
    const TextPicker after = TextPicker::fixed(!chinese());
    const QString shown = chinese() ? u"简体中文"_qs : u"English"_qs;
    const QString chosen = chinese() ? u"English"_qs : u"简体中文"_qs;
    ASSERT_NO_FATAL_FAILURE(open("ready", GetParam()));
    readWhen(showing(u"combo box"_qs, shown), "the interface language's box");
    ASSERT_NO_FATAL_FAILURE(tabTo(shown, u"combo box"_qs));
    const std::optional<AccessibleNode> box = ScreenReader::focus(reader.read(m_window->pid()));
    ASSERT_TRUE(box);
    EXPECT_EQ(reader.labelledBy(*box), QStringList{before(S::displayLanguage)});
    EXPECT_EQ(reader.comboBoxValue(*box).toStdString(), shown.toStdString());

    reader.told();
    // English comes after 简体中文 in the list, before it the other way.
    ASSERT_TRUE(reader.key(chinese() ? XK_Up : XK_Down));
    const auto heardValue = [&](const ScreenReader::Told &one) {
        if (one.kind == ScreenReader::Told::Kind::shown && one.node.role == u"notification")
            return one.node.name == chosen;
        return one.kind == ScreenReader::Told::Kind::focus && one.node.role == u"combo box"
            && reader.comboBoxValue(one.node) == chosen;
    };
    QList<ScreenReader::Told> heard =
        hearUntil([&](const QList<ScreenReader::Told> &h) { return std::any_of(h.begin(), h.end(), heardValue); },
                  "the new value heard");
    // The page settled in the new language: anything more it says comes now.
    readWhen(
        [&](const QList<AccessibleNode> &r) {
            const std::optional<AccessibleNode> focus = ScreenReader::focus(r);
            return focus && focus->role == u"combo box" && focus->name == chosen && m_window->ask("idle");
        },
        "the box in the new language");
    heard += reader.told();
    EXPECT_EQ(std::count_if(heard.begin(), heard.end(), heardValue), 1) << ::testing::PrintToString(heard);
    const std::optional<AccessibleNode> now = ScreenReader::focus(reader.read(m_window->pid()));
    ASSERT_TRUE(now);
    EXPECT_EQ(reader.labelledBy(*now), QStringList{after(S::displayLanguage)});
    EXPECT_EQ(reader.comboBoxValue(*now).toStdString(), chosen.toStdString());
}

// The guide's Sign In: the code the browser will ask to confirm is said as
// it arrives, once, with the wait it starts; while the wait lasts, the
// button that keeps the keyboard is labelled by it, so that it is read with
// the button in Chinese too (a screen reader reads loose text of a page only
// of three words or more).
TEST_P(TheKeyboardMovesOnce, AndTheSignInCodeIsSaidOnceAsItArrives)
{
    namespace A = AccountPageTexts;
    const TextPicker text = TextPicker::fixed(chinese());
    ASSERT_NO_FATAL_FAILURE(open("newcomerGuide", GetParam(), int(MacOnboardingStep::setup)));
    const QString signIn = text(A::signIn);
    readWhen(
        [&](const QList<AccessibleNode> &r) {
            const auto node = ScreenReader::find(r, [&](const AccessibleNode &n) { return n.name == signIn; });
            return node && node->has(AccessibleState::enabled);
        },
        "Sign In in use");
    ASSERT_NO_FATAL_FAILURE(tabTo(signIn));
    reader.told();
    ASSERT_TRUE(reader.key(XK_space));
    QString line;
    QList<ScreenReader::Told> heard = hearUntil(
        [&](const QList<ScreenReader::Told> &) {
            const QByteArray code = m_window->ask("signInCode").value_or(QByteArray());
            if (!code.isEmpty())
                line = text(A::codeLine).arg(QString::fromUtf8(code));
            return !line.isEmpty();
        },
        "the code");
    const auto sayingTheCode = [&](const QList<ScreenReader::Told> &h) {
        const QStringList told = ScreenReader::notifications(h);
        return std::count_if(told.begin(), told.end(), [&](const QString &one) { return one.contains(line); });
    };
    heard += hearUntil([&](const QList<ScreenReader::Told> &h) { return sayingTheCode(heard + h) > 0; },
                       "the code said");
    // Whatever else the arrival makes the window say, it has said by now.
    ASSERT_TRUE(m_window->ask("idle"));
    heard += reader.told();
    // The start, then the wait with the code. (A name is read as the bus's
    // event is taken in: the start's may read as the wait's by then.)
    const QStringList told = ScreenReader::notifications(heard);
    EXPECT_EQ(told.size(), 2) << told.join(u" | "_qs).toStdString();
    EXPECT_TRUE(told.value(told.size() - 1).contains(line)) << told.join(u" | "_qs).toStdString();
    const std::optional<AccessibleNode> focus = ScreenReader::focus(reader.read(m_window->pid()));
    ASSERT_TRUE(focus);
    EXPECT_EQ(focus->name.toStdString(), text(A::waitingForBrowser).toStdString());
    EXPECT_EQ(reader.labelledBy(*focus), QStringList{line});
}

INSTANTIATE_TEST_SUITE_P(Languages, TheKeyboardMovesOnce, ::testing::Values("english", "simplifiedChinese"),
                         [](const auto &info) { return std::string(info.param); });

} // namespace
} // namespace quill::test
