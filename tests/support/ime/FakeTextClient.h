#pragma once

#include "platform/ime/FieldLedger.h"
#include "platform/ime/SurroundingText.h"
#include "platform/ime/TextClient.h"
#include "tests/support/ime/FakeCandidateWindow.h"

#include <QStringList>

#include <chrono>
#include <functional>

namespace quill::test {

// A text client for controller tests, in two halves as over IBus. The host
// half is a text field (a UTF-16 text with a caret and a selection) that
// takes deletions, commits and forwarded keys and reports its text; it can
// be scripted to behave as applications were seen to. The client half keeps
// the rules of the IBus client: ranges replaced only around the caret,
// nothing readable without reported text, nothing written without the
// focus or when the text holds a NUL or half of a surrogate pair, the
// reported window unknown after a write until the host answers
// (FieldLedger). Reads can also be scripted to answer short, with nothing
// or reversed. Every call is recorded.
class FakeTextClient final : public TextClient {
public:
    enum class ReadMode { exact, shortByOne, nothing, reversed };
    // What the host does with a deletion and commit: apply it, ignore it
    // entirely, apply it after a delay, apply the deletion at once and the
    // commit after the delay (two reports), apply only the commit (a field
    // that ignores deletions around the caret, as Chromium's), or apply it
    // and answer with the text from before it, the caret moved on by the
    // commit's length, then report nothing more (Firefox in a fresh window).
    enum class WriteMode { apply, ignore, delay, commitLater, commitOnly, staleAnswer };
    // What the host does with a forwarded key: act on it at once, queue it
    // and act on it later while commits land at once (GTK 3), or ignore it.
    enum class KeyMode { apply, queue, ignore };
    // When the host reports its text: when asked and after every change by
    // itself (Qt), only when asked, or only while it handles a key of its
    // own, never when asked and never after our writes and keys (GTK 3:
    // the report that comes with a key shows the field before that key).
    // Either way a report equal to the last one is dropped on the way, as
    // libibus and the daemon do.
    enum class ReportMode { onChange, onRequest, onOwnKey };

    explicit FakeTextClient(Scheduler &scheduler, QString identity = QStringLiteral("fake-client"));

    // The host's side. Setting the document shows it, offers it and reports
    // it at once.
    void setDocument(const QString &text, qint64 cursor, std::optional<qint64> anchor = std::nullopt);
    // The host stops offering its text (a terminal, a browser that dropped
    // it) until the next document; the field keeps its text and still takes
    // commits and keys.
    void clearDocument();
    // The field as the host shows it, whatever it reported.
    const std::optional<SurroundingText> &document() const { return m_field; }
    void setBundleIdentifier(std::optional<QString> name) { m_bundleIdentifier = std::move(name); }
    void setCaretRectangle(std::optional<QRect> rect) { m_caret = rect; }
    void setInputPurpose(std::optional<InputPurpose> purpose) { m_purpose = purpose; }
    // Losing the focus forgets the reported window and closes the candidate
    // list, as over IBus. Back in focus, the field is asked for its text, and
    // one as it last reported goes unsaid: its last window stands once it
    // has been silent, as over IBus when no other field reported meanwhile.
    void setFocused(bool focused);
    void setReadMode(ReadMode mode) { m_readMode = mode; }
    // A length the client reports whatever its document holds; nothing
    // restores the document's own.
    void setReportedLength(std::optional<qint64> length) { m_reportedLength = length; }
    void setWriteMode(WriteMode mode, std::chrono::milliseconds delay = {});
    // Keys the client refuses outright (a toolkit that takes none).
    void setAcceptsKeys(bool accepts) { m_acceptsKeys = accepts; }
    void setKeyMode(KeyMode mode, std::chrono::milliseconds delay = {});
    // The host acts on a key's release as on its press (kitty).
    void setActsOnRelease(bool acts) { m_actsOnRelease = acts; }
    // The host keeps committed text decomposed (NFD).
    void setDecomposesCommits(bool decomposes) { m_decomposesCommits = decomposes; }
    // The host shows committed text as `alter` makes it (a field that drops
    // or replaces characters it does not take).
    void setAltersCommits(std::function<QString(const QString &)> alter) { m_altersCommits = std::move(alter); }
    // After a commit the host puts the caret at the end of its text.
    void setCaretToEndAfterCommit(bool toEnd) { m_caretToEndAfterCommit = toEnd; }
    void setReportMode(ReportMode mode, std::chrono::milliseconds delay = {});
    // The host reports the caret alone whatever is selected (GTK's entries);
    // asked, the accessibility bus tells its selection `answerDelay` later
    // (no answer where that is past the question's deadline: its report then
    // shows nothing, as it may hide a selection).
    void setHidesSelection(bool hides, std::chrono::milliseconds answerDelay = std::chrono::milliseconds(1))
    {
        m_hidesSelection = hides;
        m_selectionAnswerDelay = answerDelay;
    }
    // The host reports no text (see clearDocument), but its accessibility
    // bus shows the field: asked, it tells its selection (or caret) a moment
    // later, and once it did, reads of the field come from it until the next
    // key.
    void setAccessibleText(bool shows) { m_accessibleText = shows; }
    // Called after the host acted on a forwarded key (GTK 3 resets its input
    // context then, which reaches the input method as a pointer press).
    void setOnKeyApplied(std::function<void()> listener) { m_onKeyApplied = std::move(listener); }
    // The user types `text` at the caret, one key per character, each passed
    // on by the input method (the client half hears keyPassed). Reports come
    // as the report mode says: with each key before it lands (onOwnKey),
    // after it landed (onChange), or not at all (onRequest).
    void typeByUser(const QString &text);
    // The field handles a key of its own that changes nothing (the trigger
    // reaches it before the input method): in onOwnKey mode it reports.
    void handlesOwnKey();
    // The host applies a caret move it had queued when it last reported (GTK
    // applying its last keys after the trigger went out): nothing reported.
    void moveCaretUnreported(qint64 position);
    // The answers of the input method stay unsent (answersSent waits) until
    // released; by default they are sent at once.
    void holdAnswers() { m_holdsAnswers = true; }
    void releaseAnswers();
    // Every call of the TextClient interface, in order ("insertText(2,0:6)").
    const QStringList &calls() const { return m_calls; }
    // Forwarded key events the host received, presses and releases.
    int keyEventsReceived() const { return m_keyEvents; }

