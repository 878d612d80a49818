#pragma once

#include "platform/ime/InputEvent.h"
#include "platform/ime/TextClient.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quill {

// The typing mirror: what the user typed into one text client since the
// last caret move, focus change or reset, which captures use as evidence of
// what to convert. Every change of the mirror (an append, a dropped
// character, a reset or a clear) raises the generation by exactly one, so a
// capture that remembered it can tell whether anything happened since.
//
// While a caret-delete replacement is queued its keys must not be mistaken
// for typing and a reset means the replacement can no longer be trusted: the
// replacement installs a canceller, and every reset cancels it instead.
class TypingTracker {
public:
    // Cancels the queued replacement for `reason` ("reset_newline",
    // "textClientChanged"); the mirror is already cleared when it runs.
    using PendingReplacementCanceller = std::function<void(const QString &reason)>;

    const QString &buffer() const { return m_buffer; }
    qint64 generation() const { return m_generation; }
    const std::optional<TextClientIdentity> &client() const { return m_client; }

    // A key press that no gesture took: appends its characters, drops one
    // character (BackSpace) or resets the mirror (caret, focus and newline
    // keys, commands, keys whose text cannot be mirrored). Nothing typed into
    // a secure field is ever appended.
    void track(const InputEvent &event, bool secureField);
    // Drops the last character (grapheme cluster) of a non-empty mirror.
    void removeLastTypedCharacter();
    // The count of views of the field that no key explained so far
    // (FieldLedger::unexplainedChanges), told at every key. The mirror
    // stands only while it stays as it was when the mirror began: a change
    // the user did not type (the application replaced or cleared the text, a
    // paste, a click) ends it (false), and a capture rests on what the field
    // says. Nothing is judged while a replacement of ours is queued: its
    // keys change the field.
    bool followField(quint64 unexplainedChanges);
    // The event or activation came from `client`: a different client than
    // the mirror's starts a fresh mirror. True when the client changed.
    bool synchronize(const TextClientIdentity &client);
    // Empties the mirror; a queued replacement is cancelled instead.
    void reset(const QString &reason);
    // Empties the mirror and raises the generation, whatever it held
    // (after a replacement, whose text now stands where the mirror was).
    void clear(const QString &reason);

    void setPendingReplacement(PendingReplacementCanceller cancel) { m_pendingReplacement = std::move(cancel); }
    // The queued replacement finished on its own.
    void clearPendingReplacement() { m_pendingReplacement = nullptr; }
    bool hasPendingReplacement() const { return bool(m_pendingReplacement); }
    // Forgets the queued replacement, clears the mirror with
    // "caretReplacementCancelled", then runs its canceller; nothing when none
    // is queued.
    void cancelPendingReplacement(const QString &reason);

private:
    void append(const QString &characters);

    QString m_buffer;
    // The ledger's count of unexplained views when last told.
    quint64 m_unexplainedSeen = 0;
    qint64 m_generation = 0;
    std::optional<TextClientIdentity> m_client;
    PendingReplacementCanceller m_pendingReplacement;
};

} // namespace quill
