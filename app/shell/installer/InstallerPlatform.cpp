/*
 * Owns the concrete Linux services and bundles them for the installer. The watches and the
 * read-ahead are made on request, and `services()` passes on whichever exist at that moment, so
 * `followDaemon` and `readStateAhead` have to come before the call whose result should carry them.
 */
#include "app/shell/installer/InstallerPlatform.h"

#include <QFileInfo>
#include <QProcessEnvironment>

namespace quill {

// Members initialise in declaration order: `environment` is moved from first, so later ones read
// `m_environment`, and `m_daemon` needs `m_processes` built before it.
InstallerPlatform::InstallerPlatform(Scheduler &scheduler, const QString &programDirectory, QMap<QString, QString> environment)
    : m_scheduler(scheduler),
      m_environment(std::move(environment)),
      m_currentDesktop(m_environment.value(QStringLiteral("XDG_CURRENT_DESKTOP"))),
      m_locations(InstallerLocations::forUser(m_environment, InstallerLocations::payloadBeside(programDirectory),
                                              QStringLiteral(QUILL_IBUS_SYSTEM_COMPONENT_FOLDER))),
      m_processes(scheduler),
      m_daemon(m_processes),
      m_inputSources(GSettingsInputSourceSettings::desktopOf(m_currentDesktop)),
      m_session(std::nullopt),
      m_suites(SqlitePreferenceSuites::defaultFolder())
{
}

InputMethodInstallerServices InstallerPlatform::services()
{
    return {m_locations, m_files,     m_daemon,      m_inputSources,  m_session,
            m_keyboardOptions, m_suites, m_scheduler, m_environment, m_readAhead.get(), m_daemonWatch.get(),
            m_inputSourceWatch.get(), m_activeEngine.get()};
}

void InstallerPlatform::followDaemon()
{
    // A second call keeps the existing watches, since services handed out earlier hold raw
    // pointers to them.
    if (m_daemonWatch)
        return;
    QProcessEnvironment environment;
    for (auto it = m_environment.cbegin(); it != m_environment.cend(); ++it)
        environment.insert(it.key(), it.value());
    m_daemonWatch = std::make_unique<IbusDaemonWatch>(environment);
    m_inputSourceWatch = std::make_unique<GSettingsInputSourceWatch>(GSettingsInputSourceSettings::desktopOf(m_currentDesktop));
    // Uses the daemon watch, so it is made after it and, being declared later, destroyed before
    // it.
    m_activeEngine = std::make_unique<IbusActiveEngineWatch>(environment, m_daemonWatch.get());
}

InstallationStateReadAhead &InstallerPlatform::readStateAhead()
{
    // `services()` runs before `m_readAhead` is assigned, so the read's own services carry a null
    // read-ahead.
    if (!m_readAhead)
        m_readAhead = std::make_unique<InstallationStateReadAhead>(services());
    return *m_readAhead;
}

std::shared_ptr<PreferenceSuite> ExistingPreferenceSuites::open(const QString &name)
{
    // The name is checked before a path is built from it; existence is looked up at each call, so
    // a suite written later opens then.
    if (!SqlitePreferenceSuites::isValidSuiteName(name) || !QFileInfo::exists(m_suites.databasePath(name)))
        return nullptr;
    return m_suites.open(name);
}

QMap<QString, QString> processEnvironment()
{
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QMap<QString, QString> variables;
    for (const QString &name : environment.keys())
        variables.insert(name, environment.value(name));
    return variables;
}

} // namespace quill
