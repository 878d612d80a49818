// Converting text as a user does: the installed program under a private
// ibus-daemon, with its preferences in SQLite and its keys in a private
// keyring, talking to a loopback AI service, control plane and analytics
// collector, while libibus clients play the applications. Afterwards no log
// line and no analytics event of the run may hold the user's text, the
// converted text or a secret.

#include "platform/notification/DBusNotificationCenter.h"
#include "shared/settings/AISettings.h"
#include "shared/settings/KeychainItemStore.h"
#include "shared/telemetry/ProductAnalytics.h"

#include "tests/support/account/LoopbackControlPlane.h"
#include "tests/support/analytics/LoopbackAnalyticsCollector.h"
#include "tests/support/http/LoopbackAIService.h"
#include "tests/support/ime/ibus/IbusTestClient.h"
#include "tests/support/ime/ibus/InstalledInputMethod.h"
#include "tests/support/keyboard/PrivateXServer.h"
#include "tests/platform/ime/desktop/AccessibleSender.h"
#include "tests/platform/ime/desktop/FakeAccessibleApplication.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>

inline void PrintTo(const QStringList &texts, std::ostream *out)
{
    *out << '[' << texts.join(QStringLiteral(", ")).toStdString() << ']';
}

namespace quill::test {
namespace {

using namespace std::chrono_literals;

constexpr guint kF20 = IBUS_KEY_F20;
constexpr guint kF20Code = 190;
const QString kOwnKey = QStringLiteral("sk-e2e-own-key-3141592653");
const QString kConverted = QStringLiteral("你好");

// A field as GTK applications have it, and one that reports no text and
// ignores deletions around the caret, as Chromium and terminals do.
constexpr guint kReportingField = IBUS_CAP_FOCUS | IBUS_CAP_SURROUNDING_TEXT | IBUS_CAP_PREEDIT_TEXT;
constexpr guint kSilentField = IBUS_CAP_FOCUS | IBUS_CAP_PREEDIT_TEXT;

// What the program does in its own time, on a machine that may be busy
// (the program runs under the sanitizers).
bool eventually(const std::function<bool()> &done)
{
    return spinUntil(done, 20s);
}

// An answer of the model that takes `delay` to come.
AIReply slowAnswer(QString text, std::chrono::milliseconds delay)
{
    return AIReply{[text, delay](AIWireFormat format) {
        ScriptedAnswer answer = AIReply::answer(text).build(format);
        answer.delay = delay;
        return answer;
    }};
}

// A window of this process on the X display `display`, the active one as a
// window manager would say (_NET_ACTIVE_WINDOW), with this process's
// _NET_WM_PID.
class ActiveWindowOfThisProcess {
public:
    explicit ActiveWindowOfThisProcess(const QByteArray &display) : m_connection(xcb_connect(display.constData(), nullptr))
    {
        if (xcb_connection_has_error(m_connection))
            return;
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        const xcb_window_t window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 100, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        const quint32 process = quint32(getpid());
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1,
                            &process);
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, screen->root, atom("_NET_ACTIVE_WINDOW"),
                            XCB_ATOM_WINDOW, 32, 1, &window);
        // A round trip: the server has done all of it once its answer is in.
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        m_ready = !xcb_connection_has_error(m_connection);
    }
    ~ActiveWindowOfThisProcess() { xcb_disconnect(m_connection); }
    ActiveWindowOfThisProcess(const ActiveWindowOfThisProcess &) = delete;
    ActiveWindowOfThisProcess &operator=(const ActiveWindowOfThisProcess &) = delete;

    bool isReady() const { return m_ready; }

private:
    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply =
            xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, quint16(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return atom;
    }

    xcb_connection_t *m_connection;
    bool m_ready = false;
};

class ConversionEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_program.setInformation(QJsonObject{
            {"CFBundleIdentifier", "com.halvoric.inputmethod.Quillvane"},
            {"CFBundleVersion", "42"},
            {"QuillvaneControlPlaneOrigin", controlPlane.baseUrl().toString()},
            {ProductAnalytics::kTokenInfoKey, "phc-e2e-project"},
            {ProductAnalytics::kHostInfoKey, collector.host()},
        }));
        service.script({AIReply::answer(kConverted)});
        settings().sharedSuite()->setValue(ProductAnalytics::kConsentKey, true);
    }

    void TearDown() override
    {
        m_fields.clear();
        EXPECT_TRUE(m_program.stop()) << "a process of the daemon was left behind";
        if (HasFailure())
            std::cerr << "daemon and engine output:\n"
                      << m_program.daemon().log().toStdString() << "\nengine log:\n"
                      << engineLog().toStdString();
    }

    // The settings as the program reads them.
    SettingsContext settings() { return m_program.settings(); }
    void useOwnKey(const QString &model = QStringLiteral("e2e-model"))
    {
        ASSERT_TRUE(m_program.useOwnKey(service.baseURL(QStringLiteral("/v1")), model, kOwnKey));
    }

    // Starts the daemon, which starts the program once a first field selects
    // it, in a GNOME session on Wayland, or on an X11 desktop on `x11Display`.
    bool start(const QByteArray &x11Display = {})
    {
        m_x11 = !x11Display.isEmpty();
        if (m_x11)
            m_program.daemon().setEnvironment("DISPLAY", x11Display);
        else
            m_program.daemon().useGnomeWaylandSession();
        return m_program.start();
    }
    // A field of a new application that has the focus now.
    IbusTestClient &openField(const QString &clientName, guint capabilities = kReportingField)
    {
        m_fields.push_back(std::make_unique<IbusTestClient>(m_program.connection(), clientName, capabilities));
        IbusTestClient &field = *m_fields.back();
        field.focusIn();
        if (m_fields.size() == 1) {
            EXPECT_TRUE(field.selectEngine(QString::fromLatin1(InstalledInputMethod::kEngineName)));
            EXPECT_TRUE(spinUntil([&] { return field.engineAskedForText(); }, 30s)) << "the engine did not come up";
            // The key mapping takes the selection as posted work.
            EXPECT_TRUE(eventually([&] { return logLines("triggerArming", {"status=armed", triggerKey()}) > 0; }));
        } else if (capabilities & IBUS_CAP_SURROUNDING_TEXT) {
            EXPECT_TRUE(eventually([&] { return field.engineAskedForText(); }));
        }
        field.setCursorLocation(QRect(120, 140, 2, 18));
        field.setDocument(QString(), 0);
        return field;
    }
    // The Caps key in the GNOME session; Alt+Return on X11, where no desktop
    // applies the program's keyboard option here.
    QString triggerKey() const { return m_x11 ? QStringLiteral("key=optionReturn") : QStringLiteral("key=capsLock"); }
    bool pressTrigger(IbusTestClient &field)
    {
        if (!m_x11)
            return field.press(kF20, kF20Code) == true;
        field.processKey(IBUS_KEY_Alt_L, 56);
        const bool taken = field.press(IBUS_KEY_Return, 28, IBUS_MOD1_MASK) == true;
        field.processKey(IBUS_KEY_Alt_L, 56, IBUS_MOD1_MASK | IBUS_RELEASE_MASK);
        return taken;
    }
    // Types `text` and converts it with the trigger; true once the field
    // shows the answer and the action has ended.
    bool typeAndConvert(IbusTestClient &field, const QString &text)
    {
        const qsizetype ended = finishedActions();
        EXPECT_EQ(field.type(text), 0) << "every typed key reaches the field";
        EXPECT_TRUE(pressTrigger(field));
        return eventually(
            [&] { return field.document() && field.document()->text() == kConverted && finishedActions() > ended; });
    }
    // Actions that recorded their end so far.
    qsizetype finishedActions() const { return logLines(QStringLiteral("Captured"), {"event=conversion_finished"}); }
    // A key through the daemon and back: whatever the program sent the
    // field before it answered has arrived.
    static void roundTrip(IbusTestClient &field)
    {
        field.processKey(IBUS_KEY_Shift_L, 42);
        field.processKey(IBUS_KEY_Shift_L, 42, IBUS_RELEASE_MASK);
    }
    // Lines of the program's log for the focuses of the accessibility bus it
    // took in, of the object at `path` (and of `process`, where given): once
    // its round of questions ended, answered or not.
    qsizetype focusesTakenIn(const QString &path, std::optional<qint64> process = std::nullopt) const
    {
        QStringList fields{QStringLiteral(" object=%1 ").arg(path)};
        if (process)
            fields.append(QStringLiteral(" process=%1 ").arg(*process));
        return logLines(QStringLiteral("accessibleFocus"), fields);
    }

    QString engineLog() const { return m_program.log(); }
    // Lines of the engine's log that hold `event` and every one of `fields`.
    qsizetype logLines(const QString &event, const QStringList &fields = {}) const
    {
        qsizetype count = 0;
        for (const QString &line : engineLog().split(u'\n')) {
            if (!line.contains(u' ' + event + u' ') && !line.endsWith(u' ' + event))
                continue;
            if (std::all_of(fields.begin(), fields.end(),
                            [&line](const QString &field) { return line.contains(field); }))
                ++count;
        }
        return count;
    }
    // The analytics client sends once enough events wait: explanations,
    // chosen in the action menu, until the collector has them all.
    void flushAnalytics(IbusTestClient &field)
    {
        field.setDocument(QStringLiteral("ni hao"), 6);
        for (int i = 0; i < 25 && collector.batchCount() == 0; ++i) {
            const qsizetype ended = finishedActions();
            const qsizetype shown = logLines(QStringLiteral("systemAnchor"));
            ASSERT_EQ(field.press(kF20, kF20Code, IBUS_MOD1_MASK), true);
            ASSERT_TRUE(eventually([&] { return logLines(QStringLiteral("systemAnchor")) > shown; })) << "no menu";
            ASSERT_EQ(field.press(IBUS_KEY_3, 4), true);
            ASSERT_TRUE(eventually([&] { return finishedActions() > ended; }));
        }
        ASSERT_TRUE(eventually([&] { return collector.batchCount() > 0; }));
    }
    QStringList conversionEvents() const
    {
        QStringList events;
        for (const QJsonObject &event : collector.acceptedEvents()) {
            if (event.value("event") != "conversion_finished")
                continue;
            const QJsonObject properties = event.value("properties").toObject();
            events.append(properties.value("action_type").toString() + u' ' + properties.value("outcome").toString());
        }
        return events;
    }
    // Nothing the user typed, nothing converted, no key or token anywhere.
    void expectNothingSecretLeft(const QStringList &typed, const QStringList &secrets)
    {
        const QString log = engineLog();
        ASSERT_FALSE(log.isEmpty());
        QStringList events;
        for (const LoopbackAnalyticsCollector::Batch &batch : collector.batches()) {
            for (const QJsonObject &event : batch.events)
                events.append(QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact)));
        }
        ASSERT_FALSE(events.isEmpty());
        for (const QString &needle : typed + secrets + QStringList{kConverted}) {
            EXPECT_FALSE(log.contains(needle)) << "in the log: " << needle.toStdString();
            for (const QString &event : events)
                EXPECT_FALSE(event.contains(needle)) << "in an analytics event: " << needle.toStdString();
        }
    }

    void passwordFieldStaysSecretWhateverFocusFollows(const QByteArray &x11Display);

    LoopbackAIService service{LoopbackHttpServer::Scheme::http};
    LoopbackControlPlane controlPlane{LoopbackHttpServer::Scheme::http};
    LoopbackAnalyticsCollector collector;

