#pragma once

#include "app/shell/installer/EngineAfterStart.h"
#include "app/shell/installer/InputMethodInstallationState.h"
#include "app/shell/installer/InputMethodInstaller.h"
#include "app/shell/installer/SetupSituation.h"
#include "app/shell/model/MacCopy.h"
#include "platform/bundle/BundleInfo.h"
#include "platform/workspace/DesktopLauncher.h"
#include "shared/settings/SettingsContext.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace quill {

struct AISettings;
class QuillvaneAccountStore;

// The install or uninstall that runs, if any.
enum class InstallerWork { none, install, uninstall };

// Where the desktop offers the input method among its input sources: GNOME's
// keyboard settings, else IBus Preferences (ibus-setup), which IBus brings
// to every desktop. The pages name the place their keyboard button opens.
enum class KeyboardSettingsPlace { gnomeSettings, ibusPreferences };

// The settings application's view of the machine: how the input method is
// installed, whether the AI-processing consent is stored, how the last
// own-key connection check ended (and which key the keyring would not
// store), and the install or uninstall that runs or
// last failed. One per settings window; the pages read it and start installs
// through it.
//
// A main-thread object. Every assignment of a field emits `fieldAssigned`
// naming it, also when the value does not change. The fields change at
// creation, on `refresh` (the installation once its reading is in: the
// daemon is never waited for), at the end of an install or uninstall, when a
// button's program does not start, and when the session's IBus daemon
// starts or ends or the desktop's input sources change (a refresh); nothing
// else watches the disk or the settings in between.
class MacSystemState final : public QObject {
    Q_OBJECT

public:
    enum class Field {
        installation,
        consentGranted,
        lastConnectionOK,
        keyNotStored,
        isInstalling,
        installationError,
        launchFailure,
    };
    Q_ENUM(Field)

    // Reads the consent and the last connection result, and takes the
    // installation state the installer read ahead, else reads it (until that
    // reading is in, the installation reads as not installed; the program's
    // window is made only once the state read ahead is in).
    MacSystemState(InputMethodInstallerServices installer, SettingsContext settings, QObject *parent = nullptr);

    const InputMethodInstallationState &installation() const { return m_installation; }
    bool consentGranted() const { return m_consentGranted; }
    // The consent page sets it once the consent is stored.
    void setConsentGranted(bool granted) { assign(m_consentGranted, granted, Field::consentGranted); }
    std::optional<bool> lastConnectionOK() const { return m_lastConnectionOK; }
    // The account page sets it after a passed check and clears it when the
    // connection changes (it stores the result itself).
    void setLastConnectionOK(std::optional<bool> ok) { assign(m_lastConnectionOK, ok, Field::lastConnectionOK); }
    // The account page: a check of `checked` passed, but the keyring would
    // not store its key; none once a check stored a key. Kept for this
    // window alone, as a digest of the provider and the key.
    void setKeyNotStored(const std::optional<AISettings> &checked);
    // Whether the own key of `settings` (its provider and key) is the one the
    // keyring would not store.
    bool isKeyNotStored(const AISettings &settings) const;
    // An install or an uninstall runs (the field isInstalling tells of both).
    bool isInstalling() const { return m_work != InstallerWork::none; }
    InstallerWork work() const { return m_work; }
    const std::optional<QString> &installationError() const { return m_installationError; }
    // What a button could not start (the desktop's keyboard settings, IBus),
    // in the language of the press, until the next such press or a later
    // installation state.
    const std::optional<QString> &launchFailure() const { return m_launchFailure; }

    // Reads consent and last connection result again, and the installation
    // (its field is assigned once the daemon answered, or its bound passed;
    // a reading overtaken by a later one or by an install is dropped); leaves
    // the install's flag alone, and its error while the installation reads
    // as the failure left it.
    void refresh();
    // Installs, updates or repairs the input method, or removes it. Never
    // fails towards the caller: the outcome is in the fields, and a failure
    // leaves the state read afresh and a text saying what failed, in the
    // language `copy` picks when it fails, until the installation changes.
    // While one runs, both return at once, unchanged.
    QCoro::Task<void> install(MacCopy copy);
    QCoro::Task<void> uninstall(MacCopy copy);

