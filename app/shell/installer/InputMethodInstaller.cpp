#include "app/shell/installer/InputMethodInstaller.h"

#include "app/shell/installer/ComponentRegistration.h"
#include "platform/keyboard/CapsLockOptions.h"
#include "platform/keyboard/CapsOptionRecord.h"
#include "platform/json/Json.h"
#include "platform/log/Log.h"
#include "platform/log/Loggers.h"

#include <QFileInfo>
#include <QJsonObject>

#include <algorithm>
#include <functional>
#include <utility>

namespace quill::InputMethodInstaller {

namespace {

using Services = InputMethodInstallerServices;
using Error = InputMethodInstallerError;
using Kind = InputMethodInstallerError::Kind;
using Step = std::expected<void, Error>;
namespace Names = InputMethodNames;

constexpr qsizetype kMaxInfoFileSize = 256 * 1024;
constexpr qsizetype kMaxTemplateSize = 256 * 1024;
constexpr qsizetype kMaxEnvironmentFileSize = 64 * 1024;

const Logger &log()
{
    return logs::inputMethodInstaller();
}

// A failed step, logged with the step's name (the application shows only a
// generic text in its place).
std::unexpected<Error> failed(const QString &event, const QString &step, Error error)
{
    log().error(event, {{QStringLiteral("step"), step},
                        {QStringLiteral("kind"), error.kindName()},
                        {QStringLiteral("description"), error.errorDescription()}});
    return std::unexpected(std::move(error));
}

std::unexpected<Error> installFailed(const QString &step, Error error)
{
    return failed(QStringLiteral("installFailed"), step, std::move(error));
}

std::unexpected<Error> uninstallFailed(const QString &step, Error error)
{
    return failed(QStringLiteral("uninstallFailed"), step, std::move(error));
}

std::optional<QJsonObject> readInfo(FileOperations &files, const QString &folder)
{
    const std::optional<QByteArray> bytes = files.readFile(folder + u'/' + Names::kInfoFile, kMaxInfoFileSize);
    if (!bytes)
        return std::nullopt;
    const json::Decoded<QJsonObject> object = json::parseObject(*bytes);
    return object ? std::optional(*object) : std::nullopt;
}

bool hasOurIdentifier(const std::optional<QJsonObject> &info)
{
    return info && info->value(QStringLiteral("CFBundleIdentifier")) == QJsonValue(Names::kBundleIdentifier);
}

QString versionPart(const QJsonObject &info, const QString &key)
{
    const QJsonValue value = info.value(key);
    return value.isString() ? value.toString() : Names::kMissingVersion;
}

QStringList ourEngines(const IbusDaemonAnswer<QStringList> &listed)
{
    QStringList engines;
    for (const QString &engine : listed.value_or(QStringList())) {
        if (engine == Names::kEngineName && !engines.contains(engine))
            engines.append(engine);
    }
    return engines;
}

// Which of our engines the daemon lists, or why it answered nothing.
QCoro::Task<IbusDaemonAnswer<QStringList>> listedOurs(IbusDaemonControl *daemon)
{
    const QStringList names{Names::kEngineName};
    co_return co_await daemon->listedEngines(names);
}

bool isEnabled(const Services &services, const QString &engine)
{
    return services.inputSources.enabledEngines().value_or(QStringList()).contains(engine);
}

// Our files in folders that are not ours (IBus's component folder,
// environment.d) go with what an interrupted write of them left there.
FileResult writeOwnFile(FileOperations &files, const QString &path, const QByteArray &bytes)
{
    if (const FileResult cleared = files.removeWriteLeftovers(path); !cleared)
        return cleared;
    return files.writeFile(path, bytes, 0644);
}

FileResult removeOwnFile(FileOperations &files, const QString &path)
{
    if (const FileResult removed = files.removeFile(path); !removed)
        return removed;
    return files.removeWriteLeftovers(path);
}

// Checks until `check` holds, at most kMaxChecks times, sleeping on the
// scheduler after each failed check (also after the last one). Callers name
// the check and the task before the co_await: g++ 12 destroys a lambda built
// inside a co_await twice, and with it the engine name it holds. A check
// that asks the daemon calls a coroutine of its own (a coroutine lambda would
// lose its captures while it waits).
QCoro::Task<bool> pollUntil(Scheduler *scheduler, std::function<QCoro::Task<bool>()> check)
{
    const CancellationToken uncancelled;
    for (int i = 0; i < kMaxChecks; ++i) {
        QCoro::Task<bool> checked = check();
        if (co_await std::move(checked))
            co_return true;
        co_await scheduler->sleep(kCheckInterval, uncancelled);
    }
    co_return false;
}

QCoro::Task<bool> holds(bool value)
{
    co_return value;
}

QCoro::Task<bool> daemonAnswers(IbusDaemonControl *daemon)
{
    const IbusDaemonAnswer<QStringList> listed = co_await listedOurs(daemon);
    co_return listed.has_value();
}

QCoro::Task<bool> runsEngine(IbusDaemonControl *daemon, QString engine)
{
    const std::optional<QString> running = co_await daemon->globalEngine();
    co_return running == engine;
}

QCoro::Task<bool> listsOurs(const Services *services, QStringList *sources)
{
    *sources = co_await inputSources(*services);
    co_return !sources->isEmpty();
}

// The user's component path as the daemon would see it: the session
// manager's value, else this program's own.
std::optional<QString> sessionComponentPath(const Services &services)
{
    const QString &name = Names::kComponentPathVariable;
    if (const auto variables = services.session.variables())
        return variables->contains(name) ? std::optional(variables->value(name)) : std::nullopt;
    return services.processEnvironment.contains(name) ? std::optional(services.processEnvironment.value(name)) : std::nullopt;
}

SessionEnvironment::Status setSessionComponentPath(const Services &services, const std::optional<QString> &value)
{
    const SessionEnvironment::Status status = value ? services.session.set(Names::kComponentPathVariable, *value)
                                                    : services.session.unset(Names::kComponentPathVariable);
    if (status == SessionEnvironment::Status::noManager)
        log().info(QStringLiteral("sessionEnvironmentUnavailable"), {{QStringLiteral("reason"), QStringLiteral("noUserManager")}});
    return status;
}

std::optional<ComponentRegistration::EnvironmentFile> readEnvironmentFile(const Services &services)
{
    const auto bytes = services.files.readFile(services.locations.environmentFile, kMaxEnvironmentFileSize);
    return bytes ? ComponentRegistration::parseEnvironmentFile(*bytes) : std::nullopt;
}

// Gives the next session (our environment.d file) and the running one our
// component path. The file keeps the session's value from before the first
// install, so that the uninstall can put it back.
Step writeEnvironment(const Services &services, const QString &componentPath, const std::optional<QString> &currentValue)
{
    const auto existing = readEnvironmentFile(services);
    const std::optional<QString> earlier = existing ? existing->earlierValue : currentValue;
    if (const FileResult made = services.files.makeFolder(QFileInfo(services.locations.environmentFile).path()); !made)
        return std::unexpected(Error::of(made.error()));
    const QByteArray text = ComponentRegistration::environmentFileText({componentPath, earlier});
    if (const FileResult written = writeOwnFile(services.files, services.locations.environmentFile, text); !written)
        return std::unexpected(Error::of(written.error()));
    if (setSessionComponentPath(services, componentPath) == SessionEnvironment::Status::failed)
        return std::unexpected(Error::of(Kind::registrationFailed, QStringLiteral("the session's environment was not updated")));
    return {};
}

// Removes our environment.d file and gives the running session its earlier
// component path back (or, when someone changed it since, the path without
// our folder). Returns the path the daemon should read from now on.
std::expected<std::optional<QString>, Error> restoreEnvironment(const Services &services)
{
    const InstallerLocations &locations = services.locations;
    const auto file = readEnvironmentFile(services);
    const std::optional<QString> current = sessionComponentPath(services);
    std::optional<QString> restored = current;
    if (current && file && *current == file->componentPath)
        restored = file->earlierValue;
    else if (current && current->split(u':').contains(locations.componentFolder()))
        restored = ComponentRegistration::componentPathWithout(locations.componentFolder(), *current, locations.systemComponentFolder);
    if (restored != current && setSessionComponentPath(services, restored) == SessionEnvironment::Status::failed)
        log().error(QStringLiteral("sessionEnvironmentNotRestored"));
    if (const FileResult removed = removeOwnFile(services.files, locations.environmentFile); !removed)
        return std::unexpected(Error::of(removed.error()));
    return restored;
}

// Puts the staged copy in the installed place. Two folders are swapped in one
// step and the old copy removed afterwards; where the file system cannot
// swap, the old copy steps aside and comes back if the new one cannot move in.
Step replaceInstalledCopy(const Services &services)
{
    FileOperations &files = services.files;
    const InstallerLocations &locations = services.locations;
    if (!files.exists(locations.installed)) {
        const FileResult moved = files.rename(locations.staging(), locations.installed);
        return moved ? Step() : std::unexpected(Error::of(moved.error()));
    }
    const FileResult swapped = files.exchange(locations.staging(), locations.installed);
    if (!swapped && !isExchangeUnsupported(swapped.error()))
        return std::unexpected(Error::of(swapped.error()));
    if (swapped) {
        // The old copy now stands at the staging name; a leftover goes at the next install.
        if (const FileResult removed = files.removeTree(locations.staging()); !removed)
            log().notice(QStringLiteral("oldCopyLeft"), {{QStringLiteral("error"), removed.error().description()}});
        return {};
    }
    if (const FileResult cleared = files.removeTree(locations.previous()); !cleared)
        return std::unexpected(Error::of(cleared.error()));
    if (const FileResult aside = files.rename(locations.installed, locations.previous()); !aside)
        return std::unexpected(Error::of(aside.error()));
    if (const FileResult moved = files.rename(locations.staging(), locations.installed); !moved) {
        if (const FileResult back = files.rename(locations.previous(), locations.installed); !back)
            log().error(QStringLiteral("oldCopyNotRestored"), {{QStringLiteral("error"), back.error().description()}});
        return std::unexpected(Error::of(moved.error()));
    }
    if (const FileResult removed = files.removeTree(locations.previous()); !removed)
        log().notice(QStringLiteral("oldCopyLeft"), {{QStringLiteral("error"), removed.error().description()}});
    return {};
}

// The carried copy, checked before anything is touched: what the component
// file and the component path will hold.
struct Registration {
    QByteArray componentFile;
    QString componentPath;
    std::optional<QString> currentComponentPath;
};

std::expected<Registration, std::pair<QString, Error>> prepare(const Services &services)
{
    FileOperations &files = services.files;
    const InstallerLocations &locations = services.locations;
    if (!locations.payload || !files.exists(*locations.payload))
        return std::unexpected(std::pair{QStringLiteral("payload"), Error::of(Kind::embeddedBundleMissing)});
    const QString &payload = *locations.payload;
    if (!hasOurIdentifier(readInfo(files, payload)))
        return std::unexpected(std::pair{QStringLiteral("payload"), Error::of(Kind::invalidEmbeddedBundle)});
    if (!files.exists(payload + u'/' + Names::kEngineProgram))
        return std::unexpected(std::pair{QStringLiteral("payload"),
                                         Error::of(Kind::invalidEmbeddedBundle, QStringLiteral("the engine program is missing"))});
    const auto componentTemplate = files.readFile(payload + u'/' + Names::kComponentTemplate, kMaxTemplateSize);
    if (!componentTemplate)
        return std::unexpected(std::pair{QStringLiteral("payload"),
                                         Error::of(Kind::invalidEmbeddedBundle, QStringLiteral("the component template is missing"))});

    const auto commandLine = ComponentRegistration::engineCommandLine(locations.installed);
    if (!commandLine)
        return std::unexpected(std::pair{QStringLiteral("location"), Error::of(Kind::unusableLocation, commandLine.error())});
    const QString layout = ComponentRegistration::engineLayout(services.inputSources.keyboardLayout());
    const auto componentFile = ComponentRegistration::componentFile(*componentTemplate, *commandLine, layout);
    if (!componentFile)
        return std::unexpected(std::pair{QStringLiteral("payload"), Error::of(Kind::invalidEmbeddedBundle, componentFile.error())});
    const std::optional<QString> current = sessionComponentPath(services);
    const auto componentPath =
        ComponentRegistration::componentPathWith(locations.componentFolder(), current, locations.systemComponentFolder);
    if (!componentPath)
        return std::unexpected(std::pair{QStringLiteral("location"), Error::of(Kind::unusableLocation, componentPath.error())});
    return Registration{*componentFile, *componentPath, current};
}

QCoro::Task<InstallerResult> installSteps(Services services)
{
    FileOperations &files = services.files;
    const InstallerLocations &locations = services.locations;

    const auto registration = prepare(services);
    if (!registration)
        co_return installFailed(registration.error().first, registration.error().second);
    // The daemon reads an administrator's current system cache instead of the
    // user's, and that one can never list our folder.
    if (const auto folders = services.daemon.systemCacheFolders(); folders && !folders->contains(locations.componentFolder())) {
        log().error(QStringLiteral("systemRegistryCacheHidesComponent"), {{QStringLiteral("folders"), folders->join(u':')}});
        co_return installFailed(QStringLiteral("registryCache"), Error::of(Kind::registrationHidden, locations.componentFolder()));
    }

    // What the user had enabled and selected, to bring it back after the restart.
    const IbusDaemonAnswer<QStringList> listed = co_await listedOurs(&services.daemon);
    QSet<QString> previouslyEnabled;
    const QStringList enabled = services.inputSources.enabledEngines().value_or(QStringList());
    for (const QString &engine : ourEngines(listed)) {
        if (enabled.contains(engine))
            previouslyEnabled.insert(engine);
    }
    std::optional<QString> previousCurrent;
    if (listed)
        previousCurrent = co_await services.daemon.globalEngine();

    // Copy through the staging folder, then swap it in. A running engine keeps
    // its old file; the daemon's restart ends it.
    if (const FileResult made = files.makeFolder(locations.installationFolder()); !made)
        co_return installFailed(QStringLiteral("copy"), Error::of(made.error()));
    if (const FileResult cleared = files.removeTree(locations.staging()); !cleared)
        co_return installFailed(QStringLiteral("copy"), Error::of(cleared.error()));
    if (const FileResult copied = files.copyTree(*locations.payload, locations.staging()); !copied)
        co_return installFailed(QStringLiteral("copy"), Error::of(copied.error()));
    if (const Step replaced = replaceInstalledCopy(services); !replaced)
        co_return installFailed(QStringLiteral("replace"), replaced.error());

    // Register: the component file, the component path for the next and the
    // running session, the user's registry cache, the daemon's restart.
    if (const FileResult made = files.makeFolder(locations.componentFolder()); !made)
        co_return installFailed(QStringLiteral("component"), Error::of(made.error()));
    if (const FileResult written = writeOwnFile(files, locations.componentFile, registration->componentFile); !written)
        co_return installFailed(QStringLiteral("component"), Error::of(written.error()));
    if (const Step written = writeEnvironment(services, registration->componentPath, registration->currentComponentPath); !written)
        co_return installFailed(QStringLiteral("environment"), written.error());
    const ProcessResult cache = co_await services.daemon.writeUserCache(registration->componentPath);
    if (!cache.succeeded())
        co_return installFailed(QStringLiteral("userCache"), Error::of(Kind::registrationFailed, QStringLiteral("ibus write-cache ") + cache.summary()));
    if (!listed) {
        // No daemon to tell (another framework, no desktop session, or one
        // that does not answer, which a restart through it would not reach):
        // the next one reads the registration; until then the state says so.
        log().notice(QStringLiteral("installedWithoutDaemon"));
        co_return co_await installationState(services);
    }
    // GNOME Shell picks its source again as the restarted daemon becomes
    // ready to it, the first of its recent ones: the engine that was current
    // goes there, or the shell would stay on another source than IBus.
    if (previousCurrent == Names::kEngineName && previouslyEnabled.contains(Names::kEngineName)
        && !services.inputSources.selectEngine(Names::kEngineName))
        log().notice(QStringLiteral("selectionNotStored"));
    const ProcessResult restarted = co_await services.daemon.restart();
    if (!restarted.succeeded())
        co_return installFailed(QStringLiteral("restart"), Error::of(Kind::registrationFailed, QStringLiteral("ibus restart ") + restarted.summary()));

    const QStringList registered = co_await waitForRegistration(services);
    if (registered.isEmpty())
        co_return installFailed(QStringLiteral("registration"), Error::of(Kind::sourceNotFound));
    const auto restored = co_await restoreInputSources(services, registered, previouslyEnabled, previousCurrent);
    if (!restored)
        co_return installFailed(QStringLiteral("restore"), restored.error());
    co_return co_await installationState(services);
}

QCoro::Task<InstallerResult> uninstallSteps(Services services)
{
    FileOperations &files = services.files;
    const InstallerLocations &locations = services.locations;

    if (!services.inputSources.disableEngine(Names::kEngineName))
        co_return uninstallFailed(QStringLiteral("disable"),
                                  Error::of(Kind::disableFailed, QStringLiteral("the input-source setting was not stored")));

    if (const auto cleaned = removeCapsLockMapping(services); !cleaned)
        co_return uninstallFailed(QStringLiteral("capsLock"), cleaned.error());

    const bool daemonAnswered = co_await daemonAnswers(&services.daemon);
    for (const QString &tree : {locations.installed, locations.staging(), locations.previous()}) {
        if (const FileResult removed = files.removeTree(tree); !removed)
            co_return uninstallFailed(QStringLiteral("remove"), Error::of(removed.error()));
    }
    if (const FileResult removed = removeOwnFile(files, locations.componentFile); !removed)
        co_return uninstallFailed(QStringLiteral("remove"), Error::of(removed.error()));
    const auto componentPath = restoreEnvironment(services);
    if (!componentPath)
        co_return uninstallFailed(QStringLiteral("environment"), componentPath.error());
    // Our own folders go too once empty; IBus's component folder is its own.
    files.removeEmptyFolder(locations.installationFolder());
    files.removeEmptyFolder(QFileInfo(locations.installationFolder()).path());

    // From here on nothing fails the uninstall: the files are gone, and a
    // daemon that lists the engine until its next start cannot run it.
    const ProcessResult cache = co_await services.daemon.writeUserCache(*componentPath);
    if (!cache.succeeded())
        log().error(QStringLiteral("userCacheNotRewritten"), {{QStringLiteral("result"), cache.summary()}});
    if (daemonAnswered) {
        const ProcessResult restarted = co_await services.daemon.restart();
        if (!restarted.succeeded())
            log().error(QStringLiteral("daemonNotRestarted"), {{QStringLiteral("result"), restarted.summary()}});
        IbusDaemonControl *daemon = &services.daemon;
        std::function<QCoro::Task<bool>()> answers = [daemon] { return daemonAnswers(daemon); };
        QCoro::Task<bool> answered = pollUntil(&services.scheduler, std::move(answers));
        if (!co_await std::move(answered))
            log().notice(QStringLiteral("daemonNotAnswering"));
    }
    co_return InputMethodInstallationState::notInstalled();
}

} // namespace

QString bundleVersion(FileOperations &files, const QString &folder)
{
    const std::optional<QJsonObject> info = readInfo(files, folder);
    if (!info)
        return Names::kMissingVersion;
    return versionPart(*info, QStringLiteral("CFBundleShortVersionString")) + QStringLiteral(" (")
        + versionPart(*info, QStringLiteral("CFBundleVersion")) + u')';
}

QCoro::Task<QStringList> inputSources(InputMethodInstallerServices services)
{
    const IbusDaemonAnswer<QStringList> listed = co_await listedOurs(&services.daemon);
    co_return ourEngines(listed);
}

QCoro::Task<std::optional<QString>> currentKeyboardInputSourceID(InputMethodInstallerServices services)
{
    co_return co_await services.daemon.globalEngine();
}

QCoro::Task<InputMethodInstallationState> installationState(InputMethodInstallerServices services)
{
    using State = InputMethodInstallationState;
    FileOperations &files = services.files;
    const InstallerLocations &locations = services.locations;
    if (!locations.payload || !files.exists(*locations.payload))
        co_return State::sourceUnavailable();
    if (!files.exists(locations.installed))
        co_return State::notInstalled();
    if (!hasOurIdentifier(readInfo(files, locations.installed)))
        co_return State::damaged(State::kUnexpectedIdentifier);
    const QString bundled = bundleVersion(files, *locations.payload);
    const QString installed = bundleVersion(files, locations.installed);
    if (bundled != installed)
        co_return State::updateAvailable(installed, bundled);
    const IbusDaemonAnswer<QStringList> listed = co_await listedOurs(&services.daemon);
    if (!listed) {
        if (listed.error() == IbusDaemonFailure::notAnswering)
            co_return State::ibusNotAnswering(installed);
        co_return State::ibusNotRunning(installed);
    }
    const QStringList sources = ourEngines(listed);
    if (sources.isEmpty()) {
        log().notice(QStringLiteral("notRegistered"));
        co_return State::damaged(State::kNotRegistered);
    }
    const QStringList enabled = services.inputSources.enabledEngines().value_or(QStringList());
    const bool anyEnabled = std::any_of(sources.begin(), sources.end(), [&](const QString &s) { return enabled.contains(s); });
    co_return State::installed(installed, anyEnabled);
}

QCoro::Task<InstallerResult> install(InputMethodInstallerServices services)
{
    log().info(QStringLiteral("installStarted"));
    InstallerResult result = co_await installSteps(services);
    if (result)
        log().info(QStringLiteral("installFinished"), {{QStringLiteral("state"), result->description()}});
    co_return result;
}

QCoro::Task<InstallerResult> uninstall(InputMethodInstallerServices services)
{
    log().info(QStringLiteral("uninstallStarted"));
    InstallerResult result = co_await uninstallSteps(services);
    if (result)
        log().info(QStringLiteral("uninstallFinished"));
    co_return result;
}

std::expected<void, InputMethodInstallerError> removeCapsLockMapping(const InputMethodInstallerServices &services)
{
    CapsOptionRecord record(services.suites);
    const std::optional<QStringList> user = record.load();
    const auto removed = removeCapsTrigger(services.keyboardOptions, user.value_or(QStringList()));
    if (!removed) {
        switch (removed.error()) {
        case KeyboardOptionError::unsupported:
            // The input method could not have changed options we cannot reach.
            log().notice(QStringLiteral("capsLockCleanupSkipped"), {{QStringLiteral("reason"), QStringLiteral("unsupported")}});
            return {};
        case KeyboardOptionError::unreadable:
            return std::unexpected(Error::of(Kind::capsLockMappingCleanupFailed,
                                             QStringLiteral("the keyboard options cannot be read, so none were changed.")));
        case KeyboardOptionError::notWritten:
            return std::unexpected(Error::of(Kind::capsLockMappingCleanupFailed,
                                             QStringLiteral("the desktop did not store the keyboard options.")));
        }
        std::unreachable();
    }
    // The record goes only once the desktop has saved the list it gives back.
    if (removed->written && services.keyboardOptions.flush(kOptionListSaveWait) != OptionListSave::saved)
        return std::unexpected(Error::of(Kind::capsLockMappingCleanupFailed,
                                         QStringLiteral("the desktop did not store the keyboard options.")));
    if (user && !record.clear())
        log().error(QStringLiteral("capsOptionRecordNotCleared"));
    if (removed->written)
        log().info(QStringLiteral("capsLockOptionsRestored"),
                   {{QStringLiteral("displaced"), capsTriggerInstalled(user.value_or(QStringList())).displaced.join(u',')}});
    return {};
}

QCoro::Task<QStringList> waitForRegistration(InputMethodInstallerServices services)
{
    QStringList sources;
    const Services *s = &services;
    QStringList *listedSources = &sources;
    std::function<QCoro::Task<bool>()> listed = [s, listedSources] { return listsOurs(s, listedSources); };
    QCoro::Task<bool> polling = pollUntil(&services.scheduler, std::move(listed));
    co_await std::move(polling);
    co_return sources;
}

QCoro::Task<bool> waitUntilEnabled(InputMethodInstallerServices services, QString engine)
{
    const Services *s = &services;
    std::function<QCoro::Task<bool>()> enabled = [s, engine] { return holds(isEnabled(*s, engine)); };
    QCoro::Task<bool> polling = pollUntil(&services.scheduler, std::move(enabled));
    co_return co_await std::move(polling);
}

QCoro::Task<bool> waitUntilSelected(InputMethodInstallerServices services, QString engine)
{
    IbusDaemonControl *daemon = &services.daemon;
    std::function<QCoro::Task<bool>()> selected = [daemon, engine] { return runsEngine(daemon, engine); };
    QCoro::Task<bool> polling = pollUntil(&services.scheduler, std::move(selected));
    co_return co_await std::move(polling);
}

QCoro::Task<std::expected<void, InputMethodInstallerError>> restoreInputSources(InputMethodInstallerServices services,
                                                                                QStringList registered,
                                                                                QSet<QString> previouslyEnabled,
                                                                                std::optional<QString> previousCurrent)
{
    // The input method's own engine first, the others in text order.
    QStringList order(previouslyEnabled.begin(), previouslyEnabled.end());
    std::sort(order.begin(), order.end(), [](const QString &a, const QString &b) {
        if ((a == Names::kEngineName) != (b == Names::kEngineName))
            return a == Names::kEngineName;
        return a < b;
    });
    order.removeIf([&](const QString &engine) { return !registered.contains(engine); });

    for (const QString &engine : order) {
        if (!isEnabled(services, engine) && !services.inputSources.enableEngine(engine))
            co_return std::unexpected(Error::of(Kind::enablingFailed, engine));
    }
    for (const QString &engine : order) {
        if (!co_await waitUntilEnabled(services, engine))
            co_return std::unexpected(Error::of(Kind::enablingNotConfirmed, engine));
    }
    if (previousCurrent && order.contains(*previousCurrent)) {
        const bool accepted = co_await services.daemon.setGlobalEngine(*previousCurrent);
        if (!accepted)
            co_return std::unexpected(Error::of(Kind::selectionFailed, *previousCurrent));
        if (!co_await waitUntilSelected(services, *previousCurrent))
            co_return std::unexpected(Error::of(Kind::selectionNotConfirmed, *previousCurrent));
    }
    co_return std::expected<void, InputMethodInstallerError>();
}

} // namespace quill::InputMethodInstaller
