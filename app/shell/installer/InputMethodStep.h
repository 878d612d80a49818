#pragma once

#include "app/shell/installer/InputMethodInstallationState.h"
#include "app/shell/installer/MacSystemState.h"
#include "platform/locale/TextPicker.h"

#include <optional>

namespace quill {

// What the input method still needs before it converts, said once for every
// place that asks for it: the guide's card (title, detail, button), the
// overview's card (detail, button) and the input-method page's button, so
// that one state shows one message and one action everywhere.
struct InputMethodStep {
    enum class Action { install, openKeyboardSettings, startIbus, openInputMethodSection };

    BilingualText title;
    BilingualText detail;
    BilingualText actionTitle;
    Action action = Action::install;
    // IBus does not run: the command that starts it stands beside the button.
    bool showsIbusStartCommand = false;

    // None once the input method is installed and the desktop offers it.
    static std::optional<InputMethodStep> of(const InputMethodInstallationState &installation,
                                             KeyboardSettingsPlace place);
    // The setup's keyboard step, up while the input method is not enabled: a
    // state read as enabled in between counts as not installed.
    static InputMethodStep ofKeyboardStep(const InputMethodInstallationState &installation, KeyboardSettingsPlace place);
};

} // namespace quill
