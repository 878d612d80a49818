/*
 * Plays a host's text field together with the client that an input method talks to. The true text
 * lives in m_field, while m_window holds what the input method has been shown of it, and reads
 * answer from m_window alone. Writes and keys change m_field, at once or through later(), and
 * report() then carries the field to m_window when a request or a change calls for it. The modes
 * make the host slow, silent or wrong at chosen points of that path.
 */
#include "FakeTextClient.h"

#include "platform/ime/InputEvent.h"
#include "platform/text/Text.h"

#include <algorithm>
#include <utility>

namespace quill::test {

namespace {

// Location 2 with length 3 is recorded as "2:3"; a call without a range is recorded as
// "selection".
QString describe(std::optional<TextRange> range)
{
    return range ? QStringLiteral("%1:%2").arg(range->location).arg(range->length) : QStringLiteral("selection");
}

} // namespace

FakeTextClient::FakeTextClient(Scheduler &scheduler, QString identity)
    : m_scheduler(scheduler), m_identity(std::move(identity)), m_window(scheduler)
{
    m_window.setAnswersAfterKeys(true);
    // As the IBus client: asked again while a view that shows every key is awaited.
    m_window.setAskAgain([this] {
        if (m_window.awaited())
            later(std::chrono::milliseconds(1), [this] { request(); });
    });
}

void FakeTextClient::setDocument(const QString &text, qint64 cursor, std::optional<qint64> anchor)
{
    // Without an anchor the selection is empty and sits at the cursor.
    m_field = SurroundingText::fromUtf16(text, cursor, anchor.value_or(cursor));
    Q_ASSERT(m_field);
    m_offersText = true;
    if (m_focused)
        report();
}

void FakeTextClient::clearDocument()
{
    // m_field keeps its text; clearing this flag is what stops request() and report(). The saved
    // view goes too, so that a later focus cannot resume it.
    m_offersText = false;
    m_shownBeforeFocusLoss.reset();
    m_window.forget();
}

void FakeTextClient::setFocused(bool focused)
{
    if (focused == m_focused)
        return;
    m_focused = focused;
    // Taken before forget() below, so that the next focus can resume from this view. If there was
    // none, the next focus starts from an unknown window.
    if (!focused)
        m_shownBeforeFocusLoss = m_window.current();
    if (focused && m_shownBeforeFocusLoss)
        m_window.resume(*m_shownBeforeFocusLoss);
    else
        m_window.forget();
    m_candidates.setFocused(focused);
    // Needs m_focused already set, since request() does nothing without the focus.
    if (focused)
        request();
}

void FakeTextClient::setWriteMode(WriteMode mode, std::chrono::milliseconds delay)
{
    m_writeMode = mode;
    m_writeDelay = delay;
}

void FakeTextClient::setKeyMode(KeyMode mode, std::chrono::milliseconds delay)
{
    m_keyMode = mode;
    m_keyDelay = delay;
}

void FakeTextClient::setReportMode(ReportMode mode, std::chrono::milliseconds delay)
{
    m_reportMode = mode;
    // A field that reports only with its own keys answers no question.
    m_window.setAnswersAfterKeys(mode != ReportMode::onOwnKey);
    m_reportDelay = delay;
}

std::optional<QString> FakeTextClient::bundleIdentifier() const
{
    record(QStringLiteral("bundleIdentifier"));
    return m_bundleIdentifier;
}

std::optional<TextRange> FakeTextClient::selectedRange() const
{
    record(QStringLiteral("selectedRange"));
    return m_window.current() ? std::optional(m_window.current()->selection()) : std::nullopt;
}

std::optional<qint64> FakeTextClient::length() const
{
    record(QStringLiteral("length"));
    // A length set by the test wins even while the window has no view.
    if (m_reportedLength)
        return m_reportedLength;
    return m_window.current() ? std::optional(m_window.current()->length()) : std::nullopt;
}

std::optional<QString> FakeTextClient::substring(TextRange range) const
{
    record(QStringLiteral("substring(%1)").arg(describe(range)));
    std::optional<QString> text = m_window.current() ? m_window.current()->substring(range) : std::nullopt;
    if (!text)
        return std::nullopt;
    switch (m_readMode) {
    case ReadMode::exact: return text;
    // For "abc" this gives "ab"; the minimum keeps an empty text from being chopped below zero.
    case ReadMode::shortByOne: return text->chopped(std::min<qsizetype>(1, text->size()));
    case ReadMode::nothing: return std::nullopt;
    case ReadMode::reversed: std::reverse(text->begin(), text->end()); return text;
    }
    return text;
}

// Refusals come before afterWrite(), so a refused call is recorded but leaves the window and the
// field as they were.
TextInsertResult FakeTextClient::insertText(const QString &text, std::optional<TextRange> range)
{
    record(QStringLiteral("insertText(%1,%2)").arg(text.size()).arg(describe(range)));
    if (!m_focused)
        return TextInsertResult::notFocused;
    // Refuses NUL characters and unpaired surrogates.
    if (text.contains(QChar(0)) || !QStringView(text).isValidUtf16())
        return TextInsertResult::textRefused;
    // The deletion is worked out from the view but later applied to m_field, and the two can
    // differ while a report is under way.
    const std::optional<SurroundingEdit> edit = surroundingEditFor(m_window.current(), range);
    if (!edit)
        return TextInsertResult::rangeRefused;
    if (edit->deleteCount == 0 && text.isEmpty())
        return TextInsertResult::sent;
    // The request after the write goes out before the host can answer it.
    afterWrite();
    // With commitOnly the text goes in but the deletion is dropped; with ignore the window has
    // been told of a write that never changes the field.
    switch (m_writeMode) {
    case WriteMode::apply: applyWrite(*edit, text, true); break;
    case WriteMode::commitOnly: applyWrite(*edit, text, false); break;
    case WriteMode::ignore: break;
    case WriteMode::delay: later(m_writeDelay, [this, edit = *edit, text] { applyWrite(edit, text, true); }); break;
    case WriteMode::staleAnswer:
        // The prepared answer has the old text with the caret moved as if the write had landed.
        // With "abcdef", the caret at 2 and "xy" written, it says "abcdef" with the caret at 4,
        // while the field becomes "abxycdef". No change is announced here, so the answer waits for
        // the next report().
        if (m_field) {
            const qint64 caret = std::min(m_field->selection().location + text.size(), m_field->length());
            m_staleAnswer = SurroundingText::fromUtf16(m_field->text(), caret, caret);
            m_field = m_field->afterDeletion(*edit).afterCommit(text);
        }
        break;
    case WriteMode::commitLater:
        // The deletion lands now and can be reported by itself; the text follows after
        // m_writeDelay, at wherever the cursor is then.
        applyWrite(*edit, text, true, false);
        later(m_writeDelay, [this, text] { applyWrite({}, text, false); });
        break;
    }
    return TextInsertResult::sent;
}

bool FakeTextClient::postKeyPair(quint16 keyCode, quint32 modifierFlags)
{
    record(QStringLiteral("postKeyPair(%1,0x%2)").arg(keyCode).arg(modifierFlags, 0, 16));
    const SyntheticKeyProfile profile = syntheticKeyProfile();
    if (!m_focused || !m_acceptsKeys || profile == SyntheticKeyProfile::none)
        return false;
    afterWrite();
    const int events = profile == SyntheticKeyProfile::pressAndRelease ? 2 : 1;
    m_keyEvents += events;
    // A field that acts on the release as well handles one pair twice, so a single BackSpace pair
    // turns "abc" into "a".
    const int actions = events == 2 && m_actsOnRelease ? 2 : 1;
    for (int i = 0; i < actions; ++i) {
        switch (m_keyMode) {
        case KeyMode::apply: applyKey(keyCode, modifierFlags); break;
        // The key acts on the field as it is when the delay ends, not as it was when posted.
        case KeyMode::queue: later(m_keyDelay, [this, keyCode, modifierFlags] { applyKey(keyCode, modifierFlags); }); break;
        case KeyMode::ignore: break;
        }
    }
    return true;
}

std::optional<CaretRectangle> FakeTextClient::caretRectangle() const
{
    record(QStringLiteral("caretRectangle"));
    return m_caret ? std::optional(CaretRectangle::fromReported(*m_caret)) : std::nullopt;
}

std::optional<InputPurpose> FakeTextClient::inputPurpose() const
{
    record(QStringLiteral("inputPurpose"));
    return m_purpose;
}

TextChangeWait FakeTextClient::answersSent(std::chrono::milliseconds deadline)
{
    record(QStringLiteral("answersSent"));
    // The wait is taken before the notification so that it is covered by it. While answers are
    // held, it stays open until releaseAnswers() or its deadline.
    TextChangeWait wait = m_answerWaits.wait(deadline);
    if (!m_holdsAnswers)
        m_answerWaits.notifyChanged();
    return wait;
}

void FakeTextClient::releaseAnswers()
{
    m_holdsAnswers = false;
    m_answerWaits.notifyChanged();
}

TextChangeWait FakeTextClient::textChanged(std::chrono::milliseconds deadline)
{
    record(QStringLiteral("textChanged(%1)").arg(deadline.count()));
    TextChangeWait wait = m_window.nextReport(deadline);
    // Checked first because the accessible field can be read even where the client offers no text.
    // Without focus or text no report would come, so the waits are cancelled instead of running
    // out.
    if (m_focused && m_accessibleShown)
        showAccessibleField(m_window.stamp());
    else if (!m_focused || !m_offersText)
        m_window.cancelWaits();
    else
        request();
    return wait;
}

// As the IBus client: the window is unknown until the host answers, and one
// request follows the writes of a turn of the event loop.
void FakeTextClient::afterWrite()
{
    m_window.wrote();
    if (m_batchRequestPosted)
        return;
    m_batchRequestPosted = true;
    later(std::chrono::milliseconds::zero(), [this] {
        // Cleared before the request, so that a later write posts its own. Three writes in one
        // turn share one request.
        m_batchRequestPosted = false;
        request();
    });
}

void FakeTextClient::request()
{
    if (!m_focused || !m_offersText)
        return;
    // The window counts the request in each mode, though with onOwnKey no answer is scheduled for
    // it.
    m_window.requested();
    if (m_reportMode != ReportMode::onOwnKey)
        later(m_reportDelay, [this] { report(); });
}

void FakeTextClient::handlesOwnKey()
{
    if (m_reportMode == ReportMode::onOwnKey)
        report();
}

void FakeTextClient::typeByUser(const QString &text)
{
    for (const QChar character : text) {
        if (!m_field)
            return;
        // Such a field reports before the character goes in, so its reports lag by one: after "ab"
        // is typed into an empty field, the last report says "a".
        if (m_reportMode == ReportMode::onOwnKey)
            report();
        m_field = m_field->afterCommit(QString(character));
        InputEvent key;
        key.characters = QString(character);
        keyPassed(key);
        fieldChanged();
    }
}

void FakeTextClient::applyWrite(SurroundingEdit edit, const QString &text, bool deletes, bool commits)
{
    if (!m_field)
        return;
    // Deletion comes first and the text goes in at the cursor it leaves. Both end in one
    // fieldChanged(), so no state between them is announced.
    SurroundingText field = deletes ? m_field->afterDeletion(edit) : *m_field;
    if (commits && !text.isEmpty()) {
        const QString shown = m_altersCommits ? m_altersCommits(text) : text;
        // Decomposing can make the field longer than the text sent: a precomposed "é" is one unit,
        // its decomposed form two.
        field = field.afterCommit(m_decomposesCommits ? shown.normalized(QString::NormalizationForm_D) : shown);
        if (m_caretToEndAfterCommit)
            field = *SurroundingText::fromUtf16(field.text(), field.length(), field.length());
    }
    m_field = field;
    fieldChanged();
}

// What a text field does with the keys the input method sends: BackSpace
// deletes the selection or the character (grapheme cluster) before the
// caret; the arrows move the caret (with Shift, its selection end).
void FakeTextClient::applyKey(quint16 keyCode, quint32 modifierFlags)
{
    if (!m_field)
        return;
    const SurroundingText &field = *m_field;
    const QString &text = field.text();
    const auto previousCharacter = [&](qint64 position) { return text::previousGraphemeBoundary(text, position); };
    // Arrows step by code point, unlike BackSpace, which takes a whole cluster. With "a" and a
    // surrogate pair, Left goes from 3 to 1 and Right from 1 to 3.
    const auto previous = [&](qint64 position) {
        return position - (position >= 2 && text.at(position - 1).isLowSurrogate() && text.at(position - 2).isHighSurrogate() ? 2 : 1);
    };
    const auto next = [&](qint64 position) {
        return position + (position + 1 < text.size() && text.at(position).isHighSurrogate() && text.at(position + 1).isLowSurrogate() ? 2 : 1);
    };
    const qint64 cursor = field.cursor();
    // With Shift the anchor stays and only the cursor moves. Without it both land on the new
    // position, so Left with anchor 0 and cursor 2 gives a caret at 1.
    const bool extend = modifierFlags & ModifierFlag::shift;
    std::optional<SurroundingText> after;
    if (keyCode == VirtualKey::deleteBackward && field.selection().length > 0)
        after = field.afterCommit(QString());
    else if (keyCode == VirtualKey::deleteBackward && cursor > 0)
        after = SurroundingText::fromUtf16(text.left(previousCharacter(cursor)) + text.mid(cursor),
                                           previousCharacter(cursor), previousCharacter(cursor));
    else if (keyCode == VirtualKey::leftArrow && cursor > 0)
        after = SurroundingText::fromUtf16(text, previous(cursor), extend ? field.anchor() : previous(cursor));
    else if (keyCode == VirtualKey::rightArrow && cursor < text.size())
        after = SurroundingText::fromUtf16(text, next(cursor), extend ? field.anchor() : next(cursor));
    // `field` and `text` refer into m_field, so the result is built apart and stored only once
    // they are no longer needed.
    if (after) {
        m_field = after;
        fieldChanged();
    }
    // Runs even for a key that changed nothing, such as BackSpace at the start.
    if (m_onKeyApplied)
        m_onKeyApplied();
}

void FakeTextClient::fieldChanged()
{
    if (m_reportMode == ReportMode::onChange && m_offersText)
        later(m_reportDelay, [this] { report(); });
}

// As the framework passes it on: a report equal to the last one never
// reaches the input method.
void FakeTextClient::report()
{
    // Checked on delivery, as focus or text may have gone since the report was scheduled.
    if (!m_focused || !m_offersText || !m_field || m_fellSilent)
        return;
    // The stale answer goes out once in place of the field, and afterwards the host reports
    // nothing more.
    if (m_staleAnswer) {
        m_window.reported(std::exchange(m_staleAnswer, std::nullopt));
        m_fellSilent = true;
        return;
    }
    if (m_field == m_lastReport)
        return;
    // The whole field is remembered even where the selection is hidden. With anchor 2 and cursor
    // 5, the window then gets just a caret at 5.
    m_lastReport = m_field;
    m_window.reported(m_hidesSelection ? m_field->withAnchor(m_field->cursor()) : m_field);
}

// The field as its accessibility bus shows it, a moment after the question,
// where nothing changed in between.
void FakeTextClient::showAccessibleField(FieldLedger::Stamp asked)
{
    // The field is read when the answer arrives, while `asked` dates from the question, so
    // showRead() can turn the reading down. The waits are then cancelled.
    later(std::chrono::milliseconds(1), [this, asked] {
        if (m_focused && m_field && m_window.showRead(*m_field, asked))
            m_selectionWaits.notifyChanged();
        else
            m_selectionWaits.cancelAll();
    });
}

std::optional<TextChangeWait> FakeTextClient::revealUnreportedSelection(std::chrono::milliseconds deadline)
{
    record(QStringLiteral("revealUnreportedSelection"));
    const std::optional<SurroundingText> seen = m_window.current();
    if (!seen && m_accessibleText) {
        if (!m_field)
            return std::nullopt;
        TextChangeWait wait = m_selectionWaits.wait(deadline);
        // From here on textChanged() reads the accessible field instead of requesting a report.
        m_accessibleShown = true;
        showAccessibleField(m_window.stamp());
        return wait;
    }
    if (!m_hidesSelection || !seen || seen->selection().length > 0)
        return std::nullopt;
    // The answer comes by `deadline` at the latest, so twice that lets it settle the wait before
    // the wait runs out. With a deadline of 200 ms and an answer delay of 300 ms, the work runs at
    // 200 ms as unanswered.
    TextChangeWait wait = m_selectionWaits.wait(2 * deadline);
    const bool answered = m_selectionAnswerDelay < deadline;
    later(std::min(m_selectionAnswerDelay, deadline), [this, seen = *seen, answered] {
        const bool selected = m_field && m_field->selection().length > 0;
        const bool sameText = m_field && m_field->text() == seen.text();
        const bool asReported = sameText && m_field->cursor() == seen.cursor();
        // A selection where the report has its cursor, or the caret moved
        // on in the same text: shown.
        if (answered && sameText && (selected ? asReported : !asReported) && m_window.showSelection(seen, *m_field, FieldViewSource::accessibility)) {
            m_selectionWaits.notifyChanged();
            return;
        }
        // Anything else but the report as the field is: it no longer shows
        // what a conversion acts on.
        if (!(answered && !selected && asReported) && m_window.current() == seen)
            m_window.outdated();
        // Also reached when the report proved right: there is nothing to show, and the view
        // stands.
        m_selectionWaits.cancelAll();
    });
    return wait;
}

std::optional<TextChangeWait> FakeTextClient::reportAfresh(std::chrono::milliseconds deadline)
{
    record(QStringLiteral("reportAfresh"));
    if (!m_focused || !m_offersText || !m_field)
        return std::nullopt;
    // Taken before the request and twice as long as the silence check below, so that the check can
    // still settle it.
    TextChangeWait wait = m_window.nextReport(2 * deadline);
    request();
    // A host with nothing new stays silent: at the deadline its last report
    // stands for every key passed before the question.
    later(deadline, [this] {
        // An unchanged field is one that report() would hold back, so silence counts as an answer
        // only then, and only while the window has no view.
        if (m_field == m_lastReport && !m_window.current())
            m_window.answeredBySilence();
    });
    return wait;
}

void FakeTextClient::moveCaretUnreported(qint64 position)
{
    // Skips fieldChanged(), so the window learns of the move only from a later report. A document
    // must have been set.
    m_field = SurroundingText::fromUtf16(m_field->text(), position, position);
}

// Host work runs after the call that caused it, as over IBus, and never
// after the client is gone.
void FakeTextClient::later(std::chrono::milliseconds delay, std::function<void()> work)
{
    // The posted work holds a plain `this`; the weak pointer no longer locks once m_alive is gone
    // with the client, and the work is then skipped.
    m_scheduler.postAfter(delay, [alive = std::weak_ptr(m_alive), work = std::move(work)] {
        if (alive.lock())
            work();
    });
}

} // namespace quill::test
