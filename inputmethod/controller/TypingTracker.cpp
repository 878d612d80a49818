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

qint64 TypingTracker::mirrorReach() const
{
    qint64 longest = 0;
    for (const QString &state : m_states)
        longest = std::max<qint64>(longest, state.size());
    return longest + kFieldContext;
}

bool TypingTracker::followField(const FieldView &field)
{
    if (m_pendingReplacement)
        return true;
    const auto agreesAt = [&](qsizetype index) {
        const QString &state = m_states[index];
        if (field.selection || !field.before.endsWith(state))
            return false;
        const qint64 before = field.caret - state.size();
        const qint64 after = field.length - field.caret;
        const QString tail = field.before.chopped(state.size()).right(kFieldContext);
        const QString head = field.after.left(kFieldContext);
        if (!m_base)
            m_base = Base{before, after, tail, head};
        return m_base->before == before && m_base->after == after && m_base->beforeTail == tail
               && m_base->afterHead == head;
    };
    // The newest state first: a field that applied every key shows it.
    for (qsizetype index = m_states.size() - 1; index >= 0; --index) {
        if (agreesAt(index)) {
            m_states.remove(0, index);
            return true;
        }
    }
    if (!m_buffer.isEmpty()) {
        logs::input().info(QStringLiteral("committedTypingReset"), {{QStringLiteral("reason"), QStringLiteral("fieldChanged")}});
        m_buffer.clear();
        ++m_generation;
    }
    // The mirror starts again from what the field shows now.
    forgetStates();
    agreesAt(0);
    return false;
}

void TypingTracker::pushState()
{
    m_states.append(m_buffer);
    if (m_states.size() > kMaxStates)
        m_states.removeFirst();
}

void TypingTracker::forgetStates()
{
    m_states = QStringList{m_buffer};
    m_base.reset();
}

void TypingTracker::append(const QString &characters)
{
    m_buffer += characters;
    ++m_generation;
    pushState();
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
    const qsizetype start = finder.toPreviousBoundary();
    m_buffer.truncate(std::max<qsizetype>(start, 0));
    ++m_generation;
    pushState();
}

bool TypingTracker::synchronize(const TextClientIdentity &client)
{
    if (m_client == client)
        return false;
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
        const bool typed = !m_buffer.isEmpty();
        m_buffer.clear();
        // The caret may have moved: what the field showed around it is gone.
        forgetStates();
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
    forgetStates();
    logs::input().info(QStringLiteral("committedTypingCleared"), {{QStringLiteral("reason"), reason}});
}

void TypingTracker::cancelPendingReplacement(const QString &reason)
{
    if (!m_pendingReplacement)
        return;
    const PendingReplacementCanceller cancel = std::exchange(m_pendingReplacement, nullptr);
    clear(QStringLiteral("caretReplacementCancelled"));
    cancel(reason);
}

} // namespace quill
