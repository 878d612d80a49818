#pragma once

// IBus before Qt: GLib's headers use names that Qt defines as macros.
#include <ibus.h>

#include "platform/ime/HostIdentifier.h"
#include "platform/ime/SurroundingText.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

namespace quill::test {

// The application side of one IBus input context, on a connection of its
// own: a well-behaved text field that applies deletions, commits and
// forwarded BackSpaces as GTK does, reports its text whenever the engine asks
// (as GTK, not after each change by itself), and records what the engine
// sent it. Named as a Qt client ("QIBusInputContext") it counts positions in
// UTF-16 units, as Qt does; named as GNOME Shell ("gnome-shell") it reports
// UTF-8 byte offsets, as GNOME 43 relays them; otherwise in code points.
class IbusTestClient {
public:
    struct ForwardedKey {
        guint keyval;
        guint keycode;
        guint state;
        bool operator==(const ForwardedKey &) const = default;
    };

    // `connection` comes from PrivateIbusDaemon::connect; the client takes a
    // reference of its own.
    IbusTestClient(GDBusConnection *connection, const QString &clientName,
                   guint capabilities = IBUS_CAP_FOCUS | IBUS_CAP_SURROUNDING_TEXT | IBUS_CAP_PREEDIT_TEXT);
    ~IbusTestClient();
    IbusTestClient(const IbusTestClient &) = delete;
    IbusTestClient &operator=(const IbusTestClient &) = delete;

    bool isValid() const { return m_context != nullptr; }
    QString path() const;

    // Makes `engineName` the engine of every context (the daemon's global engine).
    bool selectEngine(const QString &engineName);
    void focusIn();
    void focusOut();
    void reset();
    void setCapabilities(guint capabilities);
    void setCursorLocation(QRect rect);
    void setContentType(guint purpose, guint hints);

    // The field's text; reported at once when the engine has asked for it.
    void setDocument(const QString &text, qint64 cursor, std::optional<qint64> anchor = std::nullopt);
    const std::optional<SurroundingText> &document() const { return m_document; }
    // A field that stops answering: nothing is reported from now on.
    void setReportsText(bool reports) { m_reportsText = reports; }
    // Forwarded BackSpace presses delete a character (on by default).
    void setAppliesForwardedKeys(bool applies) { m_appliesForwardedKeys = applies; }
    // As GTK 3: forwarded keys wait in a queue (a commit sent after them
    // lands first), and each one, once applied, resets the input context.
    void setQueuesForwardedKeys(bool queues) { m_queuesForwardedKeys = queues; }
    // Deletions around the caret are ignored (Chromium); commits still land.
    void setAppliesDeletions(bool applies) { m_appliesDeletions = applies; }

    // Sends a key event and waits for the engine's answer (nothing when none came).
    std::optional<bool> processKey(guint keyval, guint keycode, guint state = 0);
    // The same as one blocking call, for an engine in another process (no
    // event of this process runs meanwhile).
    std::optional<bool> processKeySync(guint keyval, guint keycode, guint state = 0);
    // Press and release of a key; the press's answer.
    std::optional<bool> typeKey(guint keyval, guint keycode);
    // Press and release of a key as GTK sends it: the field reports its text
    // first (once the engine has asked for it), and a key the engine lets
    // through lands in the field at the caret. The press's answer.
    std::optional<bool> press(guint keyval, guint keycode, guint state = 0);
    // Types `text` (lower-case letters and spaces) key by key with `press`;
    // returns how many keys the engine took.
    int type(const QString &text);

    bool engineAskedForText() const { return m_surroundingRequests > 0; }
    int surroundingRequests() const { return m_surroundingRequests; }
    int reports() const { return m_reports; }
    const QStringList &commits() const { return m_commits; }
    const QList<SurroundingEdit> &deletions() const { return m_deletions; }
    const QList<ForwardedKey> &forwardedKeys() const { return m_forwardedKeys; }
    void clearReceived();

private:
    static void onCommit(IBusInputContext *, IBusText *text, gpointer self);
    static void onDelete(IBusInputContext *, gint offset, guint count, gpointer self);
    static void onForward(IBusInputContext *, guint keyval, guint keycode, guint state, gpointer self);
    static void onRequireSurrounding(IBusInputContext *, gpointer self);
    static gboolean applyQueuedKey(gpointer self);
    void applyBackSpace();
    void report();

    GDBusConnection *m_connection;
    PositionUnit m_unit;
    // Reports positions as UTF-8 byte offsets, as GNOME Shell relays them.
    bool m_reportsBytes;
    IBusInputContext *m_context = nullptr;
    std::optional<SurroundingText> m_document;
    bool m_appliesForwardedKeys = true;
    bool m_queuesForwardedKeys = false;
    bool m_appliesDeletions = true;
    int m_queuedKeys = 0;
    guint m_queuedKeySource = 0;
    bool m_reportsText = true;
    int m_surroundingRequests = 0;
    int m_reports = 0;
    QStringList m_commits;
    QList<SurroundingEdit> m_deletions;
    QList<ForwardedKey> m_forwardedKeys;
};

} // namespace quill::test
