#pragma once

#include "app/shell/installer/InputMethodInstallationState.h"
#include "app/shell/installer/MacSystemState.h"
#include "app/shell/installer/SetupSituation.h"
#include "app/shell/model/MacCopy.h"
#include "shared/settings/AISettings.h"

#include <QList>
#include <QString>

namespace quill {

// The input-method page's rules, as functions of the installation state, the
// running install and the settings; the widget only draws them.
namespace InputMethodPage {

struct StatusText {
    QString text;
    bool isOK = false;
    // Work runs: the text says which, beside an activity indicator.
    bool busy = false;
    bool operator==(const StatusText &) const = default;
};
// The installation status, or the install or uninstall under way (the
// overview's input-method row shows the same text).
StatusText installationStatusText(const InputMethodInstallationState &installation, InstallerWork work,
                                  const MacCopy &copy);

enum class PrimaryAction { openKeyboardSettings, startIbus, install };
struct PrimaryButton {
    QString title;
    PrimaryAction action = PrimaryAction::install;
    bool enabled = true;
    // Names the work under way, with its activity indicator.
    bool busy = false;
    bool operator==(const PrimaryButton &) const = default;
};
// Installed but not offered: the desktop's keyboard settings, named by the
// place they open; installed while IBus does not run: IBus started.
PrimaryButton primaryButton(const InputMethodInstallationState &installation, InstallerWork work,
                            KeyboardSettingsPlace place, const MacCopy &copy);
// The button that opens the desktop's keyboard settings, by their place.
QString keyboardSettingsTitle(KeyboardSettingsPlace place, const MacCopy &copy);
// Beside the primary button, unless that one opens the same settings.
bool showsKeyboardSettingsButton(const InputMethodInstallationState &installation, KeyboardSettingsPlace place);
// While IBus does not run, the page also names the command that starts it.
bool showsIbusStartCommand(const InputMethodInstallationState &installation);

// "Show Component" and "Uninstall" follow the disk, not the state; Uninstall
// waits while an install or uninstall runs.
struct ComponentButtons {
    bool shown = false;
    bool uninstallEnabled = false;
    bool operator==(const ComponentButtons &) const = default;
};
ComponentButtons componentButtons(bool componentInstalled, bool isInstalling);

// Unfolded on every appearance unless the input method is installed and enabled.
bool stepsExpandedOnAppear(const InputMethodInstallationState &installation);
// What of the setup is left once the input method's own steps are done.
enum class SetupLeft { nothing, keyToStore, other };
SetupLeft setupLeft(const SetupSignals &facts, bool keyNotStored);
// Under the title; it invites to unfold them only while they are folded.
// Done, it claims no more than is true of the whole setup (`left`).
QString stepsSummary(const InputMethodInstallationState &installation, bool expanded, SetupLeft left, const MacCopy &copy);

struct SetupStep {
    int number = 0;
    QString title;
    QString detail;
};
// Where the input method is added is named as the desktop's place shows it.
QList<SetupStep> setupSteps(KeyboardSettingsPlace place, const MacCopy &copy);

enum class Trigger { capsLock, optionReturn, actionMenu };
struct ShortcutRowTexts {
    QString title;
    QString detail;
    QString keycap;
};
// Where the Caps key does not convert (capsKeyConverts), its row says so and
// the action menu's row names Alt+Shift+Return alone.
ShortcutRowTexts shortcutRowTexts(Trigger trigger, bool capsKeyConverts, const MacCopy &copy);
bool AISettings::*triggerField(Trigger trigger);
// One working convert trigger always stays on: the only one on cannot be
// switched off, nor Alt+Return where the Caps key does not convert.
bool isTriggerLocked(Trigger trigger, const AISettings &settings, bool capsKeyConverts);
// Where the Caps key does not convert, its switch shows off and is out of
// use; the stored setting stays for a desktop where the key converts.
bool isTriggerUnavailable(Trigger trigger, bool capsKeyConverts);

struct DataPath {
    QString systemImage;
    QString title;
    QString detail;
};
QList<DataPath> whenShortcutsWork(const MacCopy &copy);

} // namespace InputMethodPage
} // namespace quill
