#include "FieldLedger.h"

#include "platform/text/Text.h"

#include <algorithm>

namespace quill {

namespace {

// The start and the end of the line the caret is on, in a window that may
// hold several (a text view's paragraph holds none).
qint64 lineStart(const QString &text, qint64 position)
{
    const qsizetype newline = position > 0 ? text.lastIndexOf(u'\n', position - 1) : -1;
    return newline + 1;
}

qint64 lineEnd(const QString &text, qint64 position)
{
    const qsizetype newline = text.indexOf(u'\n', position);
    return newline < 0 ? text.size() : newline;
}

std::optional<SurroundingText> withoutRange(const SurroundingText &field, qint64 from, qint64 to)
{
    const QString &text = field.text();
    return SurroundingText::fromUtf16(text.left(from) + text.mid(to), from, from);
}

std::optional<SurroundingText> caretMoved(const SurroundingText &field, const InputEvent &event)
{
    const quint32 modifiers =
        event.modifierFlags & (ModifierFlag::shift | ModifierFlag::control | ModifierFlag::option | ModifierFlag::command);
    const QString &text = field.text();
    if (modifiers == ModifierFlag::control)
        return SurroundingText::fromUtf16(text, text.size(), 0); // Ctrl+A
    if (modifiers != 0 && modifiers != ModifierFlag::shift)
        return std::nullopt;
    const bool extend = modifiers == ModifierFlag::shift;
    const qint64 cursor = field.cursor();
    const TextRange selection = field.selection();
    qint64 to = cursor;
    switch (event.keyCode) {
    case VirtualKey::leftArrow:
        to = !extend && selection.length > 0 ? selection.location : text::previousGraphemeBoundary(text, cursor);
        break;
    case VirtualKey::rightArrow:
        to = !extend && selection.length > 0 ? selection.end() : text::nextGraphemeBoundary(text, cursor);
        break;
    case VirtualKey::home: to = lineStart(text, cursor); break;
    case VirtualKey::end: to = lineEnd(text, cursor); break;
    default: return std::nullopt; // up, down and the pages depend on how lines are laid out
    }
    return SurroundingText::fromUtf16(text, to, extend ? field.anchor() : to);
}

} // namespace

std::optional<SurroundingText> predictedField(const SurroundingText &field, const InputEvent &event)
{
    switch (keyEffect(event)) {
    case KeyEffect::changesNothing:
    case KeyEffect::mayMoveFocus: return field;
    case KeyEffect::typesText: return field.afterCommit(event.characters);
    case KeyEffect::deletes: {
        if (event.modifierFlags & ModifierFlag::shift)
            return std::nullopt; // Shift+Delete cuts in some toolkits
        if (field.selection().length > 0)
            return field.afterCommit(QString());
        const qint64 cursor = field.cursor();
        if (event.keyCode == VirtualKey::deleteBackward)
            return cursor == 0 ? field : withoutRange(field, text::previousGraphemeBoundary(field.text(), cursor), cursor);
        return cursor == field.length() ? field
                                        : withoutRange(field, cursor, text::nextGraphemeBoundary(field.text(), cursor));
    }
    case KeyEffect::movesCaret: return caretMoved(field, event);
    case KeyEffect::unknown: return std::nullopt;
    }
    return std::nullopt;
}

bool showsSameField(const SurroundingText &view, const SurroundingText &expected)
{
    return view.text() == expected.text() && view.cursor() == expected.cursor()
           && (view.anchor() == expected.anchor() || view.anchor() == view.cursor());
}

// ---- Events

void FieldLedger::keyPassed(const InputEvent &event)
{
    ++m_stamp.events;
    ++m_stamp.keys;
    const KeyEffect effect = keyEffect(event);
    // Ctrl+C, Escape: the view stays the field.
    if (effect != KeyEffect::changesNothing)
        m_current.reset();
    if (effect == KeyEffect::movesCaret)
        ++m_resetsOwed;
    if (m_passed.size() >= kMaxPredictedKeys) {
        m_passed.clear();
        m_base.reset();
    }
    const std::optional<SurroundingText> &before = m_passed.empty() ? m_base : m_passed.back().prediction;
    const bool predicted = before && before->length() <= kMaxPredictedLength;
    m_passed.push_back({effect, predicted ? predictedField(*before, event) : std::nullopt});
}

void FieldLedger::wrote()
{
    ++m_stamp.events;
    ++m_stamp.writes;
    m_current.reset();
    // What the write leaves is what the client answers next.
    m_base.reset();
    m_passed.clear();
    m_awaitingNewer = false;
    // Silence before this write says nothing about what it left.
    stopListening();
}

bool FieldLedger::resetReceived()
{
    if (m_resetsOwed > 0) {
        --m_resetsOwed;
        return true;
    }
    // A click, or the application's own change: the field holds what no key
    // explains, and the views that come after the reset show it.
    ++m_stamp.events;
    ++m_stamp.clicks;
    if (m_base)
        ++m_unexplained;
    m_current.reset();
    m_base.reset();
    m_passed.clear();
    return false;
}

void FieldLedger::forget()
{
    ++m_stamp.events;
    stopListening();
    m_requests.clear();
    m_latest.reset();
    m_current.reset();
    m_base.reset();
    m_passed.clear();
    m_resetsOwed = 0;
    m_awaitingNewer = false;
    m_offersText = false;
    m_waiters.cancelAll();
}

void FieldLedger::resume(SurroundingText window)
{
    forget();
    // As a report arrived now: shown once the field stays silent when asked,
    // and what the keys passed meanwhile are weighed against.
    m_latest = window;
    m_base = std::move(window);
    m_latestArrivedAt = m_stamp;
    m_offersText = true;
}

void FieldLedger::dropText()
{
    m_offersText = false;
    m_latest.reset();
    m_current.reset();
    m_base.reset();
    m_passed.clear();
}

// ---- Views

void FieldLedger::requested()
{
    m_requests.push_back({m_stamp.writes, m_stamp.events});
    if (!m_listening)
        listen();
}

// The silence counts from the oldest request still waiting: asking again
// does not put it off.
void FieldLedger::listen()
{
    m_listening = true;
    m_silence = m_scheduler.postAfter(kSilenceMeansUnchanged, [this] { silenceElapsed(); });
}

void FieldLedger::stopListening()
{
    m_listening = false;
    m_silence.cancel();
}

void FieldLedger::reported(std::optional<SurroundingText> window)
{
    // An unasked report comes after everything we sent before it arrived.
    const Request answered = m_requests.empty() ? Request{m_stamp.writes, 0} : m_requests.front();
    const bool asked = !m_requests.empty();
    if (asked)
        m_requests.pop_front();
    stopListening();
    if (!m_requests.empty())
        listen();
    m_latest = std::move(window);
    m_latestArrivedAt = m_stamp;
    m_offersText = m_offersText || m_latest.has_value();
    if (answered.writes != m_stamp.writes)
        return;
    // An answer to a question asked after the last event shows every event,
    // from a client that answers only once it applied the keys before it.
    shown(m_latest, m_answersAfterKeys && asked && answered.events == m_stamp.events);
}

void FieldLedger::silenceElapsed()
{
    m_listening = false;
    m_requests.clear();
    // The answers the client did not send were equal to its latest report,
    // unless a write of ours came since that report; a report from before
    // keys is weighed against them, where anything tells what they did.
    const bool keysSince = m_latestArrivedAt.keys != m_stamp.keys;
    if (m_latest && !m_current && m_latestArrivedAt.writes == m_stamp.writes && (m_base || !keysSince))
        shown(m_latest, false);
}

void FieldLedger::answeredBySilence()
{
    if (m_latest && !m_current && m_latestArrivedAt.writes == m_stamp.writes)
        shown(m_latest, true);
}

void FieldLedger::shown(std::optional<SurroundingText> view, bool freshAnswer)
{
    // A report that cannot be used (a secret's) still answers: with nothing.
    if (!view) {
        m_current.reset();
        m_waiters.notifyChanged();
        return;
    }
    if (weigh(*view, freshAnswer) != Weight::now) {
        m_current.reset();
        m_awaitingNewer = true;
        if (m_askAgain)
            m_askAgain();
        return;
    }
    trust(std::move(*view), FieldViewSource::report);
}

void FieldLedger::trust(SurroundingText view, FieldViewSource source)
{
    // A field that reports the caret alone keeps the selection its keys made
    // for what follows from them; reads see only what it said.
    const bool predicted = !m_passed.empty() && m_passed.back().prediction
                           && showsSameField(view, *m_passed.back().prediction);
    m_base = predicted && view.selection().length == 0 ? *m_passed.back().prediction : view;
    m_passed.clear();
    m_awaitingNewer = false;
    m_current = std::move(view);
    m_currentSource = source;
    m_waiters.notifyChanged();
}

FieldLedger::Weight FieldLedger::weigh(const SurroundingText &view, bool freshAnswer)
{
    if (m_passed.empty()) {
        // Nothing passed since the last trusted view: a change now is the
        // application's own.
        if (m_base && !showsSameField(view, *m_base))
            ++m_unexplained;
        return Weight::now;
    }
    if (m_passed.back().prediction && showsSameField(view, *m_passed.back().prediction))
        return Weight::now;
    // The field as it was before the last key, or before an earlier one: the
    // keys after that are still to come.
    std::optional<std::size_t> confirmed;
    if (m_base && showsSameField(view, *m_base))
        confirmed = 0;
    for (std::size_t index = 0; !confirmed && index + 1 < m_passed.size(); ++index) {
        if (m_passed[index].prediction && showsSameField(view, *m_passed[index].prediction))
            confirmed = index + 1;
    }
    // A client that answers after applying the keys shows, by an answer equal
    // to an earlier state, that keys of unknown effect changed nothing; a
    // key whose effect was foreseen and not shown is still to come.
    const bool unforeseenSince =
        confirmed && freshAnswer
        && std::none_of(m_passed.begin() + qsizetype(*confirmed), m_passed.end(),
                        [](const Passed &passed) { return passed.prediction.has_value(); });
    if (confirmed && !unforeseenSince) {
        if (*confirmed > 0)
            m_base = m_passed[*confirmed - 1].prediction;
        m_passed.erase(m_passed.begin(), m_passed.begin() + qsizetype(*confirmed));
        return Weight::late;
    }
    // A view unlike every state the keys lead through: nothing passed after
    // it, so it is the field now. Unless the one key whose
    // effect was unknown came last (a view from before that key would have
    // been one of those states), it shows a change the keys do not explain.
    const bool lastKeyUnforeseen =
        !m_passed.back().prediction
        && (m_passed.size() == 1 ? m_base.has_value() : m_passed[m_passed.size() - 2].prediction.has_value());
    if (m_base && !lastKeyUnforeseen && !confirmed)
        ++m_unexplained;
    return Weight::now;
}

bool FieldLedger::showSelection(const SurroundingText &seen, const SurroundingText &selected, FieldViewSource source)
{
    if (m_current != seen)
        return false;
    // A silence after a request brings back the latest report: the same field.
    if (m_latest == seen)
        m_latest = selected;
    if (m_base && showsSameField(seen, *m_base))
        m_base = selected;
    m_current = selected;
    m_currentSource = source;
    return true;
}

void FieldLedger::outdated()
{
    ++m_stamp.events;
    m_current.reset();
}

bool FieldLedger::confirmByRead(const SurroundingText &read, Stamp asked)
{
    if (asked != m_stamp || m_current || m_passed.empty() || !m_passed.back().prediction
        || !showsSameField(read, *m_passed.back().prediction))
        return false;
    const SurroundingText predicted = *m_passed.back().prediction;
    trust(predicted, FieldViewSource::accessibility);
    return true;
}

bool FieldLedger::showRead(SurroundingText window, Stamp asked)
{
    if (asked != m_stamp)
        return false;
    m_latest = window;
    m_latestArrivedAt = asked;
    m_passed.clear();
    trust(std::move(window), FieldViewSource::accessibility);
    return true;
}

} // namespace quill
