#include "ReportedWindow.h"

namespace quill {

void ReportedWindow::wrote()
{
    ++m_writes;
    m_current.reset();
    m_silence.cancel();
}

void ReportedWindow::requested()
{
    m_requests.push_back(m_writes);
    m_silence.cancel();
    m_silence = m_scheduler.postAfter(kSilenceMeansUnchanged, [this] { silenceElapsed(); });
}

void ReportedWindow::reported(std::optional<SurroundingText> window)
{
    // An unasked report comes after everything we sent before it arrived.
    const quint64 writesBefore = m_requests.empty() ? m_writes : m_requests.front();
    if (!m_requests.empty())
        m_requests.pop_front();
    m_latest = std::move(window);
    if (writesBefore != m_writes)
        return;
    m_current = m_latest;
    m_waiters.notifyChanged();
}

void ReportedWindow::forget()
{
    m_silence.cancel();
    m_requests.clear();
    m_latest.reset();
    m_current.reset();
    m_waiters.cancelAll();
}

void ReportedWindow::silenceElapsed()
{
    m_requests.clear();
    m_current = m_latest;
}

} // namespace quill
