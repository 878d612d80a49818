#pragma once

#include "platform/clock/Scheduler.h"
#include "platform/ime/InputEvent.h"
#include "platform/ime/SurroundingText.h"
#include "platform/ime/TextChangeWaiters.h"

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

namespace quill {

// Where a view of the field came from.
enum class FieldViewSource {
    // The client's report, or its silence where that repeats a report.
    report,
    // The desktop's accessibility bus.
    accessibility,
    // A selection taken from the desktop's PRIMARY selection.
    primary,
};

// The field's ledger: the one place that knows what one text client's
// field holds now, and so what a capture may take and a write may trust.
//
// Every event reaches it in order under one sequence: each key passed on
// to the field with what it does (KeyEffect), each reset the field sends,
// each write of ours, each focus change; and each view of the field (a
// report, a silence that repeats one, a read over the accessibility bus).
// From the last view it trusts and the keys passed since, it predicts the
// field after each key whose effect it knows. A view shows the field now
// only where it equals the prediction after the last key passed (a field
// that reports the caret alone may hide the predicted selection). A view
// equal to the prediction after an earlier key is late: the field had not
// applied the keys after it when it reported, and a newer view is awaited;
// until then nothing is shown, and nothing can be captured or written. Any
// other view is a change the keys do not explain (the application's own, a
// paste, a click): nothing passed after it, so it is the field now, and
// counted (unexplainedChanges). After a key of unknown effect nothing is
// predicted: a view equal to the one before it is late, one unlike it
// includes it.
//
// Around that, the framework's rules for reports: a client sends its text
// when asked, answering requests in order, but sends nothing when its text
// is as it last reported (libibus drops a repeated report). So a report
// answers the oldest request still waiting, and one report may settle a
// whole batch: the writes of one turn of the event loop are followed by one
// request. A report that answers a request from before our latest write is
// kept but not shown. Once the client has been silent for
// kSilenceMeansUnchanged after our latest request, the requests still
// waiting are forgotten, and the latest report is taken again as the
// answer where no write of ours came since it, weighed as any view.
class FieldLedger {
public:
    static constexpr std::chrono::milliseconds kSilenceMeansUnchanged{50};
    // Keys beyond this many since the last trusted view are not predicted
    // (a field that never reports, a terminal, has nothing to weigh them
    // by), nor are keys in a window longer than kMaxPredictedLength: each
    // prediction is a window of its own.
    static constexpr std::size_t kMaxPredictedKeys = 64;
    static constexpr qint64 kMaxPredictedLength = 1 << 16;

    explicit FieldLedger(Scheduler &scheduler) : m_scheduler(scheduler), m_waiters(scheduler) { }
    ~FieldLedger() { m_silence.cancel(); }
    FieldLedger(const FieldLedger &) = delete;
    FieldLedger &operator=(const FieldLedger &) = delete;

    // The field now, as reads see it; nothing where no view shows it.
    const std::optional<SurroundingText> &current() const { return m_current; }
    // The latest report, shown or not.
    const std::optional<SurroundingText> &latest() const { return m_latest; }
    FieldViewSource currentSource() const { return m_currentSource; }

    // ---- events

    // A key of the user's went on to the field, which applies it after we
    // answer: until a view that includes it arrives, nothing shows the field.
    void keyPassed(const InputEvent &event);
    // A write or key of ours went out: the window is unknown until the
    // client answers a later request.
    void wrote();
    // The client reset its input context: it applied a caret key (GTK
    // resets at each one), or the user clicked, or the application changed
    // its text on its own. True where a caret key still owed its reset.
    bool resetReceived();
    // The focus moved or the client withdrew its text: nothing it sent
    // before counts any more, and no report is coming for pending waits.
    void forget();
    // The field has the focus again, and `window` is what it reported last
    // with nothing reported by any field since: it is forgotten as above,
    // but should the field stay silent when asked, it still shows that.
    void resume(SurroundingText window);

    // ---- views

