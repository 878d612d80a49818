#pragma once

#include "inputmethod/controller/InputControllerServices.h"

#include <QStringList>

#include <chrono>
#include <functional>

namespace quill::test {

// The consent alert as a script: it opens for `openFor` of virtual time,
// taking the focus from the field (`onOpen`, `onClose`), and gives `answer`.
class ScriptedConsentPrompt final : public ConsentPrompt {
public:
    explicit ScriptedConsentPrompt(Scheduler &scheduler) : m_scheduler(scheduler) { }

    QCoro::Task<bool> ask(ConsentAlertContent) override
    {
        ++asked;
        m_open = true;
        if (onOpen)
            onOpen();
        return answerLater(this);
    }
    bool isOpen() const override { return m_open; }
    bool tookFocus() const override { return takesFocus; }

    bool answer = true;
    bool takesFocus = false;
    std::chrono::milliseconds openFor{1000};
    std::function<void()> onOpen;
    std::function<void()> onClose;
    int asked = 0;

private:
    static QCoro::Task<bool> answerLater(ScriptedConsentPrompt *prompt)
    {
        const CancellationToken uncancelled;
        co_await prompt->m_scheduler.sleep(prompt->openFor, uncancelled);
        prompt->m_open = false;
        if (prompt->onClose)
            prompt->onClose();
        co_return bool(prompt->answer);
    }

    Scheduler &m_scheduler;
    bool m_open = false;
};

// The key mapping with both triggers armed unless a test says otherwise.
class FakeTriggerKeyMapping final : public TriggerKeyMapping {
public:
    bool isCapsTriggerArmed() const override { return capsArmed; }
    bool isOptionReturnArmed() const override { return optionReturnArmed; }
    void refresh(const QString &reason) override { refreshes.append(reason); }
    void capsLatchSeen(bool latched) override { latchesSeen.append(latched); }

    bool capsArmed = true;
    bool optionReturnArmed = true;
    QStringList refreshes;
    QList<bool> latchesSeen;
};

} // namespace quill::test