private:
    InstalledInputMethod m_program{QStringLiteral(QUILL_INPUT_METHOD_PROGRAM),
                                   QStringLiteral(QUILL_IBUS_COMPONENT_NAME)};
    bool m_x11 = false;
    std::vector<std::unique_ptr<IbusTestClient>> m_fields;
};

TEST_F(ConversionEndToEndTest, ConvertsInPlaceOverBothRoadsInEveryKindOfField)
{
    // Signed in on this device with a managed credential due for renewal,
    // and an own key in use.
    controlPlane.addAccount({QStringLiteral("user-1"), QStringLiteral("user@example.test")});
    controlPlane.setCredentialBaseURL(service.baseURL(QStringLiteral("/v1")));
    // Whole seconds, as stored dates are.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
    controlPlane.setCredentialTimes(now.addSecs(1800), now.addSecs(3600));
    const QString deviceID = QStringLiteral("0f8e2b7a-8c1d-4e6f-9a3b-2c4d6e8f0a1b");
    const QString refreshToken = controlPlane.grantRefreshToken(QStringLiteral("user-1"), deviceID);
    const SettingsContext context = settings();
    ASSERT_TRUE(
        saveKeychainCodable(context.keychain, KeychainItems::deviceIdentity, QuillvaneDeviceIdentity{deviceID}));
    ASSERT_TRUE(saveKeychainCodable(context.keychain, KeychainItems::credentialRefresh,
                                    ManagedRefreshToken{refreshToken, now.addDays(30)}));
    ManagedInferenceCredential due;
    due.baseURL = service.baseURL(QStringLiteral("/v1"));
    due.apiKey = QStringLiteral("mk-e2e-due-credential");
    due.model = QStringLiteral("seed-2.0-mini");
    due.expiresAt = now.addSecs(600);
    due.refreshAfter = now.addSecs(-60);
    due.credentialID = QStringLiteral("cred-due");
    ASSERT_TRUE(saveKeychainCodable(context.keychain, KeychainItems::managedInference, due));
    useOwnKey();
    ASSERT_TRUE(start());

    // A field that reports its text: exactly the typed words are replaced,
    // and the field read back.
    IbusTestClient &editor = openField(QStringLiteral("gtk3-im:gedit"));
    ASSERT_TRUE(typeAndConvert(editor, QStringLiteral("ni hao")));
    EXPECT_EQ(editor.commits(), QStringList{kConverted});
    EXPECT_TRUE(eventually([&] { return logLines("replacementVerification", {"status=passed"}) == 1; }));
    ASSERT_EQ(service.receivedAt("/v1/chat/completions").size(), 1);
    EXPECT_EQ(service.receivedAt("/v1/chat/completions")[0].headers.value("Authorization").value_or(""),
              "Bearer " + kOwnKey.toUtf8());

    // Its focus renewed the due managed credential in the background.
    EXPECT_TRUE(eventually([&] {
        const KeychainRead<ManagedInferenceCredential> stored =
            readKeychainCodable<ManagedInferenceCredential>(context.keychain, KeychainItems::managedInference);
        return !controlPlane.issuedCredentials().isEmpty() && stored && *stored &&
            (*stored)->apiKey == controlPlane.issuedCredentials().last().apiKey;
    }));
    EXPECT_EQ(controlPlane.issuedCredentials().value(0).bearerKind, QStringLiteral("refresh"));

    // A field without text that ignores deletions: BackSpaces, then the
    // answer, once.
    editor.focusOut();
    IbusTestClient &browser = openField(QStringLiteral("gtk3-im:chromium"), kSilentField);
    browser.setAppliesDeletions(false);
    ASSERT_TRUE(typeAndConvert(browser, QStringLiteral("ni hao")));
    roundTrip(browser);
    EXPECT_EQ(browser.document()->text(), kConverted) << "nothing doubled";
    EXPECT_EQ(browser.commits(), QStringList{kConverted});
    EXPECT_EQ(browser.forwardedKeys().size(), 12) << "a press and a release per typed character";

    // Alt+Return as IBus delivers it, Alt's own press first and its release
    // last: the mirror outlives Alt, and the field hears a Control press and
    // release before Alt goes up, so it sees no lone Alt tap. The answer takes
    // a moment, as a real service's does, so Alt goes up while it is out.
    service.script({slowAnswer(kConverted, 300ms)});
    browser.clearReceived();
    EXPECT_EQ(browser.type(QStringLiteral("ni hao")), 0);
    qsizetype ended = finishedActions();
    EXPECT_EQ(browser.processKey(IBUS_KEY_Alt_L, 56), false);
    EXPECT_EQ(browser.press(IBUS_KEY_Return, 28, IBUS_MOD1_MASK), true);
    EXPECT_EQ(browser.processKey(IBUS_KEY_Alt_L, 56, IBUS_MOD1_MASK | IBUS_RELEASE_MASK), false);
    ASSERT_TRUE(eventually([&] {
        return browser.document()->text() == kConverted + kConverted && finishedActions() > ended;
    }));
    ASSERT_GE(browser.forwardedKeys().size(), 2);
    EXPECT_EQ(browser.forwardedKeys().mid(0, 2),
              (QList<IbusTestClient::ForwardedKey>{
                  {IBUS_KEY_Control_L, 29, IBUS_MOD1_MASK | IBUS_FORWARD_MASK},
                  {IBUS_KEY_Control_L, 29, IBUS_MOD1_MASK | IBUS_CONTROL_MASK | IBUS_RELEASE_MASK | IBUS_FORWARD_MASK}}));

    // A second trigger while the request is out is refused.
    browser.focusOut();
    service.script({slowAnswer(kConverted, 800ms)});
    IbusTestClient &notes = openField(QStringLiteral("gtk3-im:gnome-text-editor"));
    EXPECT_EQ(notes.type(QStringLiteral("xie xie")), 0);
    ended = finishedActions();
    EXPECT_EQ(notes.press(kF20, kF20Code), true);
    EXPECT_EQ(notes.press(kF20, kF20Code), true);
    ASSERT_TRUE(eventually([&] { return notes.document()->text() == kConverted && finishedActions() > ended; }));
    EXPECT_EQ(service.receivedAt("/v1/chat/completions").size(), 4);
    EXPECT_EQ(logLines("actionIgnored", {"reason=requestInFlight"}), 1);
    EXPECT_EQ(logLines("actionStatus", {"status=4"}), 1);

    // The focus goes to another field during the request and stays there:
    // nothing is written anywhere.
    IbusTestClient &mail = openField(QStringLiteral("gtk3-im:evolution"));
    mail.setDocument(QStringLiteral("Dear"), 4);
    notes.focusIn();
    notes.setDocument(QString(), 0);
    EXPECT_EQ(notes.type(QStringLiteral("zai jian")), 0);
    notes.clearReceived();
    mail.clearReceived();
    ended = finishedActions();
    EXPECT_EQ(notes.press(kF20, kF20Code), true);
    notes.focusOut();
    mail.focusIn();
    ASSERT_TRUE(eventually([&] { return finishedActions() > ended; }));
    EXPECT_EQ(logLines("replacementSkipped", {"reason=focusMoved"}), 1);
    EXPECT_TRUE(notes.commits().isEmpty());
    EXPECT_TRUE(mail.commits().isEmpty());
    EXPECT_EQ(notes.document()->text(), QStringLiteral("zai jian"));
    EXPECT_EQ(mail.document()->text(), QStringLiteral("Dear"));
    EXPECT_EQ(logLines("actionStatus", {"status=5"}), 1);

    // The managed road, with the renewed credential, in the Responses form.
    service.script({AIReply::answer(kConverted)});
    AISettings managed = AISettings::load(context);
    managed.serviceMode = ServiceMode::quillCard;
    ASSERT_TRUE(managed.save({}, context));
    mail.setDocument(QString(), 0);
    ASSERT_TRUE(typeAndConvert(mail, QStringLiteral("ni hao")));
    const QList<ReceivedRequest> responses = service.receivedAt("/v1/responses");
    ASSERT_EQ(responses.size(), 1);
    const QString renewed = controlPlane.issuedCredentials().last().apiKey;
    EXPECT_EQ(responses[0].headers.value("Authorization").value_or(""), "Bearer " + renewed.toUtf8());

    flushAnalytics(mail);
    // One event per action, none for the refused trigger (a queued job
    // records its own when it ends, so the order may vary).
    QStringList conversions = conversionEvents().filter(QStringLiteral("convert "));
    conversions.sort();
    EXPECT_EQ(conversions,
              (QStringList{"convert blocked", "convert succeeded", "convert succeeded", "convert succeeded",
                           "convert succeeded", "convert succeeded"}));
    expectNothingSecretLeft({"ni hao", "xie xie", "zai jian"}, {kOwnKey, due.apiKey, renewed, refreshToken});
}

