/*
 * Derives the input-method page's texts, button states and shortcut rules. Work under way comes
 * before the installation state in both the status and the primary button's title. The primary
 * button, the separate keyboard settings button and the start command all take their answer from
 * InputMethodStep, so a change there reaches all three. The shortcut functions weigh the stored
 * settings against capsKeyConverts, which says whether the Caps key counts as a convert key here.
 */
#include "InputMethodPageModel.h"

#include "app/setup/model/SetupTexts.h"
#include "app/shell/installer/InputMethodStep.h"
#include "app/shell/model/ShortcutKeys.h"

namespace quill::InputMethodPage {

namespace T = SetupTexts;
using State = InputMethodInstallationState;

namespace {

// What the work under way is called, on the button and in the status.
const BilingualText *workTitle(InstallerWork work)
{
    // Null means that no work runs; callers test the pointer for this and then use it as the text.
    switch (work) {
    case InstallerWork::install:
        return &T::installing;
    case InstallerWork::uninstall:
        return &T::uninstalling;
    case InstallerWork::none:
        break;
    }
    return nullptr;
}

} // namespace

StatusText installationStatusText(const InputMethodInstallationState &installation, InstallerWork work,
                                  const MacCopy &copy)
{
    // The files are changing: what the disk shows meanwhile says nothing.
    if (const BilingualText *title = workTitle(work))
        return {copy.text(*title), false, true};
    if (const auto *installed = std::get_if<State::Installed>(&installation.value)) {
        // Of all the states, only this one, installed and enabled, sets isOK.
        if (installed->enabled)
            return {copy.text(T::installedEnabled).arg(installed->version), true};
        return {copy.text(T::installedNotEnabled).arg(installed->version), false};
    }
    // An available update is not reported as OK; the text takes the installed version first, then
    // the bundled one.
    if (const auto *update = std::get_if<State::UpdateAvailable>(&installation.value))
        return {copy.text(T::updateAvailableStatus).arg(update->installed, update->bundled), false};
    if (installation.is<State::IbusNotRunning>())
        return {copy.text(T::ibusNotRunning), false};
    if (installation.is<State::IbusNotAnswering>())
        return {copy.text(T::ibusNotAnswering), false};
    if (installation.is<State::Damaged>())
        return {copy.text(T::repairRequired), false};
    if (installation.is<State::SourceUnavailable>())
        return {copy.text(T::sourceMissing), false};
    // A state that matched none of the tests above reads as not installed.
    return {copy.text(T::notInstalled), false};
}

PrimaryButton primaryButton(const InputMethodInstallationState &installation, InstallerWork work,
                            KeyboardSettingsPlace place, const MacCopy &copy)
{
    const bool sourceUnavailable = installation.is<State::SourceUnavailable>();
    const BilingualText *working = workTitle(work);
    PrimaryButton button;
    // Work under way puts the button out of use, so a second action cannot be started from it; so
    // does an unavailable source, whichever step is next.
    button.enabled = !working && !sourceUnavailable;
    button.busy = working != nullptr;
    // The step the overview and the guide offer too, by the same title.
    const std::optional<InputMethodStep> next = InputMethodStep::of(installation, place);
    // Where there is no next step, or the step has another action, PrimaryButton's default of
    // install stays. That is why the reinstall title below needs no action of its own.
    if (next && next->action == InputMethodStep::Action::openKeyboardSettings)
        button.action = PrimaryAction::openKeyboardSettings;
    else if (next && next->action == InputMethodStep::Action::startIbus)
        button.action = PrimaryAction::startIbus;

    // The order decides the title: running work hides the next step's title, and the !next test
    // has to precede the last branch, which dereferences next.
    if (working)
        button.title = copy.text(*working);
    else if (!next)
        button.title = copy.text(T::reinstall);
    else if (sourceUnavailable) // this page is where the others send the user
        button.title = copy.text(T::sourceMissingButton);
    else
        button.title = copy.text(next->actionTitle);
    return button;
}

QString keyboardSettingsTitle(KeyboardSettingsPlace place, const MacCopy &copy)
{
    return copy.text(place == KeyboardSettingsPlace::gnomeSettings ? T::openKeyboardSettings : T::openIbusPreferences);
}

bool showsIbusStartCommand(const InputMethodInstallationState &installation)
{
    // Only the command flag of the step is read here, and the place, which the caller does not
    // give, is fixed.
    const std::optional<InputMethodStep> next = InputMethodStep::of(installation, KeyboardSettingsPlace::gnomeSettings);
    return next && next->showsIbusStartCommand;
}

bool showsKeyboardSettingsButton(const InputMethodInstallationState &installation, KeyboardSettingsPlace place)
{
    const std::optional<InputMethodStep> next = InputMethodStep::of(installation, place);
    // With no next step the primary button reinstalls, so the settings still need this button of
    // their own.
    return !next || next->action != InputMethodStep::Action::openKeyboardSettings;
}

ComponentButtons componentButtons(bool componentInstalled, bool isInstalling)
{
    // During an install with the component present this gives {true, false}: the buttons stay
    // visible, but Uninstall waits.
    return {componentInstalled, componentInstalled && !isInstalling};
}

bool stepsExpandedOnAppear(const InputMethodInstallationState &installation)
{
    return !installation.isEnabled();
}

SetupLeft setupLeft(const SetupSignals &facts, bool keyNotStored)
{
    // Readiness is tested first, so keyNotStored matters only while something is still left to do.
    if (SetupSituation::evaluate(facts).isReady())
        return SetupLeft::nothing;
    return keyNotStored ? SetupLeft::keyToStore : SetupLeft::other;
}

QString stepsSummary(const InputMethodInstallationState &installation, bool expanded, SetupLeft left, const MacCopy &copy)
{
    // Until the input method is enabled, only the folding decides the text and `left` is not
    // looked at; afterwards it is the other way round.
    if (!installation.isEnabled())
        return copy.text(expanded ? T::stepsExpanded : T::stepsFolded);
    switch (left) {
    case SetupLeft::nothing:
        break;
    case SetupLeft::keyToStore:
        return copy.text(T::stepsDoneKeyNotStored);
    case SetupLeft::other:
        return copy.text(T::stepsDoneSetupNot);
    }
    return copy.text(T::stepsDone);
}

QList<SetupStep> setupSteps(KeyboardSettingsPlace place, const MacCopy &copy)
{
    // The place changes only the details of the first two steps; titles and the third step are the
    // same for both.
    const bool gnome = place == KeyboardSettingsPlace::gnomeSettings;
    return {
        {1, copy.text(T::step1Title), copy.text(gnome ? T::step1Detail : T::step1DetailIbus)},
        {2, copy.text(T::step2Title), copy.text(gnome ? T::step2Detail : T::step2DetailIbus)},
        {3, copy.text(T::step3Title), copy.text(T::step3Detail)},
    };
}

ShortcutRowTexts shortcutRowTexts(Trigger trigger, bool capsKeyConverts, const MacCopy &copy)
{
    switch (trigger) {
    case Trigger::capsLock:
        return {copy.text(T::capsLockTitle), copy.text(capsKeyConverts ? T::capsLockDetail : T::capsLockDetailHere),
                ShortcutKeys::capsLock};
    case Trigger::optionReturn:
        return {copy.text(T::optionReturnTitle), copy.text(T::optionReturnDetail), ShortcutKeys::altReturn};
    case Trigger::actionMenu:
        return {copy.text(T::actionMenuTitle), copy.text(capsKeyConverts ? T::actionMenuDetail : T::actionMenuDetailHere),
                ShortcutKeys::actionMenuKeys(capsKeyConverts)};
    }
    return {};
}

// Returns a pointer to member, so that a caller can read or write the switch behind a trigger as
// settings.*triggerField(trigger).
bool AISettings::*triggerField(Trigger trigger)
{
    switch (trigger) {
    case Trigger::capsLock:
        return &AISettings::capsLockConversionEnabled;
    case Trigger::optionReturn:
        return &AISettings::optionReturnConversionEnabled;
    case Trigger::actionMenu:
        return &AISettings::capsLockActionMenuEnabled;
    }
    return &AISettings::capsLockActionMenuEnabled;
}

bool isTriggerLocked(Trigger trigger, const AISettings &settings, bool capsKeyConverts)
{
    switch (trigger) {
    case Trigger::capsLock:
        // Caps Lock is held on only while Alt+Return is off, since switching it off would then
        // leave no convert trigger on.
        return settings.capsLockConversionEnabled && !settings.optionReturnConversionEnabled;
    case Trigger::optionReturn:
        // With both triggers on, Alt+Return is free where the Caps key converts and locked where
        // it does not, because the Caps setting then cannot take its place.
        return settings.optionReturnConversionEnabled && (!settings.capsLockConversionEnabled || !capsKeyConverts);
    case Trigger::actionMenu:
        // The action menu does not count as a convert trigger, so it can be switched off at any
        // time.
        return false;
    }
    return false;
}

bool isTriggerUnavailable(Trigger trigger, bool capsKeyConverts)
{
    return trigger == Trigger::capsLock && !capsKeyConverts;
}

QList<DataPath> whenShortcutsWork(const MacCopy &copy)
{
    return {
        {QStringLiteral("arrow.left.arrow.right"), copy.text(T::capsSwitchTitle), copy.text(T::capsSwitchDetail)},
        {QStringLiteral("character.cursor.ibeam"), copy.text(T::switchFirstTitle), copy.text(T::switchFirstDetail)},
        {QStringLiteral("text.cursor"), copy.text(T::terminalTitle), copy.text(T::terminalDetail)},
    };
}

} // namespace quill::InputMethodPage
