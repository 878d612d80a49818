#pragma once

// IBus before Qt: GLib's headers use names that Qt defines as macros.
#include <ibus.h>

#include "platform/ime/SurroundingText.h"
#include "platform/ime/TextClient.h"

namespace quill {

// One IBus input context (one text field of one application), named by its
// object path. The engine reaches only the context that has the focus, so
// the client reads, writes and sends keys only while it is attached to the
// engine focused on it; detached it answers nothing and refuses writes.
//
// The document is the surrounding-text window the client last reported since
// it gained the focus. It is dropped at every focus change, when the client
// withdraws surrounding text, and at each write (text or key) until the client
// answers the request that follows the write, so a read never answers from
// another field or from before a write.
class IbusTextClient final : public TextClient {
public:
    IbusTextClient(QString path, Scheduler &scheduler);

    TextClientIdentity identity() const override { return {m_path}; }
    std::optional<QString> bundleIdentifier() const override;
    std::optional<TextRange> selectedRange() const override;
    std::optional<qint64> length() const override;
    std::optional<QString> substring(TextRange range) const override;
    TextInsertResult insertText(const QString &text, std::optional<TextRange> range) override;
    bool postKeyPair(quint16 keyCode, quint32 modifierFlags) override;
    std::optional<CaretRectangle> caretRectangle() const override;
    std::optional<InputPurpose> inputPurpose() const override;
    TextChangeWait textChanged(std::chrono::milliseconds deadline) override;

    // Events of the server.
    void setClientName(QString name) { m_clientName = std::move(name); }
    void attach(IBusEngine *engine);
    void detach();
    bool isAttachedTo(const IBusEngine *engine) const { return m_engine == engine; }
    void surroundingTextReported(IBusText *text, guint cursor, guint anchor);
    void capabilitiesChanged(guint capabilities);
    // Asks the client to report its text (every request is counted, so that
    // an answer to an earlier one is known for what it is).
    void requestSurroundingText();

private:
    void dropDocument();
    void afterWrite();

    // A client that leaves requests unanswered (libibus drops a report equal
    // to the one before) must not keep every later report away for long.
    static constexpr int kMaxUnansweredRequests = 4;

    QString m_path;
    QString m_clientName;
    IBusEngine *m_engine = nullptr;
    std::optional<SurroundingText> m_document;
    // The client stopped offering surrounding text; from then on it does not
    // honour deletions around the cursor either.
    bool m_surroundingWithdrawn = false;
    // Requests for the text the client has not answered yet.
    int m_unansweredRequests = 0;
    TextChangeWaiters m_waiters;
};

} // namespace quill
