/*
 * Keeps a text copy of recent typing by sorting each key press into one of three outcomes: append
 * its characters, drop the last one, or reset. Resets also come from a change of text client,
 * while a field change that no key explains clears the buffer directly. Both paths share the
 * buffer, its generation and the queued canceller; while a canceller is set, a reset goes through
 * it and the field check judges nothing.
 */
#include "TypingTracker.h"

#include "inputmethod/capture/TextCapturePolicy.h"
#include "platform/log/Loggers.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>

namespace quill {

namespace {

// Keys that move the caret or the focus: what was typed before them is no
// longer where the mirror says.
constexpr std::array<quint16, 11> kCaretOrFocusKeys{
    VirtualKey::deleteForward, VirtualKey::leftArrow, VirtualKey::rightArrow, VirtualKey::upArrow,
    VirtualKey::downArrow,     VirtualKey::home,      VirtualKey::end,        VirtualKey::pageUp,
    VirtualKey::pageDown,      VirtualKey::tab,       VirtualKey::escape,
};

bool isCaretOrFocusKey(quint16 keyCode)
{
    return std::find(kCaretOrFocusKeys.begin(), kCaretOrFocusKeys.end(), keyCode) != kCaretOrFocusKeys.end();
}

} // namespace

void TypingTracker::track(const InputEvent &event, bool secureField)
{
    const quint32 flags = event.modifierFlags;
    // Tested before the characters, so Control+V resets the mirror even if the event carries text,
    // and Control+BackSpace resets it instead of dropping one character.
    if (flags & (ModifierFlag::control | ModifierFlag::command)) {
        reset(QStringLiteral("modified command"));
    } else if (event.keyCode == VirtualKey::deleteBackward) {
        if (flags & ModifierFlag::option)
            reset(QStringLiteral("word delete"));
        else if (!m_buffer.isEmpty())
            removeLastTypedCharacter();
    } else if (isCaretOrFocusKey(event.keyCode)) {
        reset(QStringLiteral("caret or focus command"));
    } else if (event.keyCode == VirtualKey::returnKey || event.keyCode == VirtualKey::keypadEnter) {
        reset(QStringLiteral("newline"));
    } else if (secureField) {
        reset(QStringLiteral("secure field"));
    } else if (!event.characters.isEmpty() && !TextCapturePolicy::containsUntrackableCharacters(event.characters)) {
        append(event.characters);
    } else {
        // Dead and compose keys land here too: what they will produce is not known yet.
        reset(QStringLiteral("untrackable key"));
    }
}

bool TypingTracker::followField(quint64 unexplainedChanges)
{
    // Returns before the count is stored, so changes counted meanwhile are compared on the first
    // call after the replacement; if the mirror is empty by then, that call just adopts the new
    // count.
    if (m_pendingReplacement)
        return true;
    // An empty mirror begins now.
    if (std::exchange(m_unexplainedSeen, unexplainedChanges) == unexplainedChanges || m_buffer.isEmpty())
        return true;
    // With "abc" mirrored and 4 seen, being told 5 lands here; the next call with 5 returns true,
    // as the count is already stored.
    logs::input().info(QStringLiteral("committedTypingReset"), {{QStringLiteral("reason"), QStringLiteral("fieldChanged")}});
    m_buffer.clear();
    ++m_generation;
    return false;
}

void TypingTracker::append(const QString &characters)
{
    m_buffer += characters;
    ++m_generation;
    logs::input().debug(QStringLiteral("committedTypingTracked"),
                        {{QStringLiteral("length"), QString::number(m_buffer.size())},
                         {QStringLiteral("generation"), QString::number(m_generation)}});
}

void TypingTracker::removeLastTypedCharacter()
{
    if (m_buffer.isEmpty())
        return;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, m_buffer);
    finder.toEnd();
    // An "e" followed by a combining accent is two code units but one cluster, so the boundary is
    // 0 and both go.
    const qsizetype start = finder.toPreviousBoundary();
    m_buffer.truncate(std::max<qsizetype>(start, 0));
    ++m_generation;
}

bool TypingTracker::synchronize(const TextClientIdentity &client)
{
    if (m_client == client)
        return false;
    // Cancelling first hands the canceller the plain reason, without the "reset_" prefix, and
    // leaves the mirror empty, so the reset below does not raise the generation again.
    cancelPendingReplacement(QStringLiteral("textClientChanged"));
    reset(QStringLiteral("text client changed"));
    m_client = client;
    logs::input().debug(QStringLiteral("committedTypingClientSynchronized"));
    return true;
}

void TypingTracker::reset(const QString &reason)
{
    if (m_pendingReplacement) {
        cancelPendingReplacement(QStringLiteral("reset_") + reason);
    } else {
        // Resetting an empty mirror leaves the generation alone, so repeated arrow keys do not
        // look like changes to a capture.
        const bool typed = !m_buffer.isEmpty();
        m_buffer.clear();
        if (!typed)
            return;
        ++m_generation;
    }
    logs::input().debug(QStringLiteral("committedTypingReset"), {{QStringLiteral("reason"), reason}});
}

void TypingTracker::clear(const QString &reason)
{
    m_buffer.clear();
    ++m_generation;
    logs::input().info(QStringLiteral("committedTypingCleared"), {{QStringLiteral("reason"), reason}});
}

void TypingTracker::cancelPendingReplacement(const QString &reason)
{
    if (!m_pendingReplacement)
        return;
    // The member is emptied before the call, so a canceller that calls reset cannot run itself
    // again.
    const PendingReplacementCanceller cancel = std::exchange(m_pendingReplacement, nullptr);
    clear(QStringLiteral("caretReplacementCancelled"));
    cancel(reason);
}

} // namespace quill
