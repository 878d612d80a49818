#pragma once

#include "app/shell/installer/InputMethodInstallationState.h"
#include "app/shell/installer/InputMethodInstallerError.h"
#include "app/shell/installer/InstallerLocations.h"
#include "platform/clock/Scheduler.h"
#include "platform/files/FileOperations.h"
#include "platform/inputsources/IbusDaemonControl.h"
#include "platform/inputsources/InputSourceSettings.h"
#include "platform/keyboard/KeyboardOptionStore.h"
#include "platform/prefs/PreferenceSuite.h"
#include "platform/session/SessionEnvironment.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QMap>
#include <QSet>
#include <QStringList>

#include <chrono>
#include <expected>
#include <optional>

namespace quill {

// What the installer works with: its locations and the platform services of
// the user's session. Holds references only; whoever builds it keeps the
// services alive for as long as an install or uninstall runs.
class InstallationStateReadAhead;
class IbusDaemonWatch;
class ActiveEngineWatch;

struct InputMethodInstallerServices {
    InstallerLocations locations;
    FileOperations &files;
    IbusDaemonControl &daemon;
    InputSourceSettings &inputSources;
    SessionEnvironment &session;
    // The desktop's keyboard options and the suites that hold the input
    // method's record of the options it displaced (the uninstall gives them back).
    KeyboardOptionStore &keyboardOptions;
    PreferenceSuites &suites;
    Scheduler &scheduler;
    // This program's environment: where the user's component path is read
    // when no session manager answers.
    QMap<QString, QString> processEnvironment;
    // The state read at the program's start, which the first system state
    // takes instead of reading it again; none: it reads.
    InstallationStateReadAhead *readAhead = nullptr;
    // Tells when the session's IBus daemon starts or ends, which the system
    // state follows; none: only its refreshes read the daemon.
    IbusDaemonWatch *daemonWatch = nullptr;
    // Tells when the desktop's input sources change, which the system state
    // follows too; none: only its refreshes read them.
    InputSourceWatch *inputSourceWatch = nullptr;
    // Tells which engine the daemon runs, which the system state keeps so
    // that a daemon started again runs the input method again where it ran
    // it before; none: a started daemon keeps the engine it starts with.
    ActiveEngineWatch *activeEngine = nullptr;
};

using InstallerResult = std::expected<InputMethodInstallationState, InputMethodInstallerError>;

// Installs, updates and removes the input method for the current user, and
// tells where it stands. Every call reads the disk, the daemon and the
// desktop's setting afresh; nothing is kept between calls.
namespace InputMethodInstaller {

// A wait checks at most this often, sleeping this long after each failed check.
inline constexpr int kMaxChecks = 40;
inline constexpr std::chrono::milliseconds kCheckInterval{250};

// "<short version> (<build>)" from a copy's information file, "—" for what it
// lacks; only "—" for a copy whose information file cannot be read.
QString bundleVersion(FileOperations &files, const QString &folder);
// Our engines among those the daemon lists (empty when it answers nothing).
QCoro::Task<QStringList> inputSources(InputMethodInstallerServices services);
// The engine the daemon runs now.
QCoro::Task<std::optional<QString>> currentKeyboardInputSourceID(InputMethodInstallerServices services);
// Read from the disk and the desktop's setting at once, and from the daemon
// within its bound.
QCoro::Task<InputMethodInstallationState> installationState(InputMethodInstallerServices services);

// Copies the carried input method into place, registers it and, on an
// update, enables and selects again what was enabled and selected before.
// Returns the state read afterwards.
QCoro::Task<InstallerResult> install(InputMethodInstallerServices services);
// Takes the input method out of the desktop's sources, gives the keyboard
// its Caps options back, removes its files and registration, restarts the
// daemon. Returns `notInstalled`.
QCoro::Task<InstallerResult> uninstall(InputMethodInstallerServices services);

// Takes the input method's Caps Lock trigger ("caps:none") out of the
// desktop's keyboard options and puts back the options it displaced, as its
// record says; then forgets the record. Writes nothing when nothing changes
// and never when the options cannot be read. A desktop whose options we do
// not know has nothing of ours to take out.
std::expected<void, InputMethodInstallerError> removeCapsLockMapping(const InputMethodInstallerServices &services);

// The waits of an install: at most kMaxChecks checks, kCheckInterval apart.
QCoro::Task<QStringList> waitForRegistration(InputMethodInstallerServices services);
QCoro::Task<bool> waitUntilEnabled(InputMethodInstallerServices services, QString engine);
QCoro::Task<bool> waitUntilSelected(InputMethodInstallerServices services, QString engine);
// Enables the engines of `previouslyEnabled` that are registered, confirms
// each, then selects `previousCurrent` again when it was one of them.
QCoro::Task<std::expected<void, InputMethodInstallerError>> restoreInputSources(InputMethodInstallerServices services,
                                                                                QStringList registered,
                                                                                QSet<QString> previouslyEnabled,
                                                                                std::optional<QString> previousCurrent);

} // namespace InputMethodInstaller

} // namespace quill
