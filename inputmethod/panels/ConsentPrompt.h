#pragma once

#include "platform/locale/TextPicker.h"
#include "shared/settings/AISettings.h"
#include "shared/settings/SettingsContext.h"

#include <QCoroTask>
#include <QString>

namespace quill {

// The alert that asks for consent to AI text processing, in the interface
// language: a title, a body that names where the text goes, and two buttons
// in this order.
struct ConsentAlertContent {
    QString title;
    QString body;
    QString allowButton;
    QString notNowButton;

    bool operator==(const ConsentAlertContent &) const = default;
};

ConsentAlertContent consentAlertContent(ServiceMode mode, const TextPicker &texts);

// Puts the consent alert in front of the user. The alert is modal and takes
// the focus on purpose: the field the user typed in loses it while the alert
// is open (`isOpen`) and gets it back afterwards, a focus change of our own.
// The program has one prompt; an `ask` while it is open waits for the same
// answer.
class ConsentPrompt {
public:
    virtual ~ConsentPrompt() = default;
    // True only when the user chose the first button ("Allow and Continue").
    virtual QCoro::Task<bool> ask(ConsentAlertContent content) = 0;
    virtual bool isOpen() const = 0;
    // Whether the latest alert had the keyboard focus: the field lost it
    // then, though its focus-out, which comes through the daemon, may reach
    // the input method only after the answer.
    virtual bool tookFocus() const { return false; }
};

// Whether an action may send text to the AI service: at once when consent
// was given; otherwise asks, with the body for the settings' service mode,
// and stores the consent (version and time) only when the user allows it.
// Declining stores nothing, so the next action asks again.
QCoro::Task<bool> confirmAIDataConsent(AISettings settings, SettingsContext context, ConsentPrompt &prompt);

} // namespace quill
