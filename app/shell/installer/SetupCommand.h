#pragma once

#include "app/shell/installer/InputMethodInstaller.h"

#include <QCoroTask>
#include <QStringList>
#include <QTextStream>

namespace quill {

// The installer as a command (`quillvane-setup install|uninstall|status|guide`),
// for scripts/install, scripts/uninstall and scripts/run; the settings
// application's buttons run the same procedures. `guide` reads the settings
// application's suite (never making one) for what its next start shows.
namespace SetupCommand {

enum ExitStatus {
    kSucceeded = 0,
    kFailed = 1,
    // Installed, but no IBus daemon answers yet (none runs, or the one that
    // runs does not respond), so nothing lists the engine.
    kIbusNotRunning = 2,
    kUsage = 64,
};

// Runs the command named by `arguments` (without the program's name) and
// returns the process's exit status. Results go to `out`, failures to `err`.
QCoro::Task<int> run(QStringList arguments, InputMethodInstallerServices services, QTextStream *out, QTextStream *err);

// One line that says where the input method stands.
QString stateLine(const InputMethodInstallationState &state);

} // namespace SetupCommand

} // namespace quill
