#include "app/shell/installer/MacSystemState.h"

#include "app/shell/installer/InstallationStateReadAhead.h"
#include "app/shell/installer/InstallerTexts.h"
#include "platform/inputsources/ActiveEngineWatch.h"
#include "platform/inputsources/IbusDaemonWatch.h"
#include "platform/log/Log.h"
#include "platform/log/Loggers.h"
#include "platform/inputsources/InputSourceSettings.h"
#include "shared/account/store/QuillvaneAccountStore.h"
#include "shared/settings/AISettings.h"
#include "shared/settings/ManagedCredentialSnapshot.h"

#include <QCryptographicHash>

namespace quill {

namespace {

// What the user is told failed; the installer logs the details.
const BilingualText &failureReason(InputMethodInstallerError::Kind kind)
{
    using enum InputMethodInstallerError::Kind;
    switch (kind) {
    case registrationFailed:
        return InstallerTexts::registrationFailedReason;
    case enablingFailed:
    case enablingNotConfirmed:
        return InstallerTexts::enablingFailedReason;
    case selectionFailed:
    case selectionNotConfirmed:
        return InstallerTexts::selectionFailedReason;
    case disableFailed:
        return InstallerTexts::disableFailedReason;
    case capsLockMappingCleanupFailed:
        return InstallerTexts::capsLockCleanupFailedReason;
    case embeddedBundleMissing:
        return InstallerTexts::bundleMissingReason;
    case invalidEmbeddedBundle:
        return InstallerTexts::invalidBundleReason;
    case sourceNotFound:
        return InstallerTexts::sourceNotFoundReason;
    case registrationHidden:
        return InstallerTexts::registrationHiddenReason;
    case unusableLocation:
        return InstallerTexts::unusableLocationReason;
    case fileOperationFailed:
        break;
    }
    return InstallerTexts::fileOperationFailedReason;
}

// Tells one own key from another without keeping it.
QByteArray ownKeyDigest(const AISettings &settings)
{
    return QCryptographicHash::hash((rawValue(settings.activeProvider()) + u'\n' + settings.apiKey).toUtf8(),
                                    QCryptographicHash::Sha256);
}

} // namespace

MacSystemState::MacSystemState(InputMethodInstallerServices installer, SettingsContext settings, QObject *parent)
    : QObject(parent),
      m_installer(std::move(installer)),
      m_settings(std::move(settings)),
      m_consentGranted(AIDataConsent::isGranted(m_settings)),
      m_lastConnectionOK(LastConnectionStatus::get(m_settings))
{
    std::optional<InputMethodInstallationState> readAhead;
    if (m_installer.readAhead)
        readAhead = m_installer.readAhead->take();
    if (readAhead)
        m_installation = *std::move(readAhead);
    else
        readInstallation();
    // A daemon that starts lists the input method it could not before, and
    // one that ends lists nothing any more; a source the user adds in the
    // desktop's settings enables it. An install reads the state itself when
    // it ends, past the restart it causes and the sources it writes.
    const auto follow = [this] {
        if (!isInstalling())
            refresh();
    };
    if (m_installer.daemonWatch) {
        m_installer.daemonWatch->onStarted(this, follow);
        m_installer.daemonWatch->onStopped(this, follow);
    }
    if (m_installer.inputSourceWatch)
        m_installer.inputSourceWatch->onChanged(this, follow);
    if (m_installer.activeEngine) {
        m_installer.activeEngine->onChanged(this, [this] { engineTold(); });
        engineTold();
    }
}

void MacSystemState::engineTold()
{
    // A daemon that ends tells nothing of its engine; what it ran before stays.
    const std::optional<QString> engine = m_installer.activeEngine->engine();
    if (engine && !engine->isEmpty())
        m_lastEngine = engine;
    followEngine(false);
}

void MacSystemState::followEngine(bool listed)
{
    if (!m_afterStart)
        return;
    const std::optional<QString> engine =
        m_installer.activeEngine ? m_installer.activeEngine->engine() : std::optional<QString>();
    switch (listed ? m_afterStart->listed(engine) : m_afterStart->told(engine)) {
    case EngineAfterStart::Step::none:
        return;
    case EngineAfterStart::Step::stop:
        m_afterStart.reset();
        return;
    case EngineAfterStart::Step::select:
        m_afterStart->selecting();
        select(m_installer);
        return;
    }
}

void MacSystemState::setInstallation(InputMethodInstallationState installation)
{
    // A failure's message belongs to the state it left; a later one replaces it.
    const bool replaced = installation != m_installation;
    assign(m_installation, std::move(installation), Field::installation);
    if (replaced && m_installationError)
        clearInstallationError();
    if (replaced && m_launchFailure) {
        m_launchFailure.reset();
        emit fieldAssigned(Field::launchFailure);
    }
}

void MacSystemState::setKeyNotStored(const std::optional<AISettings> &checked)
{
    assign(m_keyNotStored, checked ? std::optional(ownKeyDigest(*checked)) : std::nullopt, Field::keyNotStored);
}

bool MacSystemState::isKeyNotStored(const AISettings &settings) const
{
    return m_keyNotStored && !settings.apiKey.isEmpty() && *m_keyNotStored == ownKeyDigest(settings);
}

void MacSystemState::refresh()
{
    readInstallation();
    assign(m_consentGranted, AIDataConsent::isGranted(m_settings), Field::consentGranted);
    assign(m_lastConnectionOK, LastConnectionStatus::get(m_settings), Field::lastConnectionOK);
}

void MacSystemState::readInstallation()
{
    read(QPointer(this), ++m_readings);
}

QCoro::Task<void> MacSystemState::read(QPointer<MacSystemState> self, quint64 reading)
{
    // A copy: the services it refers to outlive the window, this object may not.
    const InputMethodInstallerServices installer = self->m_installer;
    InputMethodInstallationState installation = co_await InputMethodInstaller::installationState(installer);
    // A start under way reads the state itself once the daemon is up.
    if (self && reading == self->m_readings && !self->m_startingIbus)
        self->setInstallation(std::move(installation));
}

QCoro::Task<void> MacSystemState::install(MacCopy copy)
{
    return run(QPointer(this), InstallerWork::install, std::move(copy));
}

QCoro::Task<void> MacSystemState::uninstall(MacCopy copy)
{
    return run(QPointer(this), InstallerWork::uninstall, std::move(copy));
}

QCoro::Task<void> MacSystemState::run(QPointer<MacSystemState> self, InstallerWork work, MacCopy copy)
{
    // One at a time: the pages disable their buttons meanwhile, and a second
    // start must not touch the files the first one is working on.
    if (!self || self->isInstalling())
        co_return;
    self->assign(self->m_work, work, Field::isInstalling);
    self->clearInstallationError();
    // A reading under way began before the files changed.
    ++self->m_readings;

    // A copy: the services it refers to outlive the window, this object may not.
    const InputMethodInstallerServices installer = self->m_installer;
    // Two statements: g++ 12 mishandles co_await inside a conditional expression.
    InstallerResult result;
    if (work == InstallerWork::install)
        result = co_await InputMethodInstaller::install(installer);
    else
        result = co_await InputMethodInstaller::uninstall(installer);
    if (!self)
        co_return;
    if (result) {
        // What the install read as it ended stands over any reading begun meanwhile.
        ++self->m_readings;
        self->setInstallation(*result);
    } else {
        const BilingualText &text = work == InstallerWork::install ? InstallerTexts::installFailed : InstallerTexts::uninstallFailed;
        const QString message = copy.text(text).arg(copy.text(failureReason(result.error().kind)));
        // The installer has logged its own error; the page shows what is really there.
        InputMethodInstallationState now = co_await InputMethodInstaller::installationState(installer);
        if (!self)
            co_return;
        ++self->m_readings;
        self->setInstallation(std::move(now));
        self->assign(self->m_installationError, std::optional(message), Field::installationError);
    }
    self->assign(self->m_work, InstallerWork::none, Field::isInstalling);
}

SetupSignals MacSystemState::setupSignals(const AISettings &settings, const QuillvaneAccountStore &accountStore) const
{
    SetupSignals facts;
    facts.updateRequired = accountStore.isUpdateRequired();
    facts.consentGranted = m_consentGranted;
    facts.keyboardEnabled = m_installation.isEnabled();
    facts.signedIn = accountStore.sessionEmail().has_value();
    if (const auto &wallet = accountStore.wallet()) {
        facts.creditsBalance = wallet->balanceCredits;
        facts.creditsAvailable = wallet->walletStatus == QuillvaneWalletStatus::available;
    }
    facts.usesOwnKey = settings.serviceMode == ServiceMode::customKey;
    facts.managedAccessReady = hasUnexpiredManagedCredential(m_settings);
    facts.ownKeyReady = settings.isConfigured(m_settings);
    facts.ownKeyLastCheckOK = m_lastConnectionOK;
    const std::optional<APIKeyInspection> inspection = settings.apiKeyInspection();
    facts.ownKeyExpired = inspection && inspection->expiresAt <= m_settings.clock.now();
    return facts;
}

void MacSystemState::openKeyboardSettings(DesktopLauncher &launcher, const QString &currentDesktop, const MacCopy &copy)
{
    const bool gnome = keyboardSettingsPlace(currentDesktop) == KeyboardSettingsPlace::gnomeSettings;
    launched(openKeyboardSettings(launcher, currentDesktop),
             gnome ? InstallerTexts::keyboardSettingsNotOpened : InstallerTexts::ibusPreferencesNotOpened, copy);
}

bool MacSystemState::openKeyboardSettings(DesktopLauncher &launcher, const QString &currentDesktop)
{
    if (keyboardSettingsPlace(currentDesktop) == KeyboardSettingsPlace::ibusPreferences)
        return launcher.start(QStringLiteral("ibus-setup"), {});
    return launcher.start(QStringLiteral("gnome-control-center"), {QStringLiteral("keyboard")}) ||
           launcher.start(QStringLiteral("gnome-control-center"), {});
}

void MacSystemState::launched(bool started, const BilingualText &failure, const MacCopy &copy)
{
    // The launcher has logged what did not start; the user sees where to go instead.
    assign(m_launchFailure, started ? std::nullopt : std::optional(copy.text(failure)), Field::launchFailure);
}

KeyboardSettingsPlace MacSystemState::keyboardSettingsPlace(const QString &currentDesktop)
{
    return inputsources::isGnomeDesktop(currentDesktop) ? KeyboardSettingsPlace::gnomeSettings
                                                        : KeyboardSettingsPlace::ibusPreferences;
}

QCoro::Task<void> MacSystemState::startIbus(DesktopLauncher &launcher, const MacCopy &copy)
{
    if (m_startingIbus)
        return []() -> QCoro::Task<void> { co_return; }();
    // Decided before the start: the new daemon soon tells the engine its panel picks.
    const bool selects = m_lastEngine == InputMethodNames::kEngineName;
    // GNOME Shell selects the first of its recent sources as the daemon
    // becomes ready to it: the input method goes there before it starts.
    if (selects && !m_installer.inputSources.selectEngine(InputMethodNames::kEngineName))
        logs::inputMethodInstaller().notice(QStringLiteral("selectionNotStored"));
    m_afterStart.reset();
    const bool started = startIbus(launcher);
    launched(started, InstallerTexts::ibusNotStarted, copy);
    if (!started)
        return []() -> QCoro::Task<void> { co_return; }();
    m_startingIbus = true;
    return followStart(QPointer(this), selects, copy);
}

QCoro::Task<void> MacSystemState::followStart(QPointer<MacSystemState> self, bool selects, MacCopy copy)
{
    // A copy: the services it refers to outlive the window, this object may not.
    const InputMethodInstallerServices installer = self->m_installer;
    // A daemon that answers before it has read its components reads as
    // damaged for a moment: the pages would draw that, and move the keyboard.
    const QStringList registered = co_await InputMethodInstaller::waitForRegistration(installer);
    if (!self)
        co_return;
    if (selects && registered.contains(InputMethodNames::kEngineName)) {
        self->m_afterStart.emplace(InputMethodNames::kEngineName);
        self->followEngine(true);
    }
    InputMethodInstallationState now = co_await InputMethodInstaller::installationState(installer);
    if (!self)
        co_return;
    self->m_startingIbus = false;
    const bool running = !now.is<InputMethodInstallationState::IbusNotRunning>();
    ++self->m_readings;
    self->setInstallation(std::move(now));
    if (running)
        emit self->ibusStarted();
    else
        self->launched(false, InstallerTexts::ibusNotStarted, copy);
}

QCoro::Task<void> MacSystemState::select(InputMethodInstallerServices installer)
{
    // The daemon answers once the engine's process runs, which may take
    // longer than the call's bound; its announcement tells the outcome.
    const bool accepted = co_await installer.daemon.setGlobalEngine(InputMethodNames::kEngineName);
    logs::inputMethodInstaller().info(QStringLiteral("selectedAgainAfterStart"),
                                      {{QStringLiteral("answered"), accepted ? QStringLiteral("yes") : QStringLiteral("no")}});
}

bool MacSystemState::startIbus(DesktopLauncher &launcher)
{
    const QStringList words = ibusStartCommand.split(u' ');
    return launcher.start(words.first(), words.mid(1));
}

void MacSystemState::revealInstalledComponent(DesktopLauncher &launcher, const InstallerLocations &locations)
{
    launcher.revealFile(locations.installed);
}

bool MacSystemState::isComponentInstalled(FileOperations &files, const InstallerLocations &locations)
{
    return files.exists(locations.installed);
}

namespace {

QString infoText(const BundleInfo &info, const QString &key)
{
    return info.string(key).value_or(InputMethodNames::kMissingVersion);
}

} // namespace

QString MacSystemState::appVersion(const BundleInfo &info)
{
    return infoText(info, QStringLiteral("CFBundleShortVersionString"));
}

QString MacSystemState::appBuild(const BundleInfo &info)
{
    return infoText(info, QStringLiteral("CFBundleVersion"));
}

} // namespace quill
