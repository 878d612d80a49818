/*
 * Runs the input-method program under a private daemon and gives the test the same preferences,
 * keyring and log the program uses. Environment entries are collected first and take effect in
 * start(), which also opens the test's own connection; stop() undoes both. Settings can be written
 * through settings() from this process, and the log is read back from a file in a temporary
 * folder.
 */
#include "InstalledInputMethod.h"

#include "shared/settings/AISettings.h"

#include <QFile>
#include <QJsonDocument>

namespace quill::test {

namespace {

QList<PrivateIbusDaemon::Component> componentsOf(const QString &program, const QString &componentName,
                                                 QList<PrivateIbusDaemon::Component> others)
{
    // The program's own component goes first; a program at /opt/p gets the command line "/opt/p
    // --ibus".
    others.prepend(
        {componentName, QString::fromLatin1(InstalledInputMethod::kEngineName), program + QStringLiteral(" --ibus")});
    return others;
}

} // namespace

// The preference suites are built from the daemon's configuration folder, so m_daemon must stay
// declared before m_suites.
InstalledInputMethod::InstalledInputMethod(const QString &program, const QString &componentName,
                                           const QList<PrivateIbusDaemon::Component> &otherEngines)
    : m_daemon(componentsOf(program, componentName, otherEngines)),
      m_suites(m_daemon.configFolder() + QStringLiteral("/quillvane"),
               QStringLiteral("com.halvoric.inputmethod.Quillvane")),
      m_configCache(ConvertConfigStore::defaultCopyText())
{
    // The keyring is the one of this process's session bus; the log goes to
    // a file the test reads.
    m_daemon.setEnvironment("DBUS_SESSION_BUS_ADDRESS", qgetenv("DBUS_SESSION_BUS_ADDRESS"));
    m_daemon.setEnvironment("QUILL_LOG_FILE", m_files.filePath(QStringLiteral("engine.log")).toUtf8());
}

InstalledInputMethod::~InstalledInputMethod()
{
    // Does nothing more after an explicit stop(): the connection is already null and the daemon
    // has no process.
    stop();
}

SettingsContext InstalledInputMethod::settings()
{
    return SettingsContext(m_suites, m_keychain, m_clock, m_configCache, ServiceOrigins{},
                           [] { return QStringList{QStringLiteral("en-US")}; });
}

bool InstalledInputMethod::useOwnKey(const QString &baseURL, const QString &model, const QString &apiKey)
{
    AISettings own;
    own.serviceMode = ServiceMode::customKey;
    own.byokProviderID = rawValue(BYOKProvider::openAICompatible);
    own.baseURL = baseURL;
    own.model = model;
    own.apiKey = apiKey;
    // Consent is granted whatever the save then returns; the result reports the save alone.
    AIDataConsent::grant(settings());
    return own.save({}, settings());
}

bool InstalledInputMethod::setInformation(const QJsonObject &information)
{
    const QString path = m_files.filePath(QStringLiteral("QuillvaneInputMethod.info.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(information).toJson()) < 0)
        return false;
    // Set only once the file is written; a repeated call replaces the file, and the later entry
    // wins in start().
    m_daemon.setEnvironment("QUILL_BUNDLE_INFO", path.toUtf8());
    return true;
}

bool InstalledInputMethod::start()
{
    if (!m_daemon.start())
        return false;
    // When this fails the daemon keeps running until stop().
    m_connection = m_daemon.connect();
    return m_connection != nullptr;
}

bool InstalledInputMethod::stop()
{
    // Exchanging with null keeps a second stop() from dropping the reference twice.
    if (m_connection)
        g_object_unref(std::exchange(m_connection, nullptr));
    return m_daemon.stop();
}

QString InstalledInputMethod::log() const
{
    QFile file(m_files.filePath(QStringLiteral("engine.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Example: offset is 100, the old file ended at 140 and the new one holds 30 bytes with its last
// newline at byte 24. The result is 40 bytes of the old file plus 25 of the new, and offset
// becomes 25.
QString InstalledInputMethod::logFrom(qint64 &offset) const
{
    const QString path = m_files.filePath(QStringLiteral("engine.log"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QByteArray read;
    // A shorter file is a new one: the sink moved the full one aside, and
    // its rest comes first.
    if (file.size() < offset) {
        QFile previous(path + QStringLiteral(".1"));
        if (previous.open(QIODevice::ReadOnly) && previous.seek(offset))
            read = previous.readAll();
        offset = 0;
    }
    file.seek(offset);
    const QByteArray added = file.readAll();
    // Whole lines only: the rest comes with the next call.
    const qsizetype end = added.lastIndexOf('\n') + 1;
    // Without a newline lastIndexOf gives -1, so end is 0 and offset stays where it was.
    offset += end;
    return QString::fromUtf8(read + added.left(end));
}

} // namespace quill::test