    TextClientIdentity identity() const override { return {m_identity}; }
    std::optional<QString> bundleIdentifier() const override;
    std::optional<TextRange> selectedRange() const override;
    std::optional<qint64> length() const override;
    std::optional<QString> substring(TextRange range) const override;
    TextInsertResult insertText(const QString &text, std::optional<TextRange> range) override;
    bool postKeyPair(quint16 keyCode, quint32 modifierFlags) override;
    std::optional<CaretRectangle> caretRectangle() const override;
    std::optional<InputPurpose> inputPurpose() const override;
    TextChangeWait textChanged(std::chrono::milliseconds deadline) override;
    bool offersText() const override
    {
        return m_focused && ((m_offersText && m_window.offersText()) || m_accessibleShown);
    }
    void keyPassed(const InputEvent &event) override
    {
        m_window.keyPassed(event);
        m_accessibleShown = false;
    }
    bool resetReceived() override { return m_window.resetReceived(); }
    const FieldLedger &ledger() const override { return m_window; }
    bool readsOverAccessibility() const override { return m_focused && m_accessibleShown; }
    std::optional<TextChangeWait> revealUnreportedSelection(std::chrono::milliseconds deadline) override;
    // Asked, the host answers unless its field is as it last reported; then
    // the silence shows that report at `deadline`, keys passed before
    // included. While the answers are late, it is asked again.
    std::optional<TextChangeWait> reportAfresh(std::chrono::milliseconds deadline) override;
    FakeCandidateWindow *candidateWindow() override { return &m_candidates; }
    TextChangeWait answersSent(std::chrono::milliseconds deadline) override;

private:
    void record(QString call) const { m_calls.append(std::move(call)); }
    // The client half.
    void afterWrite();
    void request();
    // The host half.
    void applyWrite(SurroundingEdit edit, const QString &text, bool deletes, bool commits = true);
    void applyKey(quint16 keyCode, quint32 modifierFlags);
    void fieldChanged();
    void report();
    void later(std::chrono::milliseconds delay, std::function<void()> work);
    void showAccessibleField(FieldLedger::Stamp asked);

    Scheduler &m_scheduler;
    QString m_identity;
    std::optional<SurroundingText> m_field;
    std::optional<SurroundingText> m_lastReport;
    // The one answer left to give after a write (WriteMode::staleAnswer);
    // the host reports nothing once it gave it.
    std::optional<SurroundingText> m_staleAnswer;
    bool m_fellSilent = false;
    // The window shown when the field lost the focus.
    std::optional<SurroundingText> m_shownBeforeFocusLoss;
    bool m_offersText = true;
    bool m_accessibleText = false;
    // The field's selection came from its accessibility bus.
    bool m_accessibleShown = false;
    std::optional<QString> m_bundleIdentifier;
    std::optional<QRect> m_caret;
    std::optional<InputPurpose> m_purpose;
    bool m_focused = true;
    bool m_acceptsKeys = true;
    bool m_actsOnRelease = false;
    bool m_decomposesCommits = false;
    std::function<QString(const QString &)> m_altersCommits;
    bool m_caretToEndAfterCommit = false;
    ReadMode m_readMode = ReadMode::exact;
    std::optional<qint64> m_reportedLength;
    WriteMode m_writeMode = WriteMode::apply;
    std::chrono::milliseconds m_writeDelay{};
    KeyMode m_keyMode = KeyMode::apply;
    std::chrono::milliseconds m_keyDelay{};
    ReportMode m_reportMode = ReportMode::onChange;
    std::chrono::milliseconds m_reportDelay{};
    std::function<void()> m_onKeyApplied;
    int m_keyEvents = 0;
    bool m_batchRequestPosted = false;
    mutable QStringList m_calls;
    FieldLedger m_window;
    FakeCandidateWindow m_candidates;
    bool m_hidesSelection = false;
    std::chrono::milliseconds m_selectionAnswerDelay{1};
    TextChangeWaiters m_selectionWaits{m_scheduler};
    bool m_holdsAnswers = false;
    TextChangeWaiters m_answerWaits{m_scheduler};
    std::shared_ptr<int> m_alive = std::make_shared<int>();
};

} // namespace quill::test
