#include "app/shell/installer/SetupCommand.h"

#include "app/shell/model/MacOnboardingRecord.h"

namespace quill::SetupCommand {

namespace {

const QString kUsageText = QStringLiteral("usage: quillvane-setup install|uninstall|status|guide\n"
                                          "  install    installs or updates the Quillvane input method for this user\n"
                                          "  uninstall  removes it and gives the keyboard options back\n"
                                          "  status     says where it stands\n"
                                          "  guide      says whether the settings' setup guide opens at their next\n"
                                          "             start (open), was finished (completed) or put off (deferred)\n");

int exitStatusOf(const InputMethodInstallationState &state)
{
    if (state.is<InputMethodInstallationState::Installed>())
        return kSucceeded;
    return state.is<InputMethodInstallationState::IbusNotRunning>() ? kIbusNotRunning : kFailed;
}

QString guideWord(MacOnboardingRecord::Guide guide)
{
    switch (guide) {
    case MacOnboardingRecord::Guide::completed:
        return QStringLiteral("completed");
    case MacOnboardingRecord::Guide::deferred:
        return QStringLiteral("deferred");
    case MacOnboardingRecord::Guide::opens:
        break;
    }
    return QStringLiteral("open");
}

} // namespace

QString stateLine(const InputMethodInstallationState &state)
{
    using S = InputMethodInstallationState;
    struct Line {
        QString operator()(const S::Installed &s) const
        {
            return s.enabled ? QStringLiteral("Installed and enabled: %1").arg(s.version)
                             : QStringLiteral("Installed but not enabled: %1. Add \"Quillvane\" to your input sources.").arg(s.version);
        }
        QString operator()(const S::UpdateAvailable &s) const
        {
            return QStringLiteral("Update available: %1 installed, %2 carried").arg(s.installed, s.bundled);
        }
        QString operator()(const S::IbusNotRunning &s) const
        {
            return QStringLiteral("Installed (%1), but IBus is not running: Quillvane appears once it runs "
                                  "(log in to a desktop that uses IBus, or run 'ibus-daemon -drx')").arg(s.version);
        }
        QString operator()(const S::Damaged &s) const
        {
            if (s.reason == S::kNotRegistered)
                return QStringLiteral("Installed, but IBus does not list it: install again to repair it");
            return QStringLiteral("Damaged: %1").arg(s.reason);
        }
        QString operator()(const S::SourceUnavailable &) const
        {
            return QStringLiteral("No input method to install next to this program");
        }
        QString operator()(const S::NotInstalled &) const { return QStringLiteral("Not installed"); }
    };
    return std::visit(Line{}, state.value);
}

QCoro::Task<int> run(QStringList arguments, InputMethodInstallerServices services, QTextStream *out, QTextStream *err)
{
    const QString command = arguments.value(0);
    if (arguments.size() != 1
        || !(command == u"install" || command == u"uninstall" || command == u"status" || command == u"guide")) {
        *err << kUsageText;
        err->flush();
        co_return kUsage;
    }
    if (command == u"guide") {
        const std::shared_ptr<PreferenceSuite> suite = services.suites.open(MacOnboardingRecord::kSuiteName);
        *out << guideWord(MacOnboardingRecord::guideOf(suite.get())) << '\n';
        out->flush();
        co_return kSucceeded;
    }
    if (command == u"status") {
        const InputMethodInstallationState state = InputMethodInstaller::installationState(services);
        *out << stateLine(state) << '\n';
        out->flush();
        co_return exitStatusOf(state);
    }
    const bool installing = command == u"install";
    // Two statements: g++ 12 mishandles co_await inside a conditional expression.
    InstallerResult result;
    if (installing)
        result = co_await InputMethodInstaller::install(services);
    else
        result = co_await InputMethodInstaller::uninstall(services);
    if (!result) {
        *err << (installing ? "Installation failed: " : "Uninstall failed: ") << result.error().errorDescription() << '\n';
        err->flush();
        co_return kFailed;
    }
    *out << stateLine(*result) << '\n';
    out->flush();
    co_return installing ? exitStatusOf(*result) : kSucceeded;
}

} // namespace quill::SetupCommand
