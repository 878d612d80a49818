#pragma once

#include "inputmethod/controller/QuillvaneInputController.h"
#include "shared/settings/KeychainItemStore.h"

#include "tests/inputmethod/InputMethodPrinters.h"
#include "tests/support/analytics/RecordingAnalyticsClient.h"
#include "tests/support/clock/ManualClock.h"
#include "tests/support/ime/FakeTextClient.h"
#include "tests/support/inputmethod/FakeInputMethodServices.h"
#include "tests/support/inputmethod/FakePanelToolkit.h"
#include "tests/support/keychain/FakeKeychainStore.h"
#include "tests/support/log/CapturingLogSink.h"
#include "tests/support/notification/FakeNotificationCenter.h"
#include "tests/support/prefs/FakePreferenceSuites.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>

namespace quill::test {

inline void PrintTo(const QStringList &texts, std::ostream *out)
{
    *out << '[' << texts.join(QStringLiteral(", ")).toStdString() << ']';
}

// The conversion engine as a script: every run is recorded and answers with
// `answer` after `latency` of virtual time (a cancelled run fails as a
// cancelled transfer).
class ScriptedTextActions final : public TextActionService {
public:
    struct Run {
        TextAction action;
        QString text;
        std::optional<QString> context;
        AIActionSettings settings;
    };

    explicit ScriptedTextActions(Scheduler &scheduler) : m_scheduler(scheduler) { }

    void prepareForFocus() override { ++preparations; }
    QCoro::Task<TextActionOutcome> run(TextAction action, AIActionSettings settings, QString text,
                                       std::optional<QString> context, CancellationToken cancellation) override
    {
        runs.append({action, text, context, std::move(settings)});
        if (onRun)
            onRun();
        return respond(&m_scheduler, latency, answer, std::move(cancellation));
    }

    // Back to converting anything to "你好" in 100 ms.
    void reset()
    {
        answer = TextActionResult{QStringLiteral("你好"), TextActionRoute::modelAnswer, 10, 2, 1};
        latency = std::chrono::milliseconds(100);
        runs.clear();
        onRun = nullptr;
    }

    TextActionOutcome answer = TextActionResult{QStringLiteral("你好"), TextActionRoute::modelAnswer, 10, 2, 1};
    std::chrono::milliseconds latency{100};
    QList<Run> runs;
    int preparations = 0;
    // Called as each run starts, the request's moment of leaving.
    std::function<void()> onRun;

private:
    static QCoro::Task<TextActionOutcome> respond(Scheduler *scheduler, std::chrono::milliseconds latency,
                                                  TextActionOutcome answer, CancellationToken cancellation)
    {
        const bool answered = co_await scheduler->sleep(latency, cancellation);
        if (!answered)
            co_return std::unexpected(AIClientFailure(HttpError{HttpErrorKind::cancelled, {}}));
        co_return answer;
    }

    Scheduler &m_scheduler;
};

// Controllers over scripted fields and fake services: own-key settings that
// are configured, consent given, analytics on (every event recorded), and a
// screen with room for the badges.
class ControllerFixture : public ::testing::Test {
public:
    void SetUp() override
    {
        AISettings settings;
        settings.serviceMode = ServiceMode::customKey;
        settings.apiKey = QStringLiteral("sk-test-key");
        settings.save({}, context);
        AIDataConsent::grant(context);
        suites.sharedSuite()->seed(ProductAnalytics::kConsentKey, true);
    }

    // Waits and timers still pending end, so that no task outlives the test.
    void TearDown() override { clock.advance(std::chrono::minutes(1)); }

    // A controller for `client`, activated as when its field gains the focus.
    std::unique_ptr<QuillvaneInputController> makeController(FakeTextClient &field)
    {
        std::unique_ptr<QuillvaneInputController> controller = QuillvaneInputController::create(
            field,
            InputControllerServices{context, clock, clock, triggerFlags, analytics, policies, textActions, panels,
                                    consent, keyMapping, actionSettings, notifications});
        controller->activate();
        return controller;
    }
    // A field showing `text` with the caret at its end.
    void show(FakeTextClient &field, const QString &text)
    {
        field.setDocument(text, text.size());
        field.setCaretRectangle(QRect(300, 200, 2, 18));
    }