// A service that cuts an emoji in two, or answers with characters no field
// may get: each such answer leaves the field as it was, with the status of a
// failed answer, and the next answer still converts in that application.
TEST_F(ConversionEndToEndTest, AnswersNoFieldMayGetLeaveItAsItWasAndTheNextOneConverts)
{
    const auto units = [](std::u16string_view text) { return QString::fromUtf16(text.data(), qsizetype(text.size())); };
    const QString cutEmoji = units(u"ni \xDC00\xD800 hao");
    const struct {
        QString answer;
        const char *refusal; // the log's reason, or none: the answer did not decode
    } answers[] = {
        {cutEmoji, nullptr},
        {cutEmoji, nullptr},
        {units(u"你\x7F好"), "reason=deleteCharacter"},
        {units(u"\x202E好你"), "reason=bidiControl"},
        {units(u"你好\xFFFE"), "reason=noncharacter"},
        {units(u"你好\xFFFF"), "reason=noncharacter"},
    };
    useOwnKey();
    ASSERT_TRUE(start());
    IbusTestClient &editor = openField(QStringLiteral("gtk3-im:gedit"));
    for (const auto &c : answers) {
        SCOPED_TRACE(c.refusal ? c.refusal : "a cut emoji");
        service.script({AIReply::answer(c.answer)});
        editor.setDocument(QString(), 0);
        const qsizetype ended = finishedActions();
        const qsizetype failed = logLines(QStringLiteral("actionStatus"), {"status=10"});
        EXPECT_EQ(editor.type(QStringLiteral("ni hao")), 0);
        EXPECT_EQ(editor.press(kF20, kF20Code), true);
        ASSERT_TRUE(eventually([&] { return finishedActions() > ended; }));
        EXPECT_EQ(logLines(QStringLiteral("actionStatus"), {"status=10"}), failed + 1);
        EXPECT_TRUE(editor.commits().isEmpty());
        EXPECT_TRUE(editor.deletions().isEmpty());
        EXPECT_EQ(editor.document()->text(), QStringLiteral("ni hao"));
        if (c.refusal) {
            EXPECT_GE(logLines(QStringLiteral("modelOutputRefused"), {c.refusal}), 1);
        }
    }
    EXPECT_EQ(logLines(QStringLiteral("actionFailed"), {"error=DecodeError"}), 2);

    service.script({AIReply::answer(kConverted)});
    editor.setDocument(QString(), 0);
    ASSERT_TRUE(typeAndConvert(editor, QStringLiteral("ni hao")));
    EXPECT_EQ(editor.commits(), QStringList{kConverted});
    EXPECT_EQ(service.receivedAt("/v1/chat/completions").size(), 7);
}

