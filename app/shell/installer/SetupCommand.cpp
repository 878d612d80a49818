/*
 * Turns one command word into a call on the installer and reports the outcome as text and an exit
 * status. The entry point checks the arguments first, answers `guide`, `status` and `select` in
 * branches of their own, and leaves install and uninstall to a shared tail. A state becomes a
 * sentence through one function and a status through another, so the two are kept in step by hand.
 * Output is flushed before a branch returns, and nothing is kept between calls.
 */
#include "app/shell/installer/SetupCommand.h"

#include "app/shell/model/MacOnboardingRecord.h"

namespace quill::SetupCommand {

namespace {

// Goes to `err` with status 64 for a wrong number of arguments or an unknown word. A new command
// needs a line here and a place in the check at the top of `run`.
const QString kUsageText = QStringLiteral("usage: quillvane-setup install|uninstall|status|select|guide\n"
                                          "  install    installs or updates the Quillvane input method for this user\n"
                                          "  uninstall  removes it and gives the keyboard options back\n"
                                          "  status     says where it stands\n"
                                          "  select     adds the installed input method to the desktop's input\n"
                                          "             sources and, on GNOME, puts it first among the recent\n"
                                          "             ones, which GNOME selects when IBus next starts\n"
                                          "  guide      says whether the settings' setup guide opens at their next\n"
                                          "             start (open), was finished (completed) or put off (deferred)\n");

// An installed input method counts as success even when it is not enabled; `stateLine` tells the
// two apart. An available update, damage, a missing source and no installation all give 1.
int exitStatusOf(const InputMethodInstallationState &state)
{
    using S = InputMethodInstallationState;
    if (state.is<S::Installed>())
        return kSucceeded;
    return state.is<S::IbusNotRunning>() || state.is<S::IbusNotAnswering>() ? kIbusNotRunning : kFailed;
}

// `opens` leaves the switch for the shared return, so a value outside the enumerators also reads
// as "open". Without a default label, the compiler can warn when an enumerator is added.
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

// The desktop's own way to select: GNOME Shell takes the first of its recent
// sources when IBus becomes ready to it, so the shell and the daemon agree;
// setting the daemon's engine alone would leave the shell on another source.
// A daemon that does not respond is no reason not to: GNOME reads its
// sources when IBus next starts.
QCoro::Task<int> select(InputMethodInstallerServices services, QTextStream *out, QTextStream *err)
{
    using S = InputMethodInstallationState;
    // The four states let through have the input method installed, whether or not the daemon
    // answers. Damaged, not installed and source unavailable are refused here, before the
    // desktop's setting is touched.
    const S state = co_await InputMethodInstaller::installationState(services);
    if (!state.is<S::Installed>() && !state.is<S::UpdateAvailable>() && !state.is<S::IbusNotRunning>() &&
        !state.is<S::IbusNotAnswering>()) {
        *err << "Nothing selected: " << stateLine(state) << '\n';
        err->flush();
        co_return kFailed;
    }
    const QString engine = InputMethodNames::kEngineName;
    // The order matters: the engine is added to the sources first, and when that fails the
    // selection is not tried. When only the selection fails, the added source is not taken back
    // here.
    if (!services.inputSources.enableEngine(engine) || !services.inputSources.selectEngine(engine)) {
        *err << "Nothing selected: the desktop's input-source setting could not be read or stored.\n";
        err->flush();
        co_return kFailed;
    }
    *out << "Quillvane is among your input sources, and on GNOME the one it selects when IBus next starts.\n";
    out->flush();
    co_return kSucceeded;
}

} // namespace

// Visits the state with one overload for each alternative, so an alternative without a matching
// overload does not compile. The text has no line break at its end; the callers add it.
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
            // Both versions go into one `arg` call, which replaces the places in a single pass: a
            // "%2" inside the first version would stay as it is.
            return QStringLiteral("Update available: %1 installed, %2 carried").arg(s.installed, s.bundled);
        }
        QString operator()(const S::IbusNotRunning &s) const
        {
            return QStringLiteral("Installed (%1), but IBus is not running: Quillvane appears once it runs "
                                  "(log in to a desktop that uses IBus, or run 'ibus-daemon -drx')").arg(s.version);
        }
        QString operator()(const S::IbusNotAnswering &s) const
        {
            return QStringLiteral("Installed (%1), but IBus is running without responding: Quillvane appears once it "
                                  "responds (restart it with 'ibus-daemon -drx', or log out and back in)").arg(s.version);
        }
        QString operator()(const S::Damaged &s) const
        {
            // This reason serves as a marker and gets a sentence with the remedy; other reasons
            // are printed as they come.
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

// Arguments and services are taken by value, so the coroutine holds its own copies while
// suspended. The streams are plain pointers and must outlive the task.
QCoro::Task<int> run(QStringList arguments, InputMethodInstallerServices services, QTextStream *out, QTextStream *err)
{
    // `value(0)` gives an empty string for an empty list instead of reading out of range; the size
    // test below then leads to the usage text.
    const QString command = arguments.value(0);
    if (arguments.size() != 1
        || !(command == u"install" || command == u"uninstall" || command == u"status" || command == u"select"
             || command == u"guide")) {
        *err << kUsageText;
        err->flush();
        co_return kUsage;
    }
    // Needs no reading of the installation and asks no daemon. The status is 0 whichever word is
    // printed, so a script has to read the word.
    if (command == u"guide") {
        const std::shared_ptr<PreferenceSuite> suite = services.suites.open(MacOnboardingRecord::kSuiteName);
        *out << guideWord(MacOnboardingRecord::guideOf(suite.get())) << '\n';
        out->flush();
        co_return kSucceeded;
    }
    if (command == u"status") {
        const InputMethodInstallationState state = co_await InputMethodInstaller::installationState(services);
        *out << stateLine(state) << '\n';
        out->flush();
        co_return exitStatusOf(state);
    }
    if (command == u"select")
        co_return co_await select(services, out, err);
    // The check at the top leaves just install and uninstall by now, so "not install" means
    // uninstall.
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
    // An uninstall that went through is a success whatever state it leaves: "not installed" would
    // map to 1 in `exitStatusOf`. An install is judged by its state, so one that ends without a
    // running daemon exits with 2.
    co_return installing ? exitStatusOf(*result) : kSucceeded;
}

} // namespace quill::SetupCommand
