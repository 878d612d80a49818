/*
 * Maps the installation state and the desktop's settings place to the one step the user is asked
 * to take next, with its texts and action. The state picks the step; the place changes only the
 * wording, for enabling and for installing. Nothing is kept or started here: the caller gets a
 * value and carries out its action.
 */
#include "app/shell/installer/InputMethodStep.h"

#include "app/shell/installer/InstallerTexts.h"

namespace quill {

namespace T = InstallerTexts;
using State = InputMethodInstallationState;
using Action = InputMethodStep::Action;

std::optional<InputMethodStep> InputMethodStep::of(const InputMethodInstallationState &installation,
                                                   KeyboardSettingsPlace place)
{
    const bool gnome = place == KeyboardSettingsPlace::gnomeSettings;
    if (const auto *installed = std::get_if<State::Installed>(&installation.value)) {
        if (installed->enabled)
            return std::nullopt;
        return InputMethodStep{T::enableTitle, gnome ? T::enableDetail : T::enableDetailIbus,
                               gnome ? T::enableInSettings : T::enableInIbusPreferences, Action::openKeyboardSettings};
    }
    // The closing true sets showsIbusStartCommand, here and in the next case; the other steps
    // leave it false.
    if (installation.is<State::IbusNotRunning>())
        return InputMethodStep{T::ibusNotRunningTitle, T::ibusNotRunningDetail, T::startIbus, Action::startIbus, true};
    if (installation.is<State::IbusNotAnswering>())
        return InputMethodStep{T::ibusNotAnsweringTitle, T::ibusNotAnsweringDetail, T::restartIbus, Action::startIbus, true};
    if (installation.is<State::Damaged>())
        return InputMethodStep{T::repairTitle, T::repairDetail, T::repairInstallation, Action::install};
    if (installation.is<State::UpdateAvailable>())
        return InputMethodStep{T::updateTitle, T::updateDetail, T::updateInputMethod, Action::install};
    if (installation.is<State::SourceUnavailable>())
        return InputMethodStep{T::sourceMissingTitle, T::sourceMissingDetail, T::openInputMethodSettings,
                               Action::openInputMethodSection};
    // Any state not matched above ends here, so a new state without its own branch is offered as
    // an install.
    return InputMethodStep{T::installTitle, gnome ? T::installDetail : T::addInIbusPreferencesDetail,
                           T::installInputMethod, Action::install};
}

InputMethodStep InputMethodStep::ofKeyboardStep(const InputMethodInstallationState &installation,
                                                KeyboardSettingsPlace place)
{
    // value_or evaluates its argument even when the first call gives a step. Dereferencing is
    // sound because of() returns nothing only for an installed and enabled state, which not
    // installed is not.
    return of(installation, place).value_or(*of(InputMethodInstallationState::notInstalled(), place));
}

} // namespace quill
