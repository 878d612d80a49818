#pragma once

// IBus before Qt: GLib's headers use names that Qt defines as macros.
#include "tests/support/ime/ibus/PrivateIbusDaemon.h"

#include "platform/clock/Clock.h"
#include "platform/keychain/SecretKeychainStore.h"
#include "platform/prefs/SqlitePreferenceSuites.h"
#include "shared/settings/SettingsContext.h"

#include <QJsonObject>
#include <QTemporaryDir>

namespace quill::test {

// The input-method program as ibus-daemon runs it, with its preferences and
// keys where it reads them: a private daemon that starts the program (and
// any further engines), the program's SQLite preference folder, the keyring
// of the session bus this process runs on (run it under the test keyring),
// its information file and its log in files of their own.
class InstalledInputMethod {
public:
    static constexpr char kEngineName[] = "quillvane";

    // `program` is the path of the built QuillvaneInputMethod; `componentName`
    // the bus name it claims.
    InstalledInputMethod(const QString &program, const QString &componentName,
                         const QList<PrivateIbusDaemon::Component> &otherEngines = {});
    // Stops the daemon if still running.
    ~InstalledInputMethod();
    InstalledInputMethod(const InstalledInputMethod &) = delete;
    InstalledInputMethod &operator=(const InstalledInputMethod &) = delete;

    // What the program reads and writes, from this process.
    SettingsContext settings();
    // Own-key mode with a service at `baseURL` (its key in the keyring), and
    // the consent to send text given.
    bool useOwnKey(const QString &baseURL, const QString &model, const QString &apiKey);
    // The program's information file (before start).
    bool setInformation(const QJsonObject &information);

    // Starts the daemon and a connection to it; the daemon starts the
    // program once a field selects our engine.
    bool start();
    // Ends the daemon; true when no process of it was left behind.
    bool stop();
    GDBusConnection *connection() const { return m_connection; }
    PrivateIbusDaemon &daemon() { return m_daemon; }
    // What the program logged so far.
    QString log() const;
    // What it logged from byte `offset` on; moves `offset` past it.
    QString logFrom(qint64 &offset) const;

private:
    QTemporaryDir m_files;
    PrivateIbusDaemon m_daemon;
    SqlitePreferenceSuites m_suites;
    SecretKeychainStore m_keychain;
    SystemClock m_clock;
    ConvertConfigCache m_configCache;
    GDBusConnection *m_connection = nullptr;
};

} // namespace quill::test
