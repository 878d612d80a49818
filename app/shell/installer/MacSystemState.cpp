#include "app/shell/installer/MacSystemState.h"

#include "app/shell/installer/InstallationStateReadAhead.h"
#include "app/shell/installer/InstallerTexts.h"
#include "platform/inputsources/IbusDaemonWatch.h"
#include "platform/inputsources/InputSourceSettings.h"
#include "shared/account/store/QuillvaneAccountStore.h"
#include "shared/settings/AISettings.h"
#include "shared/settings/ManagedCredentialSnapshot.h"

namespace quill {

namespace {

InputMethodInstallationState installationAtCreation(const InputMethodInstallerServices &installer)
{
    if (installer.readAhead) {
        if (std::optional<InputMethodInstallationState> read = installer.readAhead->take())
            return *std::move(read);
    }
    return InputMethodInstaller::installationState(installer);
}

} // namespace

MacSystemState::MacSystemState(InputMethodInstallerServices installer, SettingsContext settings, QObject *parent)
    : QObject(parent),
      m_installer(std::move(installer)),
      m_settings(std::move(settings)),
      m_installation(installationAtCreation(m_installer)),
      m_consentGranted(AIDataConsent::isGranted(m_settings)),
      m_lastConnectionOK(LastConnectionStatus::get(m_settings))
{
    // A daemon that starts lists the input method it could not before. An
    // install reads the state itself when it ends, past the restart it causes.
    if (m_installer.daemonWatch) {
        m_installer.daemonWatch->onStarted(this, [this] {
            if (!isInstalling())
                refresh();
        });
    }
}

void MacSystemState::refresh()
{
    assign(m_installation, InputMethodInstaller::installationState(m_installer), Field::installation);
    assign(m_consentGranted, AIDataConsent::isGranted(m_settings), Field::consentGranted);
    assign(m_lastConnectionOK, LastConnectionStatus::get(m_settings), Field::lastConnectionOK);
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
        self->assign(self->m_installation, *result, Field::installation);
    } else {
        // The installer has logged its own error; the page shows what is really there.
        self->assign(self->m_installation, InputMethodInstaller::installationState(installer), Field::installation);
        const BilingualText &text = work == InstallerWork::install ? InstallerTexts::installFailed : InstallerTexts::uninstallFailed;
        self->assign(self->m_installationError, std::optional(copy.text(text)), Field::installationError);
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

void MacSystemState::openKeyboardSettings(DesktopLauncher &launcher, const QString &currentDesktop)
{
    if (keyboardSettingsPlace(currentDesktop) == KeyboardSettingsPlace::ibusPreferences) {
        launcher.start(QStringLiteral("ibus-setup"), {});
        return;
    }
    if (!launcher.start(QStringLiteral("gnome-control-center"), {QStringLiteral("keyboard")}))
        launcher.start(QStringLiteral("gnome-control-center"), {});
}

KeyboardSettingsPlace MacSystemState::keyboardSettingsPlace(const QString &currentDesktop)
{
    return inputsources::isGnomeDesktop(currentDesktop) ? KeyboardSettingsPlace::gnomeSettings
                                                        : KeyboardSettingsPlace::ibusPreferences;
}

void MacSystemState::startIbus(DesktopLauncher &launcher)
{
    const QStringList words = ibusStartCommand.split(u' ');
    launcher.start(words.first(), words.mid(1));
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