    static InputEvent key(quint16 keyCode, quint32 modifiers = 0, const QString &characters = {})
    {
        return InputEvent{InputEventKind::keyDown, keyCode, modifiers, characters};
    }
    static InputEvent caps(quint32 modifiers = 0) { return key(VirtualKey::f20, modifiers); }
    static InputEvent letter(QChar c) { return key(VirtualKey::noKey, 0, QString(c)); }
    static InputEvent pointerDown()
    {
        InputEvent event;
        event.kind = InputEventKind::pointerDown;
        return event;
    }
    // A modifier key pressed on its own, as IBus delivers it: an event of its
    // own, carrying the modifiers held before it.
    static InputEvent modifierKey(quint32 heldBefore = 0)
    {
        InputEvent event;
        event.kind = InputEventKind::flagsChanged;
        event.modifierFlags = heldBefore;
        return event;
    }
    // A chord as IBus delivers it: each modifier's own press first, then the key.
    bool chord(QuillvaneInputController &controller, const InputEvent &key) { return chord(controller, key, field); }
    bool chord(QuillvaneInputController &controller, const InputEvent &key, FakeTextClient &into)
    {
        quint32 held = 0;
        for (const quint32 modifier : {ModifierFlag::control, ModifierFlag::option, ModifierFlag::shift}) {
            if (!(key.modifierFlags & modifier))
                continue;
            EXPECT_FALSE(controller.handleEvent(modifierKey(held))) << "a modifier reaches the field";
            held |= modifier;
        }
        const bool handled = controller.handleEvent(key);
        // As the server does: a key not taken goes on to the field.
        if (!handled && key.kind == InputEventKind::keyDown && !key.isSynthetic)
            into.keyPassed(key);
        return handled;
    }
    // Types `text` key by key: what the controller lets through goes on to
    // the field and lands at its caret.
    void type(QuillvaneInputController &controller, FakeTextClient &into, const QString &text)
    {
        for (const QChar c : text) {
            if (controller.handleEvent(letter(c)) || !into.document())
                continue;
            into.keyPassed(letter(c));
            const SurroundingText now = *into.document();
            into.setDocument(now.text().left(now.cursor()) + c + now.text().mid(now.cursor()), now.cursor() + 1);
        }
    }

    // Every status code raised so far, in order.
    QList<int> statuses()
    {
        QList<int> codes;
        for (const LogRecord &record : log.sink().withEvent(QStringLiteral("actionStatus")))
            codes.append(record.value(QStringLiteral("status")).toInt());
        return codes;
    }
    // The "conversion_finished" events, each as "action outcome category bucket".
    QStringList events() const
    {
        QStringList lines;
        for (const AnalyticsCall &call : analyticsClient.captured()) {
            if (call.name != QStringLiteral("conversion_finished"))
                continue;
            const auto text = [&call](const char *key) { return std::get<QString>(call.properties.value(key)); };
            lines.append(
                QStringList{text("action_type"), text("outcome"), text("error_category"), text("latency_bucket")}.join(
                    u' '));
        }
        return lines;
    }
    void storeClientPolicy(QuillvaneClientPolicyStatus status)
    {
        QuillvaneClientPolicy policy;
        policy.status = status;
        policy.policyVersion = QStringLiteral("2026-03");
        policy.updateURL = QUrl(QStringLiteral("https://quillvane.invalid/update"));
        ASSERT_TRUE(saveKeychainCodable(keychain, KeychainItems::clientPolicy, policy));
    }

    ScopedLogCapture log;
    ManualClock clock;
    FakePreferenceSuites suites;
    FakeKeychainStore keychain;
    ConvertConfigCache configCache{ConvertConfigStore::defaultCopyText()};
    SettingsContext context{suites,      keychain,         clock,
                            configCache, ServiceOrigins{}, [] { return QStringList{"en-US"}; }};
    TriggerFlagsCache triggerFlags;
    RecordingAnalyticsClient analyticsClient;
    ProductAnalytics analytics{context, analyticsClient, [] {
                                   return BundleInfo(QJsonObject{{ProductAnalytics::kTokenInfoKey, "token"}});
                               }};
    HostPolicyStore policies{suites, clock};
    ScriptedTextActions textActions{clock};
    FakePanelToolkit panels;
    ScriptedConsentPrompt consent{clock};
    FakeTriggerKeyMapping keyMapping;
    FakeNotificationCenter notifications;
    RefreshGate refreshGate{clock, keychain, []() -> QCoro::Task<bool> { co_return false; }};
    ActionSettingsCache actionSettings{context, clock, refreshGate, notifications};
    FakeTextClient field{clock, QStringLiteral("/ic/1")};
};

} // namespace quill::test
