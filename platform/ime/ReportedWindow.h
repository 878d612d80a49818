#pragma once

#include "platform/clock/Scheduler.h"
#include "platform/ime/SurroundingText.h"
#include "platform/ime/TextChangeWaiters.h"

#include <chrono>
#include <deque>
#include <utility>
#include <optional>

namespace quill {

// The surrounding-text window a client reported, as reads see it: never
// from another field, never from before a write (text or key) of ours.
//
// A client sends its text when asked, answering requests in order, but
// sends nothing when its text is as it last reported (libibus drops a
// repeated report). So a report answers the oldest request still waiting,
// and one report may settle a whole batch: the writes of one turn of the
// event loop are followed by one request. A report that answers a request
// from before our latest write is kept but not shown. Once the client has
// been silent for kSilenceMeansUnchanged after our latest request, the
// requests still waiting are forgotten (the silence counts from the oldest
// one), and a report that arrived after our latest write and the latest
// key the client was passed stands: the answers it did not send were equal
// to it. Silence never brings back a report that arrived before a write of
// ours or such a key: some clients never report after those (GTK 3 reports
// only while it handles a key of its own), so the field stays unknown until
// the client reports again.
class ReportedWindow {
public:
    static constexpr std::chrono::milliseconds kSilenceMeansUnchanged{50};

    explicit ReportedWindow(Scheduler &scheduler) : m_scheduler(scheduler), m_waiters(scheduler) { }
    ~ReportedWindow() { m_silence.cancel(); }
    ReportedWindow(const ReportedWindow &) = delete;
    ReportedWindow &operator=(const ReportedWindow &) = delete;

    const std::optional<SurroundingText> &current() const { return m_current; }

    // A write or key of ours went out: the window is unknown until the
    // client answers a later request.
    void wrote();
    // A key of the user's went on to the client, which may change its text:
    // only a report that comes after it shows the field. (The client sends
    // what it reports before it handles the key, on the same connection as
    // the key, so no report from before the key arrives after it.)
    // `edits`: the key changes the field's text for certain once applied
    // (editsText), so no report from before it shows the field again, not
    // even one a silence would otherwise bring back.
    void keyPassed(bool edits)
    {
        ++m_stamp.keys;
        if (edits)
            ++m_stamp.edits;
        m_current.reset();
    }
    // The field holds something its latest report does not show (a
    // selection it hides, keys it had not applied when it reported): as
    // after a passed key, only a later report shows it.
    void outdated() { keyPassed(false); }
    // The client has reported its text since the focus came to it.
    bool offersText() const { return m_offersText; }
    // We asked the client for its text.
    void requested();
    // The client sent its text; nothing when the report cannot be used.
    void reported(std::optional<SurroundingText> window);
    // The focus moved or the client withdrew its text: nothing it sent
    // before counts any more, and no report is coming for pending waits.
    void forget();
    // The field has the focus again, and `window` is what it reported last
    // with nothing reported by any field since: it is forgotten as above,
    // but should the field stay silent when asked, it still shows that.
    void resume(SurroundingText window);
    // The field turned out to take a secret: nothing it reported stays, not
    // even for a silence after a write to bring back.
    void dropText()
    {
        m_offersText = false;
        m_latest.reset();
        m_current.reset();
    }

    // The field holds a selection its report `seen` did not show:
    // `selected` stands in its place while `seen` is still what reads see.
    bool showSelection(const SurroundingText &seen, const SurroundingText &selected);

    // Our writes, the keys passed so far and those of them that edit text: a
    // reading of the field taken at one stamp shows it only while the stamp
    // holds.
    struct Stamp {
        quint64 writes = 0;
        quint64 keys = 0;
        quint64 edits = 0;
        bool operator==(const Stamp &) const = default;
    };
    Stamp stamp() const { return m_stamp; }
    // The field as read some other way (its accessibility bus) where the
    // client reports nothing, asked at `asked`: shown and kept as a report
    // would be, unless a write or a key came since.
    bool showRead(SurroundingText window, Stamp asked);

    // The next report that shows the client's text as it is after our
    // writes, or false at the deadline.
    TextChangeWait nextReport(std::chrono::milliseconds deadline) { return m_waiters.wait(deadline); }
    void cancelWaits() { m_waiters.cancelAll(); }

private:
    void listen();
    void stopListening();
    void silenceElapsed();

    Scheduler &m_scheduler;
    // Writes, keys and edits so far; for each request still waiting the
    // writes before it.
    Stamp m_stamp;
    std::deque<quint64> m_requests;
    std::optional<SurroundingText> m_latest;
    // The stamp when the latest report arrived.
    Stamp m_latestArrivedAfter;
    bool m_offersText = false;
    std::optional<SurroundingText> m_current;
    ScheduledWork m_silence;
    bool m_listening = false;
    TextChangeWaiters m_waiters;
};

} // namespace quill