    // What the setup evaluation needs, from the settings, the account store
    // and these fields.
    SetupSignals setupSignals(const AISettings &settings, const QuillvaneAccountStore &accountStore) const;

    // The desktop's keyboard settings (GNOME's panel, else IBus's own), or
    // the settings application when that panel does not open; where nothing
    // starts, `launchFailure` says so.
    void openKeyboardSettings(DesktopLauncher &launcher, const QString &currentDesktop, const MacCopy &copy);
    // Starts the session's IBus daemon as a user starts it from a terminal
    // (`ibus-daemon -drx`, ibusStartCommand), and `launchFailure` says so when
    // it cannot start. Until the new daemon lists the input method (or its
    // bound passed) the installation keeps its reading, so the pages change
    // once; then `ibusStarted` tells that it runs, or `launchFailure` that it
    // did not come up. Where the input method was the daemon's engine when it
    // was last told (ActiveEngineWatch), the started daemon runs it again: on
    // GNOME the shell selects the first of its recent sources, elsewhere it is
    // selected once the daemon lists it, and again after the panel's own
    // switch (EngineAfterStart). A press while a start runs does nothing.
    // Nobody needs to await the task.
    QCoro::Task<void> startIbus(DesktopLauncher &launcher, const MacCopy &copy);

    // ---- without an instance ----

    // The same, telling only whether anything started.
    static bool openKeyboardSettings(DesktopLauncher &launcher, const QString &currentDesktop);
    static bool startIbus(DesktopLauncher &launcher);
    static KeyboardSettingsPlace keyboardSettingsPlace(const QString &currentDesktop);
    static inline const QString ibusStartCommand = QStringLiteral("ibus-daemon -drx");
    static void revealInstalledComponent(DesktopLauncher &launcher, const InstallerLocations &locations);
    // Whether anything stands at the installed place (the registration is not looked at).
    static bool isComponentInstalled(FileOperations &files, const InstallerLocations &locations);
    // The program's "CFBundleShortVersionString" and "CFBundleVersion", "—" when missing.
    static QString appVersion(const BundleInfo &info);
    static QString appBuild(const BundleInfo &info);

    // A start that `startIbus` began is under way.
    bool isStartingIbus() const { return m_startingIbus; }

signals:
    void fieldAssigned(MacSystemState::Field field);
    // The daemon a press started runs, as the installation now reads.
    void ibusStarted();

private:
    static QCoro::Task<void> run(QPointer<MacSystemState> self, InstallerWork work, MacCopy copy);
    void readInstallation();
    static QCoro::Task<void> read(QPointer<MacSystemState> self, quint64 reading);
    void setInstallation(InputMethodInstallationState installation);
    void launched(bool started, const BilingualText &failure, const MacCopy &copy);
    void engineTold();
    static QCoro::Task<void> followStart(QPointer<MacSystemState> self, bool selects, MacCopy copy);
    // Feeds the daemon's engine to the watch after a start (`listed`: the
    // first time, once the daemon lists ours).
    void followEngine(bool listed);
    static QCoro::Task<void> select(InputMethodInstallerServices installer);

    template<class T>
    void assign(T &member, T value, Field field)
    {
        member = std::move(value);
        emit fieldAssigned(field);
    }
    // Resets in place: g++ 12 takes a moved disengaged optional for an
    // uninitialised one inside the coroutine.
    void clearInstallationError()
    {
        m_installationError.reset();
        emit fieldAssigned(Field::installationError);
    }

    InputMethodInstallerServices m_installer;
    SettingsContext m_settings;
    InputMethodInstallationState m_installation;
    bool m_consentGranted = false;
    std::optional<bool> m_lastConnectionOK;
    std::optional<QByteArray> m_keyNotStored;
    InstallerWork m_work = InstallerWork::none;
    std::optional<QString> m_installationError;
    std::optional<QString> m_launchFailure;
    // The latest reading of the installation, whose answer alone counts.
    quint64 m_readings = 0;
    // The engine the daemon ran as last told, kept while no daemon runs.
    std::optional<QString> m_lastEngine;
    bool m_startingIbus = false;
    // Keeps the input method selected after a start, while the user has not chosen another.
    std::optional<EngineAfterStart> m_afterStart;
};

} // namespace quill