    // We asked the client for its text.
    void requested();
    // The client sent its text; nothing when the report cannot be used.
    void reported(std::optional<SurroundingText> window);
    // The client has reported its text since the focus came to it.
    bool offersText() const { return m_offersText; }
    // The client answers a question only once it applied the keys passed
    // before it (Qt, GNOME Shell): an answer to one asked after the last
    // event shows the field now.
    void setAnswersAfterKeys(bool answers) { m_answersAfterKeys = answers; }
    // The client stayed silent when asked after the last event, where it
    // answers a question only once it applied the keys passed before it
    // (Qt, GNOME Shell): the field is as it last reported.
    void answeredBySilence();
    // Called where a view did not show the field now while a wait for one
    // is pending: the client is to be asked again.
    void setAskAgain(std::function<void()> ask) { m_askAgain = std::move(ask); }
    // A wait for the next view is pending.
    bool awaited() const { return m_waiters.hasPending(); }
    // The field turned out to take a secret: nothing it reported stays, not
    // even for a silence after a write to bring back.
    void dropText();
    // The field holds a selection its current view `seen` did not show
    // (told by its accessibility bus, or by PRIMARY taken in this field):
    // `selected` stands in its place while `seen` is still what reads see.
    bool showSelection(const SurroundingText &seen, const SurroundingText &selected, FieldViewSource source);
    // The field holds something its current view does not show (a
    // selection that could not be told): only a later view shows it.
    void outdated();

    // Counts of the events so far. A view taken at one stamp shows the
    // field only while the stamp holds.
    struct Stamp {
        // Every event: keys, writes, resets, focus changes.
        quint64 events = 0;
        quint64 writes = 0;
        quint64 keys = 0;
        // Resets no key explains.
        quint64 clicks = 0;
        bool operator==(const Stamp &) const = default;
    };
    Stamp stamp() const { return m_stamp; }
    // The field as read some other way (its accessibility bus) where the
    // client reports nothing, asked at `asked`: shown and kept as a report
    // would be, unless an event came since.
    bool showRead(SurroundingText window, Stamp asked);

    // The field as the accessibility bus showed it, read at `asked`, where
    // the client's own views are late: where it shows what the keys passed
    // since the last trusted view lead to (the text and the caret the
    // client's report would show), that prediction is the field now.
    bool confirmByRead(const SurroundingText &read, Stamp asked);
    // The latest view was older than the keys passed before it, or may miss
    // one of them: a newer view is to be asked for.
    bool awaitsNewerView() const { return !m_current && m_awaitingNewer; }
    // Views no key explained since the focus came (the application's own
    // change, a paste, a click): text typed before one is no longer known
    // to stand where it was typed.
    quint64 unexplainedChanges() const { return m_unexplained; }

    // The next view that shows the field now, or false at the deadline.
    TextChangeWait nextReport(std::chrono::milliseconds deadline) { return m_waiters.wait(deadline); }
    void cancelWaits() { m_waiters.cancelAll(); }

private:
    // A key passed since the last trusted view, and the field predicted
    // after it: nothing where its effect is unknown, or follows from an
    // unknown one.
    struct Passed {
        KeyEffect effect = KeyEffect::unknown;
        std::optional<SurroundingText> prediction;
    };
    // What a view is, weighed against the keys since the last trusted view.
    enum class Weight { now, late };
    Weight weigh(const SurroundingText &view, bool freshAnswer);
    void trust(SurroundingText view, FieldViewSource source);
    void listen();
    void stopListening();
    void silenceElapsed();
    void shown(std::optional<SurroundingText> view, bool freshAnswer);

    Scheduler &m_scheduler;
    Stamp m_stamp;
    // For each request still waiting: the writes before it, and whether it
    // was asked after the last key passed (its answer then shows every key).
    struct Request {
        quint64 writes = 0;
        quint64 events = 0;
    };
    std::deque<Request> m_requests;
    // The last view trusted as the field, and the keys passed since.
    std::optional<SurroundingText> m_base;
    std::deque<Passed> m_passed;
    // Caret keys passed whose reset (GTK resets at each) has not come.
    quint64 m_resetsOwed = 0;
    bool m_awaitingNewer = false;
    quint64 m_unexplained = 0;
    std::function<void()> m_askAgain;
    bool m_answersAfterKeys = false;
    // The latest report, and the stamp when it arrived.
    std::optional<SurroundingText> m_latest;
    Stamp m_latestArrivedAt;
    bool m_offersText = false;
    std::optional<SurroundingText> m_current;
    FieldViewSource m_currentSource = FieldViewSource::report;
    ScheduledWork m_silence;
    bool m_listening = false;
    TextChangeWaiters m_waiters;
};

// The field as it stands after `event`, where the key's effect on `field`
// is known; nothing where it is not.
std::optional<SurroundingText> predictedField(const SurroundingText &field, const InputEvent &event);

// Two views show the same field: the same text and caret, and the same
// selection, unless `view` shows the caret alone (the field may not report
// its selection).
bool showsSameField(const SurroundingText &view, const SurroundingText &expected);

} // namespace quill
