#pragma once

// GLib before Qt: its headers use names that Qt defines as macros.
#include <gio/gio.h>

#include "tests/support/notification/PrivateSessionBus.h"

#include <QHash>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <optional>

namespace quill::test {

// An application on the desktop's accessibility bus (AT-SPI), as the input
// method meets one. Started on a session bus, it names there an
// accessibility bus of its own ("org.a11y.Bus") with its registry, and on
// that bus serves text objects whose role, states, text, caret, selection and
// length the test sets (or objects that take no text, such as its frame). It
// answers each question at once, late or never, counts the questions, and
// sends focus events, one or thousands. It lives in the test's process: its
// answers come from the main loop, so the test runs the loop while it waits.
// Another process may join its bus as an application of its own
// (AccessibleSender).
class FakeAccessibleApplication {
public:
    // AT-SPI's role numbers.
    static constexpr quint32 kEntryRole = 79;
    static constexpr quint32 kPasswordTextRole = 40;
    static constexpr quint32 kFrameRole = 23;

    struct TextObject {
        quint32 role = kEntryRole;
        bool editable = true;
        bool focused = true;
        QString text;
        // Positions in characters (code points), as AT-SPI counts them.
        qint64 caret = 0;
        // Equal where nothing is selected.
        qint64 selectionStart = 0;
        qint64 selectionEnd = 0;
        // The length it says its text has; its text's own otherwise.
        std::optional<qint64> characterCount = std::nullopt;
        // Its answer to every request for text, whatever range was asked.
        std::optional<QString> textAnswer = std::nullopt;

        // An empty object of `role`: a password field, or a frame (not editable).
        static TextObject ofRole(quint32 role, bool editable = true)
        {
            TextObject object;
            object.role = role;
            object.editable = editable;
            return object;
        }
    };

    explicit FakeAccessibleApplication(QString applicationName = QStringLiteral("fake-application"));
    ~FakeAccessibleApplication();
    FakeAccessibleApplication(const FakeAccessibleApplication &) = delete;
    FakeAccessibleApplication &operator=(const FakeAccessibleApplication &) = delete;

    // Starts the accessibility bus, joins it, and names it on the session bus
    // at `sessionBusAddress`; false when a step fails.
    bool start(const QString &sessionBusAddress);
    // Joins the accessibility bus at `accessibilityBusAddress`, which another
    // application started, as an application of its own; false when it fails.
    bool join(const QString &accessibilityBusAddress);

    // The object at `path` answers from what `object` returns at the moment
    // it answers (a test may tie it to a field that changes).
    void setObject(const QString &path, std::function<TextObject()> object);
    void setObject(const QString &path, const TextObject &object);
    // The answer to `member` ("GetRole", "GetText", "CaretOffset", ...) comes
    // `delay` late; never where `delay` is none.
    void setAnswerDelay(const QString &member, std::optional<std::chrono::milliseconds> delay);
    // Answers no question at all from now on, as a process that hangs.
    void setSilent() { m_silent = true; }

    // `count` events that the object at `path` gained the focus.
    void focus(const QString &path, int count = 1);

    // The questions asked of the application so far: all, or one member's.
    int questions() const;
    int questions(const QString &member) const { return m_questions.value(member); }
    // Those asked of the object at `path`.
    int questionsOf(const QString &path) const { return m_questionsOf.value(path); }
    // The accessibility bus (for other applications to join), where the
    // application answers on it, and its process.
    QString accessibilityBusAddress() const { return m_accessibilityBus.address(); }
    QString busName() const;
    qint64 processId() const;

private:
    struct Pending;
    static void onMethodCall(GDBusConnection *, const gchar *, const gchar *path, const gchar *interfaceName,
                             const gchar *methodName, GVariant *parameters, GDBusMethodInvocation *invocation,
                             gpointer self);
    static gboolean onDelayedAnswer(gpointer pending);
    void answer(GDBusMethodInvocation *invocation, const QString &path, const QString &member, GVariant *parameters);
    bool exportObject(const QString &path);

    // Properties too reach the method handler, so that they can be answered late.
    static constexpr GDBusInterfaceVTable m_vtable{onMethodCall, nullptr, nullptr, {}};
    QString m_applicationName;
    PrivateSessionBus m_accessibilityBus;
    GDBusConnection *m_session = nullptr;
    GDBusConnection *m_registry = nullptr;
    GDBusConnection *m_application = nullptr;
    GDBusNodeInfo *m_interfaces = nullptr;
    QList<std::pair<GDBusConnection *, guint>> m_registrations;
    std::map<QString, std::function<TextObject()>> m_objects;
    QHash<QString, std::optional<std::chrono::milliseconds>> m_delays;
    QHash<QString, int> m_questions;
    QHash<QString, int> m_questionsOf;
    // Answers still to come, and questions never to be answered.
    QList<Pending *> m_pending;
    QList<GDBusMethodInvocation *> m_unanswered;
    bool m_silent = false;
};

} // namespace quill::test
