#pragma once

// IBus before Qt: GLib's headers use names that Qt defines as macros.
#include "tests/support/ime/ibus/IbusTestClient.h"
#include "tests/support/ime/ibus/PrivateIbusDaemon.h"

#include "platform/ime/InputController.h"
#include "platform/ime/ibus/InputMethodServer.h"
#include "platform/ime/TextClient.h"
#include "tests/support/clock/ManualClock.h"

#include <QHash>
#include <QStringList>

#include <memory>

namespace quill::test {

// One private daemon and our engine served from this very process, for the
// whole test program: libibus keeps one daemon connection per process. Each
// test makes input contexts of its own; the engine gives every new one a text
// client and a controller from the current factory.
class InProcessIbus {
public:
    static InProcessIbus &instance();

    ManualClock &clock() { return m_clock; }
    // The controller of the next new input context (none: keys pass through).
    void setControllerFactory(InputControllerFactory factory) { m_factory = std::move(factory); }
    // What the desktop tells the server (both null when the test ends).
    void setDesktop(FocusedWindowSource *windows, AccessibilityFocusSource *accessibility)
    {
        if (m_server)
            m_server->setDesktop(m_clock, windows, accessibility);
    }
    // A focused input context of a new application, with our engine on it and
    // its text client captured; null when the engine never took it. As in a
    // desktop, the context that had the focus must have lost it first.
    struct Application {
        std::unique_ptr<IbusTestClient> context;
        TextClient *client = nullptr;
    };
    Application openApplication(const QString &clientName);
    // The text client the server made for the input context at `path`, once
    // it made its controller; null before.
    TextClient *clientOf(const QString &path) const { return m_clients.value(path); }
    QString address() const { return m_daemon ? m_daemon->address() : QString(); }
    // Runs the event loop and due virtual time until `done` holds.
    bool waitFor(const std::function<bool()> &done);
    // The test program's own connection to the daemon.
    GDBusConnection *connection() const { return m_connection; }

    void shutDown();

private:
    InProcessIbus();
    bool start();

    ManualClock m_clock;
    std::unique_ptr<PrivateIbusDaemon> m_daemon;
    std::unique_ptr<InputMethodServer> m_server;
    GDBusConnection *m_connection = nullptr;
    InputControllerFactory m_factory;
    TextClient *m_lastClient = nullptr;
    QHash<QString, TextClient *> m_clients;
};

// Records what the server calls; keys are answered by `answer` (default:
// pass). The log is shared: the server keeps controllers beyond a test.
class RecordingController final : public InputController {
public:
    explicit RecordingController(std::shared_ptr<QStringList> log, std::function<bool(const InputEvent &)> answer = {})
        : m_log(std::move(log)), m_answer(std::move(answer))
    {
    }
    void activate() override { m_log->append(QStringLiteral("activate")); }
    void deactivate() override { m_log->append(QStringLiteral("deactivate")); }
    bool handleEvent(const InputEvent &event) override;

private:
    std::shared_ptr<QStringList> m_log;
    std::function<bool(const InputEvent &)> m_answer;
};

} // namespace quill::test
