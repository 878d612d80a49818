#pragma once

#include "app/shell/kit/AlertPresenter.h"

#include <QList>

#include <deque>

namespace quill::test {

// Answers alerts the way the test says, without showing anything: each
// presented alert is recorded; it is answered at once with the next
// scripted answer, or stays pending until the test answers it.
class ScriptedAlertPresenter final : public AlertPresenter {
public:
    void present(const Alert &alert, Answer answer) override
    {
        m_presented.append(alert);
        if (!m_script.empty()) {
            const qsizetype index = m_script.front();
            m_script.pop_front();
            if (answer)
                answer(index);
            return;
        }
        m_pending.push_back(std::move(answer));
    }

    // The next alert is answered with the button at `index`.
    void answerNextWith(qsizetype index) { m_script.push_back(index); }
    // Answers the oldest alert still waiting; false when none waits.
    bool answerPending(qsizetype index)
    {
        if (m_pending.empty())
            return false;
        Answer answer = std::move(m_pending.front());
        m_pending.pop_front();
        if (answer)
            answer(index);
        return true;
    }

    const QList<Alert> &presented() const { return m_presented; }
    qsizetype pendingCount() const { return qsizetype(m_pending.size()); }

private:
    QList<Alert> m_presented;
    std::deque<qsizetype> m_script;
    std::deque<Answer> m_pending;
};

} // namespace quill::test
