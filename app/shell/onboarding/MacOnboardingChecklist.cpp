/*
 * Turns the state of the setup into the words and symbols the guide shows, without keeping any
 * state of its own. One group of functions covers the guide's pages (counter, buttons), one the
 * setup steps and faults, and one the practice field, from whether typing can reach the input
 * method to what a conversion's status code means. MacOnboardingCard::of joins the step and fault
 * functions into one card. Texts stay bilingual until MacCopy picks a language, so each call
 * follows the current choice.
 */
#include "app/shell/onboarding/MacOnboardingChecklist.h"

#include "app/shell/model/ShortcutKeys.h"
#include "app/shell/onboarding/MacOnboardingTexts.h"
#include "platform/text/Text.h"

#include <algorithm>

namespace quill {

namespace Texts = MacOnboardingTexts;
using Step = SetupSituation::Step;
using Fault = SetupSituation::Fault;

namespace MacOnboardingChecklist {

namespace {

struct StepTexts {
    BilingualText title;
    BilingualText detail;
};

// Only the keyboard step's words depend on the installation and the place; the other steps ignore
// both arguments.
StepTexts textsOf(Step step, const InputMethodInstallationState &installation, KeyboardSettingsPlace place)
{
    switch (step) {
    case Step::consent:
        return {Texts::consentTitle, Texts::consentDetail};
    case Step::keyboard: {
        const InputMethodStep next = InputMethodStep::ofKeyboardStep(installation, place);
        return {next.title, next.detail};
    }
    case Step::account:
        return {Texts::accountTitle, Texts::accountDetail};
    case Step::credits:
        return {Texts::creditsTitle, Texts::creditsDetail};
    case Step::service:
        return {Texts::serviceTitle, Texts::serviceDetail};
    case Step::connection:
        return {Texts::connectionTitle, Texts::connectionDetail};
    }
    // Reached only by a value that is no enumerator. The switch has no default label, so a
    // compiler with switch warnings on points here when a Step is added.
    return {Texts::consentTitle, Texts::consentDetail};
}

struct FaultTexts {
    BilingualText title;
    BilingualText detail;
    BilingualText action;
};

FaultTexts textsOf(Fault fault)
{
    switch (fault) {
    case Fault::updateRequired:
        return {Texts::updateRequiredTitle, Texts::updateRequiredDetail, Texts::updateApp};
    case Fault::fullAccessOff:
        return {Texts::networkAccessTitle, Texts::networkAccessDetail, Texts::openKeyboardSettings};
    case Fault::balanceExhausted:
        return {Texts::outOfCreditsTitle, Texts::outOfCreditsDetail, Texts::openAccount};
    case Fault::connectionFailed:
        return {Texts::connectionFailedTitle, Texts::connectionFailedDetail, Texts::openConnection};
    }
    return {Texts::updateRequiredTitle, Texts::updateRequiredDetail, Texts::updateApp};
}

const QString kInitialPracticeText = QStringLiteral("ni hao");

} // namespace

// Takes the raw stored number, which may be out of range: a negative one, or one at or past
// kStepCount, starts the guide again at welcome instead of being cast to an enumerator that does
// not exist.
MacOnboardingStep stepOf(qint64 stepRaw)
{
    return stepRaw >= 0 && stepRaw < kStepCount ? MacOnboardingStep(stepRaw) : MacOnboardingStep::welcome;
}

QString stepCounter(qint64 stepRaw, const MacCopy &copy)
{
    // Steps count from 0 and the reader from 1, so raw 0 shows as 1, and so does an out-of-range
    // value if welcome is 0. Each arg fills the lowest-numbered marker left, so the step must come
    // before the total.
    return copy.text(Texts::stepCounter).arg(int(stepOf(stepRaw)) + 1).arg(kStepCount);
}

QString primaryButtonTitle(qint64 stepRaw, const MacCopy &copy)
{
    switch (stepOf(stepRaw)) {
    case MacOnboardingStep::setup:
    case MacOnboardingStep::shortcut:
        return copy.text(Texts::continueSetup);
    case MacOnboardingStep::practice:
        return copy.text(Texts::finishSetup);
    case MacOnboardingStep::welcome:
        break;
    }
    return copy.text(Texts::startSetup);
}

InputMethodStep::Action keyboardAction(const InputMethodInstallationState &installation)
{
    // The place is fixed because callers of this function have none to give; only the action is
    // taken from the result, not the wording.
    return InputMethodStep::ofKeyboardStep(installation, KeyboardSettingsPlace::gnomeSettings).action;
}

QString stepTitle(Step step, const InputMethodInstallationState &installation, const MacCopy &copy)
{
    // The title is always read for gnomeSettings, while stepDetail and stepAction word theirs for
    // the caller's place.
    return copy.text(textsOf(step, installation, KeyboardSettingsPlace::gnomeSettings).title);
}

QString stepDetail(Step step, const InputMethodInstallationState &installation, KeyboardSettingsPlace place,
                   const MacCopy &copy)
{
    return copy.text(textsOf(step, installation, place).detail);
}

QString stepAction(Step step, const InputMethodInstallationState &installation, KeyboardSettingsPlace place,
                   const MacCopy &copy)
{
    switch (step) {
    case Step::consent:
        return copy.text(Texts::consentAction);
    case Step::keyboard:
        return copy.text(InputMethodStep::ofKeyboardStep(installation, place).actionTitle);
    case Step::account:
        return copy.text(Texts::accountAction);
    case Step::credits:
    case Step::service:
        return copy.text(Texts::openAccount);
    case Step::connection:
        return copy.text(Texts::openConnection);
    }
    return {};
}

QString stepSystemImage(Step step)
{
    switch (step) {
    case Step::consent:
        return QStringLiteral("hand.raised.fill");
    case Step::keyboard:
        return QStringLiteral("keyboard.fill");
    case Step::account:
        return QStringLiteral("person.crop.circle");
    case Step::credits:
        return QStringLiteral("creditcard.fill");
    case Step::service:
    case Step::connection:
        break;
    }
    // Service and connection share the key symbol; leaving the switch with break also gives it to
    // a value that is no enumerator.
    return QStringLiteral("key.horizontal.fill");
}

QString faultTitle(Fault fault, const MacCopy &copy)
{
    return copy.text(textsOf(fault).title);
}

QString faultDetail(Fault fault, const MacCopy &copy)
{
    return copy.text(textsOf(fault).detail);
}

QString faultAction(Fault fault, const MacCopy &copy)
{
    return copy.text(textsOf(fault).action);
}

QString practiceSubtitle(const AISettings &settings, bool capsKeyConverts, const MacCopy &copy)
{
    const bool capsLock = settings.capsLockConversionEnabled;
    const bool altReturn = settings.optionReturnConversionEnabled;
    if (!capsLock && !altReturn)
        return copy.text(Texts::practiceSubtitleNoKey);
    const QStringList keys = ShortcutKeys::convertKeys(capsLock, altReturn, capsKeyConverts);
    // With at least one switch on, the list is empty in one case: Caps Lock is on, Alt+Return is
    // off and the Caps key does not convert here. The text therefore tells the user to turn on
    // Alt+Return.
    if (keys.isEmpty())
        return copy.text(Texts::practiceSubtitleTurnOnAltReturn);
    // convertKeys returns at most two keys and the empty list is handled above, so keys[1] exists
    // whenever the size is not 1.
    const QString named = keys.size() == 1 ? keys.first() : copy.text(Texts::practiceKeysBoth).arg(keys[0], keys[1]);
    return copy.text(Texts::practiceSubtitle).arg(named);
}

QString practiceHint(bool capsKeyConverts, const MacCopy &copy)
{
    return copy.text(capsKeyConverts ? Texts::practiceHint : Texts::practiceHintByReturn);
}

// Looks for any character outside ASCII, not for Chinese in particular: "ni hao" gives false, "你好"
// and "é" give true, and an empty text gives false.
bool containsNonASCIIScalar(const QString &text)
{
    // A scalar above U+007F is never written with UTF-16 units below it.
    return std::any_of(text.cbegin(), text.cend(), [](QChar unit) { return unit.unicode() > 0x7F; });
}

std::optional<QString> practiceUnreachable(const WindowInputMethod &input, const MacCopy &copy)
{
    switch (input.reach()) {
    case WindowInputMethod::Reach::ibus:
        return std::nullopt;
    case WindowInputMethod::Reach::noDaemon:
        return copy.text(Texts::practiceNoIbus);
    case WindowInputMethod::Reach::silentDaemon:
        return copy.text(Texts::practiceIbusSilent);
    case WindowInputMethod::Reach::otherModule:
        // The module is not empty here when the input came from WindowInputMethod::choose, since
        // an empty request with a responding daemon becomes ibus there.
        return copy.text(Texts::practiceOtherModule).arg(input.module);
    }
    return std::nullopt;
}

std::optional<QString> practiceOtherSource(const std::optional<QString> &activeEngine, KeyboardSettingsPlace place,
                                           const MacCopy &copy)
{
    // An unknown engine gives no notice, as the user may well be on the right one; only an engine
    // known to be another is reported.
    if (!activeEngine || *activeEngine == InputMethodNames::kEngineName)
        return std::nullopt;
    return copy.text(place == KeyboardSettingsPlace::gnomeSettings ? Texts::practiceOtherSourceGnome
                                                                  : Texts::practiceOtherSourceIbus);
}

// Maps the status number of a practice conversion to a message; a number without a case, such as 0
// or 15, gives no outcome at all. The numbers must stay in step with whatever reports them, as no
// enum ties them together here.
std::optional<PracticeOutcome> practiceOutcome(quint8 status, const MacCopy &copy)
{
    const auto failed = [&copy](const BilingualText &text) { return PracticeOutcome{false, copy.text(text)}; };
    // Differs from failed only in setting the outcome's third member, which is why statuses 3 and
    // 14 can share a text and still be told apart.
    const auto badged = [&copy](const BilingualText &text) { return PracticeOutcome{false, copy.text(text), true}; };
    switch (status) {
    case 1: // delivered
    case 8: // written, not read back
        return PracticeOutcome{true, copy.text(Texts::practiceCompleted)};
    case 2: return failed(Texts::practiceUnchanged);
    case 3: return failed(Texts::practiceNothingConverted);
    case 14: return badged(Texts::practiceNothingConverted); // the field could not be read
    case 4: return failed(Texts::practiceBusy);
    case 5:
    case 6:
    case 7: return badged(Texts::practiceNotReplaced);
    case 9: return badged(Texts::practiceNetworkUnavailable);
    case 10: return badged(Texts::practiceAIServiceError);
    case 11: return badged(Texts::practiceSetupRequired);
    case 12: return badged(Texts::practiceUpdateRequired);
    case 13: return failed(Texts::practiceConsentDeclined);
    default: return std::nullopt;
    }
}

bool practiceSucceeded(const QString &text)
{
    const QString trimmed = text::trimmingWhitespaceAndNewlines(text);
    // Compared after trimming and without regard to case, so " Ni Hao " still counts as the
    // untouched starting text. That text is plain ASCII and would fail the scan below as well;
    // this test matters on its own once the starting text holds other characters.
    if (trimmed.compare(kInitialPracticeText, Qt::CaseInsensitive) == 0)
        return false;
    return containsNonASCIIScalar(trimmed);
}

} // namespace MacOnboardingChecklist

// Builds the card for whichever alternative the situation holds: a step to take, a fault to mend,
// or neither, which means ready. Step cards have no tint, faults are red and ready is green.
MacOnboardingCard MacOnboardingCard::of(const SetupSituation &situation,
                                        const InputMethodInstallationState &installation, KeyboardSettingsPlace place,
                                        const MacCopy &copy)
{
    namespace Checklist = MacOnboardingChecklist;
    if (const Step *step = std::get_if<Step>(&situation.value)) {
        MacOnboardingCard card{Checklist::stepSystemImage(*step), Checklist::stepTitle(*step, installation, copy),
                               Checklist::stepDetail(*step, installation, place, copy),
                               Checklist::stepAction(*step, installation, place, copy), Tint::none};
        // The step is compared first, so the installation is consulted for the keyboard step alone
        // and other cards never show the command.
        card.showsIbusStartCommand =
            *step == Step::keyboard && InputMethodStep::ofKeyboardStep(installation, place).showsIbusStartCommand;
        if (*step == Step::account)
            card.alternativeTitle = copy.text(Texts::useOwnKeyInstead);
        // Must follow the card's construction, since the description is put together from the
        // title and detail already in it. It is set only when the keyboard step's action is to
        // start IBus.
        if (*step == Step::keyboard && Checklist::keyboardAction(installation) == InputMethodStep::Action::startIbus)
            card.actionDescription = copy.text(Texts::reasonThenDetail).arg(card.title, card.detail);
        return card;
    }
    if (const Fault *fault = std::get_if<Fault>(&situation.value)) {
        return {QStringLiteral("exclamationmark.triangle.fill"), Checklist::faultTitle(*fault, copy),
                Checklist::faultDetail(*fault, copy), Checklist::faultAction(*fault, copy), Tint::red};
    }
    // Nothing is left to do here, so the card carries no action: the fourth value is nullopt where
    // steps and faults have a button title.
    return {QStringLiteral("checkmark.circle.fill"), copy.text(Texts::readyTitle), copy.text(Texts::readyDetail),
            std::nullopt, Tint::green};
}

} // namespace quill
