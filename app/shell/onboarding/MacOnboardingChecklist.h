#pragma once

#include "app/shell/installer/InputMethodInstallationState.h"
#include "app/shell/installer/InputMethodStep.h"
#include "app/shell/installer/MacSystemState.h"
#include "app/shell/installer/SetupSituation.h"
#include "app/shell/model/MacCopy.h"
#include "app/shell/model/WindowInputMethod.h"
#include "platform/enums/EnumTable.h"
#include "shared/settings/AISettings.h"

#include <QString>

#include <optional>

namespace quill {

// The four steps of the first-run flow by their stored value. Any other
// stored value reads as `welcome` (and stays stored until an action writes).
enum class MacOnboardingStep { welcome = 0, setup = 1, shortcut = 2, practice = 3 };
inline constexpr EnumTable<MacOnboardingStep, 4> kMacOnboardingStepCases{{
    {MacOnboardingStep::welcome, u"welcome"},
    {MacOnboardingStep::setup, u"setup"},
    {MacOnboardingStep::shortcut, u"shortcut"},
    {MacOnboardingStep::practice, u"practice"},
}};
constexpr const auto &enumCases(MacOnboardingStep) { return kMacOnboardingStepCases; }

namespace MacOnboardingChecklist {

inline constexpr int kStepCount = 4;

MacOnboardingStep stepOf(qint64 stepRaw);
// "Step 3 of 4" / "第 3 步，共 4 步".
QString stepCounter(qint64 stepRaw, const MacCopy &copy);
// "Start Setup" on welcome (and any unknown value), "Continue", "Finish Setup".
QString primaryButtonTitle(qint64 stepRaw, const MacCopy &copy);

// What the keyboard step's button does, by where the input method stands
// (InputMethodStep): as on the input-method page and the overview.
InputMethodStep::Action keyboardAction(const InputMethodInstallationState &installation);

// The card of a step. The keyboard step's texts follow where the input
// method stands and the place where the desktop adds it (InputMethodStep).
QString stepTitle(SetupSituation::Step step, const InputMethodInstallationState &installation, const MacCopy &copy);
QString stepDetail(SetupSituation::Step step, const InputMethodInstallationState &installation,
                   KeyboardSettingsPlace place, const MacCopy &copy);
QString stepAction(SetupSituation::Step step, const InputMethodInstallationState &installation,
                   KeyboardSettingsPlace place, const MacCopy &copy);
QString stepSystemImage(SetupSituation::Step step);
QString faultTitle(SetupSituation::Fault fault, const MacCopy &copy);
QString faultDetail(SetupSituation::Fault fault, const MacCopy &copy);
QString faultAction(SetupSituation::Fault fault, const MacCopy &copy);

// The practice page's subtitle, naming the Convert keys that are switched on
// and work on this desktop (`capsKeyConverts`, ShortcutKeys::convertKeys).
QString practiceSubtitle(const AISettings &settings, bool capsKeyConverts, const MacCopy &copy);
// Its hint, naming the action menu's keys on this desktop.
QString practiceHint(bool capsKeyConverts, const MacCopy &copy);

// Why nothing typed in the practice field can convert, in place of waiting
// for a result: none while the window's field reaches IBus.
std::optional<QString> practiceUnreachable(const WindowInputMethod &input, const MacCopy &copy);

// Why a key typed in the practice field now would not reach Quillvane,
// although the field reaches IBus: the daemon runs another engine
// (`activeEngine`, as it told; none: not known, no reason), with how to
// switch on this desktop.
std::optional<QString> practiceOtherSource(const std::optional<QString> &activeEngine, KeyboardSettingsPlace place,
                                           const MacCopy &copy);

// What the practice step says of an action status the input method told
// (LastActionStatus): whether the field's text converted, and the line.
struct PracticeOutcome {
    bool converted = false;
    QString text;
    // The input method's badge says it at the caret, in the practice field
    // too: the page shows it without saying it again.
    bool toldAtCaret = false;
    bool operator==(const PracticeOutcome &) const = default;
};
// None for the start of an action and any code the input method does not
// raise.
std::optional<PracticeOutcome> practiceOutcome(quint8 status, const MacCopy &copy);

// Whether any Unicode scalar of `text` lies above U+007F: the practice's
// sign that something converted the romanised text.
bool containsNonASCIIScalar(const QString &text);
// The practice succeeded: the field, trimmed, is not the initial text (in any
// case) and holds a character beyond ASCII.
bool practiceSucceeded(const QString &text);

} // namespace MacOnboardingChecklist

// The one card of the setup page: the next step, a fault, or ready.
struct MacOnboardingCard {
    enum class Tint { none, green, red };

    QString systemImage;
    QString title;
    QString detail;
    std::optional<QString> actionTitle; // none on the ready card
    Tint tint = Tint::none;
    // Work the button started is under way: its title says what it waits for.
    bool busy = false;
    // A line under the button: the sign-in's code, or how it ended.
    std::optional<QString> note = std::nullopt;
    bool noteIsError = false;
    // What a press of the busy button tells: what it waits for, how to go on.
    std::optional<QString> busyHelp = std::nullopt;
    // IBus does not run: the command that starts it, under the button.
    bool showsIbusStartCommand = false;
    // The other way the step offers: the own key beside the sign-in.
    std::optional<QString> alternativeTitle = std::nullopt;
    // Read with the button, where the keyboard lands on it as the card
    // changes under the user (IBus ended): why it is there.
    std::optional<QString> actionDescription = std::nullopt;

    bool operator==(const MacOnboardingCard &) const = default;

    static MacOnboardingCard of(const SetupSituation &situation, const InputMethodInstallationState &installation,
                                KeyboardSettingsPlace place, const MacCopy &copy);
};

} // namespace quill
