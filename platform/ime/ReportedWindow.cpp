#include "ReportedWindow.h"

namespace quill {

void ReportedWindow::wrote()
{
    ++m_stamp.writes;
    m_current.reset();
    // Silence before this write says nothing about what it left.
    stopListening();
}

void ReportedWindow::requested()
{
    m_requests.push_back(m_stamp.writes);
    if (!m_listening)
        listen();
}

// The silence counts from the oldest request still waiting: asking again
// does not put it off.
void ReportedWindow::listen()
{
    m_listening = true;
    m_silence = m_scheduler.postAfter(kSilenceMeansUnchanged, [this] { silenceElapsed(); });
}

void ReportedWindow::stopListening()
{
    m_listening = false;
    m_silence.cancel();
}

void ReportedWindow::reported(std::optional<SurroundingText> window)
{
    // An unasked report comes after everything we sent before it arrived.
    const quint64 writesBefore = m_requests.empty() ? m_stamp.writes : m_requests.front();
    if (!m_requests.empty())
        m_requests.pop_front();
    stopListening();
    if (!m_requests.empty())
        listen();
    m_latest = std::move(window);
    m_latestArrivedAfter = m_stamp;
    m_offersText = m_offersText || m_latest.has_value();
    if (writesBefore != m_stamp.writes)
        return;
    m_current = m_latest;
    m_waiters.notifyChanged();
}

bool ReportedWindow::showSelection(const SurroundingText &seen, const SurroundingText &selected)
{
    if (m_current != seen)
        return false;
    m_current = selected;
    // A silence after a request brings back the latest report: the same field.
    if (m_latest == seen)
        m_latest = selected;
    return true;
}

bool ReportedWindow::showRead(SurroundingText window, Stamp asked)
{
    if (asked != stamp())
        return false;
    m_latest = window;
    m_latestArrivedAfter = asked;
    m_current = std::move(window);
    m_waiters.notifyChanged();
    return true;
}

void ReportedWindow::forget()
{
    stopListening();
    m_requests.clear();
    m_latest.reset();
    m_current.reset();
    m_offersText = false;
    m_waiters.cancelAll();
}

void ReportedWindow::resume(SurroundingText window)
{
    forget();
    m_latest = std::move(window);
    // As a report arrived now: shown once the field stays silent when asked.
    m_latestArrivedAfter = m_stamp;
    m_offersText = true;
}

void ReportedWindow::silenceElapsed()
{
    m_listening = false;
    m_requests.clear();
    if (m_latestArrivedAfter == m_stamp)
        m_current = m_latest;
}

} // namespace quill
