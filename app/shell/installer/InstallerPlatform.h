#pragma once

#include "app/shell/installer/InputMethodInstaller.h"
#include "app/shell/installer/InstallationStateReadAhead.h"
#include "platform/clock/Scheduler.h"
#include "platform/files/FileOperations.h"
#include "platform/inputsources/IbusDaemonWatch.h"
#include "platform/inputsources/ibus/GSettingsInputSourceSettings.h"
#include "platform/inputsources/ibus/IbusActiveEngineWatch.h"
#include "platform/inputsources/ibus/LibIbusDaemonControl.h"
#include "platform/keyboard/CapsOptionRecord.h"
#include "platform/keyboard/GnomeKeyboardOptionStore.h"
#include "platform/prefs/SqlitePreferenceSuites.h"
#include "platform/process/ProcessRunner.h"
#include "platform/session/SessionEnvironment.h"
#include "platform/workspace/DesktopLauncher.h"

#include <QMap>
#include <QString>

#include <memory>

namespace quill {

// The suites a program has written already: opening one that does not exist
// yet gives null, so that reading the input method's record creates no
// settings file for a user who never ran it.
class ExistingPreferenceSuites final : public PreferenceSuites {
public:
    explicit ExistingPreferenceSuites(QString folder) : m_suites(std::move(folder), kInputMethodSuiteName) {}

    std::shared_ptr<PreferenceSuite> open(const QString &name) override;
    QString standardSuiteName() const override { return kInputMethodSuiteName; }

private:
    SqlitePreferenceSuites m_suites;
};

// The installer's services on a Linux desktop, built once in a program's
// main: the ibus tool and daemon, GSettings, the systemd user manager, the
// local files, the input method's own preference suite (in the folder it
// uses itself). It must outlive every install it serves.
class InstallerPlatform {
public:
    // The input method the program carries is found beside `programDirectory`;
    // the user's folders come from `environment` (this process's).
    InstallerPlatform(Scheduler &scheduler, const QString &programDirectory, QMap<QString, QString> environment);
    InstallerPlatform(const InstallerPlatform &) = delete;
    InstallerPlatform &operator=(const InstallerPlatform &) = delete;

    InputMethodInstallerServices services();
    // Starts reading the installation state, for the system state the window
    // makes first (InstallationStateReadAhead); the window waits for it. Main thread.
    InstallationStateReadAhead &readStateAhead();
    // Watches for the session's IBus daemon to start or end and for the
    // desktop's input sources to change, for the system states of the
    // services handed out after (IbusDaemonWatch, InputSourceWatch). Main thread.
    void followDaemon();
    DesktopLauncher &launcher() { return m_launcher; }
    // The daemon's active engine, followed from the first use (made by
    // `followDaemon`; none before).
    ActiveEngineWatch *activeEngine() { return m_activeEngine.get(); }
    const QString &currentDesktop() const { return m_currentDesktop; }

private:
    Scheduler &m_scheduler;
    QMap<QString, QString> m_environment;
    QString m_currentDesktop;
    InstallerLocations m_locations;
    QtProcessRunner m_processes;
    LinuxFileOperations m_files;
    LibIbusDaemonControl m_daemon;
    GSettingsInputSourceSettings m_inputSources;
    SystemdSessionEnvironment m_session;
    GnomeKeyboardOptionStore m_keyboardOptions;
    ExistingPreferenceSuites m_suites;
    XdgDesktopLauncher m_launcher;
    std::unique_ptr<IbusDaemonWatch> m_daemonWatch;
    std::unique_ptr<GSettingsInputSourceWatch> m_inputSourceWatch;
    std::unique_ptr<IbusActiveEngineWatch> m_activeEngine;
    std::unique_ptr<InstallationStateReadAhead> m_readAhead;
};

// This process's environment as a map.
QMap<QString, QString> processEnvironment();

} // namespace quill