TEST_F(ConversionEndToEndTest, SettingsTheApplicationChangesReachTheNextTriggerInTheSameField)
{
    useOwnKey();
    ASSERT_TRUE(start());
    IbusTestClient &editor = openField(QStringLiteral("gtk3-im:gedit"));
    ASSERT_TRUE(typeAndConvert(editor, QStringLiteral("ni hao")));

    // The settings application saves another model and tells the session;
    // the program hears it without a new focus.
    useOwnKey(QStringLiteral("e2e-model-2"));
    DBusNotificationCenter application(QDBusConnection::sessionBus());
    application.post(kSettingsDidChangeNotificationName);
    ASSERT_TRUE(eventually([&] { return logLines("mappingRefresh", {"reason=settings"}) > 0; }));
    editor.setDocument(QString(), 0);
    ASSERT_TRUE(typeAndConvert(editor, QStringLiteral("ni hao")));

    const QList<ReceivedRequest> requests = service.receivedAt("/v1/chat/completions");
    ASSERT_EQ(requests.size(), 2);
    EXPECT_TRUE(requests[0].body.contains("\"e2e-model\""));
    EXPECT_TRUE(requests[1].body.contains("\"e2e-model-2\""));
}

// A field that reports no text (Chromium) is read and written over the
// accessibility bus where its application is on it, here with no display,
// so that the active window's process is unknown. Nothing of a password
// field goes out that way, nor of a field that does not say its role in
// time, nor text of another length than the range asked; a flood of focus
// events from the bus holds no key and leaves the program converting.
TEST_F(ConversionEndToEndTest, OverTheAccessibilityBusOnlyTextOfAFieldKnownToTakeNoSecretIsReadAndWritten)
{
    using TextObject = FakeAccessibleApplication::TextObject;
    const QString path = QStringLiteral("/org/a11y/atspi/accessible/21");
    FakeAccessibleApplication page(QStringLiteral("chromium"));
    ASSERT_TRUE(page.start(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS")));
    useOwnKey();
    ASSERT_TRUE(start());
    IbusTestClient &browser = openField(QStringLiteral("gtk3-im:chromium"), kSilentField);
    browser.setAppliesDeletions(false);
    ASSERT_TRUE(eventually([&] { return logLines("accessibilityFocusFollowed") > 0; }));
    // The field's accessible object, in step with the field (a page may
    // give it another object at any time).
    TextObject kind;
    const auto inStepWithTheField = [&] {
        TextObject object = kind;
        const SurroundingText &field = *browser.document();
        object.text = field.text();
        object.caret = field.cursor();
        object.selectionStart = field.selection().location;
        object.selectionEnd = field.selection().end();
        return object;
    };
    page.setObject(path, inStepWithTheField);
    // The field with `text` selected, and the focus on `object` once the
    // program has taken it in: its round of questions ends when its last
    // answer is in or its last question has given up.
    const auto focusSelected = [&](const QString &text, const QString &object) {
        browser.setDocument(text, text.size(), 0);
        const qsizetype taken = focusesTakenIn(object);
        page.focus(object);
        EXPECT_TRUE(eventually([&] { return focusesTakenIn(object) > taken; })) << "the program never took the focus in";
    };

    const struct {
        const char *name;
        quint32 role;
        std::optional<std::chrono::milliseconds> roleDelay;
        std::optional<QString> textAnswer;
        // Nothing captured: a secret stays silent (3); a field whose text
        // could not be read is told (14).
        const char *status;
    } refused[] = {
        {"a password field", FakeAccessibleApplication::kPasswordTextRole, std::nullopt, std::nullopt, "status=3"},
        {"a password field that says so after the question gave up", FakeAccessibleApplication::kPasswordTextRole,
         700ms, std::nullopt, "status=3"},
        {"text of another length than the range asked", FakeAccessibleApplication::kEntryRole, std::nullopt,
         QStringLiteral("ni hao and some more text!"), "status=14"},
    };
    for (const auto &c : refused) {
        kind = TextObject{};
        kind.role = c.role;
        kind.textAnswer = c.textAnswer;
        page.setAnswerDelay(QStringLiteral("GetRole"), c.roleDelay.value_or(0ms));
        focusSelected(QStringLiteral("ni hao"), path);
        const int texts = page.questions(QStringLiteral("GetText"));
        const qsizetype refusedSoFar = logLines(QStringLiteral("actionStatus"), {c.status});
        EXPECT_EQ(browser.press(kF20, kF20Code), true) << c.name;
        ASSERT_TRUE(eventually([&] { return logLines(QStringLiteral("actionStatus"), {c.status}) > refusedSoFar; }))
            << c.name << ": the action never ended with nothing captured";
        roundTrip(browser);
        EXPECT_TRUE(browser.commits().isEmpty()) << c.name;
        EXPECT_EQ(browser.document()->text(), QStringLiteral("ni hao")) << c.name;
        if (!c.textAnswer) {
            EXPECT_EQ(page.questions(QStringLiteral("GetText")), texts) << c.name << ": read over the bus";
        }
    }
    EXPECT_TRUE(service.receivedAt("/v1/chat/completions").isEmpty());
    page.setAnswerDelay(QStringLiteral("GetRole"), 0ms);

    // Twenty thousand focus events: every key pressed meanwhile is answered,
    // and few questions go back.
    kind = TextObject{};
    const int asked = page.questions();
    for (int burst = 0; burst < 20; ++burst) {
        page.focus(path, 1000);
        EXPECT_TRUE(browser.processKey(IBUS_KEY_Shift_L, 42).has_value()) << "burst " << burst;
        EXPECT_TRUE(browser.processKey(IBUS_KEY_Shift_L, 42, IBUS_RELEASE_MASK).has_value()) << "burst " << burst;
    }
    // The page's frame gains the focus: the program takes that in only after
    // the whole flood.
    const QString frame = path + QStringLiteral("1");
    page.setObject(frame, TextObject::ofRole(FakeAccessibleApplication::kFrameRole, false));
    page.focus(frame);
    EXPECT_TRUE(eventually([&] { return focusesTakenIn(frame) > 0; })) << "the focus after the flood";
    EXPECT_LT(page.questions() - asked, 2000);

    // An entry's selection is converted in place over the bus, as before,
    // once the program heard of its focus after the flood.
    const QString entry = path + QStringLiteral("0");
    page.setObject(entry, inStepWithTheField);
    focusSelected(QStringLiteral("ni hao"), entry);
    EXPECT_EQ(browser.press(kF20, kF20Code), true);
    ASSERT_TRUE(eventually([&] { return browser.document()->text() == kConverted; }));
    EXPECT_EQ(browser.commits(), QStringList{kConverted});
    EXPECT_EQ(service.receivedAt("/v1/chat/completions").size(), 1);
}

// Firefox reports no text after our first write in a window, and Chromium
// none at all, though both offer to: their accessible text is what tells the
// field. After keys that leave nothing typed right before the caret (End,
// Tab away and back, a click), the text at the caret converts where the
// browser takes a deletion around its caret (Firefox), and is refused with
// nothing sent where it is not known to (Chromium, which drops deletions and
// would keep the source beside the result); a selection converts alone in
// either.
TEST_F(ConversionEndToEndTest, ABrowserThatReportsNoTextConvertsWhatItsAccessibleTextShows)
{
    const QString path = QStringLiteral("/org/a11y/atspi/accessible/31");
    FakeAccessibleApplication page(QStringLiteral("browser"));
    ASSERT_TRUE(page.start(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS")));
    useOwnKey();
    ASSERT_TRUE(start());
    // The engine is selected in a field of its own, which names its client.
    openField(QStringLiteral("gtk3-im:gedit")).focusOut();
    // The focused field's accessible object, in step with it.
    IbusTestClient *browser = nullptr;
    page.setObject(path, [&] {
        FakeAccessibleApplication::TextObject object;
        const SurroundingText &field = *browser->document();
        object.text = field.text();
        object.caret = field.cursor();
        object.selectionStart = field.selection().location;
        object.selectionEnd = field.selection().end();
        return object;
    });
    // Shift+Home: the selection is set on the field after it.
    const auto selectAll = [](IbusTestClient &field) { field.press(IBUS_KEY_Home, 102, IBUS_SHIFT_MASK); };
    const struct {
        const char *name;
        QString browserName;
        std::function<void(IbusTestClient &)> keys;
        std::optional<qint64> selectedFrom;
        bool converts;
    } cases[] = {
        {"Firefox, End", QStringLiteral("firefox"), [](IbusTestClient &field) { field.press(IBUS_KEY_End, 107); },
         std::nullopt, true},
        {"Firefox, Tab away and back, End", QStringLiteral("firefox"),
         [](IbusTestClient &field) {
             field.press(IBUS_KEY_Tab, 15);
             field.press(IBUS_KEY_ISO_Left_Tab, 15, IBUS_SHIFT_MASK);
             field.press(IBUS_KEY_End, 107);
         },
         std::nullopt, true},
        {"Firefox, a click at the end", QStringLiteral("firefox"), [](IbusTestClient &field) { field.reset(); },
         std::nullopt, true},
        {"Firefox, a selection", QStringLiteral("firefox"), selectAll, 0, true},
        {"Chromium, a selection", QStringLiteral("chromium"), selectAll, 0, true},
        {"Chromium, End", QStringLiteral("chromium"), [](IbusTestClient &field) { field.press(IBUS_KEY_End, 107); },
         std::nullopt, false},
    };
    int requests = 0;
    for (const auto &c : cases) {
        browser = &openField(QStringLiteral("gtk3-im:") + c.browserName);
        browser->setReportsText(false);
        browser->setAppliesDeletions(c.browserName == u"firefox");
        browser->setDocument(QString(), 0);
        const qsizetype taken = focusesTakenIn(path);
        page.focus(path);
        ASSERT_TRUE(eventually([&] { return focusesTakenIn(path) > taken; })) << c.name << ": focus never taken in";
        EXPECT_EQ(browser->type(QStringLiteral("ni hao")), 0) << c.name;
        if (c.keys)
            c.keys(*browser);
        if (c.selectedFrom)
            browser->setDocument(QStringLiteral("ni hao"), 6, *c.selectedFrom);
        const auto nothingCaptured = [&] {
            return logLines(QStringLiteral("actionStatus"), {"status=3"}) + logLines(QStringLiteral("actionStatus"), {"status=14"});
        };
        const qsizetype ended = finishedActions() + nothingCaptured();
        EXPECT_EQ(browser->press(kF20, kF20Code), true) << c.name;
        ASSERT_TRUE(eventually([&] {
            return finishedActions() + nothingCaptured() > ended;
        })) << c.name << ": the action never ended";
        roundTrip(*browser);
        if (c.converts)
            ++requests;
        EXPECT_EQ(service.receivedAt("/v1/chat/completions").size(), requests) << c.name;
        EXPECT_EQ(browser->document()->text(), c.converts ? kConverted : QStringLiteral("ni hao")) << c.name;
        browser->focusOut();
    }
}

// A Qt 6 password field declares nothing and reports its plain text: only
// its accessibility focus says "password text". Here its application is on
// the accessibility bus with the password field, a plain field and its
// frame, beside another process with a field of its own and a process that
// never answers. Whatever focus follows the password field's, nothing typed
// there is sent or written; the plain field beside it converts, and the focus
// moving between the two (Tab, which IBus never hears of: Qt keeps one input
// context for its window) is followed.
void ConversionEndToEndTest::passwordFieldStaysSecretWhateverFocusFollows(const QByteArray &x11Display)
{
    using TextObject = FakeAccessibleApplication::TextObject;
    const QString plain = QStringLiteral("/org/a11y/atspi/accessible/1");
    const QString password = QStringLiteral("/org/a11y/atspi/accessible/2");
    const QString frame = QStringLiteral("/org/a11y/atspi/accessible/3");
    const QString othersField = QStringLiteral("/org/a11y/atspi/accessible/4");
    FakeAccessibleApplication application(QStringLiteral("qt_field_app"));
    ASSERT_TRUE(application.start(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS")));
    application.setObject(plain, TextObject{});
    application.setObject(password, TextObject::ofRole(FakeAccessibleApplication::kPasswordTextRole));
    application.setObject(frame, TextObject::ofRole(FakeAccessibleApplication::kFrameRole, false));
    AccessibleSender other(application.accessibilityBusAddress());
    AccessibleSender hung(application.accessibilityBusAddress());
    ASSERT_TRUE(other.isReady() && hung.isReady()) << "a sender did not join the bus";
    ASSERT_TRUE(other.setObject(othersField, FakeAccessibleApplication::kEntryRole, true));
    ASSERT_TRUE(hung.setObject(othersField, FakeAccessibleApplication::kEntryRole, true));
    ASSERT_TRUE(hung.setSilent());
    useOwnKey();
    ASSERT_TRUE(start(x11Display));
    IbusTestClient &field = openField(QStringLiteral("QIBusInputContext"));
    ASSERT_TRUE(eventually([&] { return logLines("accessibilityFocusFollowed") > 0; }));

    const auto convertsInThePlainField = [&] {
        // The application's focus moves to the plain field, and the program takes that in.
        const qsizetype taken = focusesTakenIn(plain);
        application.focus(plain);
        EXPECT_TRUE(eventually([&] { return focusesTakenIn(plain) > taken; })) << "the plain field's focus never taken in";
        field.setDocument(QString(), 0);
        return typeAndConvert(field, QStringLiteral("ni hao"));
    };
    ASSERT_TRUE(convertsInThePlainField());

    const struct {
        const char *name;
        std::function<void()> before;
        std::function<void()> after;
        // The focus that follows the password field's, where one does: its
        // object and its process.
        std::optional<std::pair<QString, qint64>> following;
    } others[] = {
        {"its frame", {}, [&] { application.focus(frame); }, std::pair{frame, qint64(getpid())}},
        {"another process's field", {}, [&] { EXPECT_TRUE(other.focus(othersField)); },
         std::pair{othersField, other.processId()}},
        // Its focuses go on to the end.
        {"a process that never answers, five times a second",
         [&] {
             EXPECT_TRUE(hung.focusEvery(othersField, 200ms));
             // One of its rounds of questions is out.
             EXPECT_TRUE(eventually([&] { return hung.questions() > 0; })) << "the hung process was never asked";
         },
         {}, std::nullopt},
    };
    for (const auto &c : others) {
        field.setDocument(QString(), 0);
        if (c.before)
            c.before();
        // Every round of questions ends, answered or not, and the program
        // takes in the password field's focus and the one after it.
        const qsizetype passwords = focusesTakenIn(password);
        const qsizetype following = c.following ? focusesTakenIn(c.following->first, c.following->second) : 0;
        application.focus(password);
        if (c.after)
            c.after();
        EXPECT_TRUE(eventually([&] {
            return focusesTakenIn(password) > passwords
                   && (!c.following || focusesTakenIn(c.following->first, c.following->second) > following);
        })) << c.name << ": the focuses never taken in";
        field.clearReceived();
        const qsizetype refused = logLines(QStringLiteral("capture"), {"reason=secure_field"});
        EXPECT_EQ(field.type(QStringLiteral("mi ma")), 0) << c.name;
        EXPECT_TRUE(pressTrigger(field)) << c.name;
        EXPECT_TRUE(eventually([&] { return logLines(QStringLiteral("capture"), {"reason=secure_field"}) > refused; }))
            << c.name;
        roundTrip(field);
        EXPECT_TRUE(field.commits().isEmpty()) << c.name;
        EXPECT_EQ(field.document()->text(), QStringLiteral("mi ma")) << c.name;
        // Tab back: the plain field converts.
        EXPECT_TRUE(convertsInThePlainField()) << c.name;
    }
    const QList<ReceivedRequest> requests = service.receivedAt("/v1/chat/completions");
    EXPECT_EQ(requests.size(), 4) << "the plain field's conversions alone";
    for (const ReceivedRequest &request : requests)
        EXPECT_FALSE(request.body.contains("mi ma"));
    EXPECT_TRUE(hung.focusEvery(othersField, 0ms));
}

// No display: the active window's process is unknown, as for a native
// Wayland window.
TEST_F(ConversionEndToEndTest, APasswordFieldStaysSecretWhateverFocusFollowsItOnWayland)
{
    passwordFieldStaysSecretWhateverFocusFollows({});
}

// The application's window is the active one, with its process's _NET_WM_PID.
TEST_F(ConversionEndToEndTest, APasswordFieldStaysSecretWhateverFocusFollowsItOnX11)
{
    const PrivateXServer server;
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb did not start";
    const ActiveWindowOfThisProcess window(server.display());
    ASSERT_TRUE(window.isReady());
    passwordFieldStaysSecretWhateverFocusFollows(server.display());
}

} // namespace
} // namespace quill::test
