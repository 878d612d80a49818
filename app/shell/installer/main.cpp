// quillvane-setup: installs the input method for the user who runs it
// (scripts/install, scripts/uninstall, scripts/run).

#include "app/shell/installer/InstallerPlatform.h"
#include "app/shell/installer/SetupCommand.h"
#include "platform/log/FileLogSink.h"
#include "platform/log/JournalLogSink.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    // The terminal shows what the command says of the end; how it got there
    // goes to the journal (journalctl -t quillvane-setup), else to a file
    // under ~/.local/state/quillvane/. QUILL_LOG_FILE names a file instead.
    const QString logFile = qEnvironmentVariable("QUILL_LOG_FILE");
    quill::setLogSink(logFile.isEmpty() ? quill::backgroundLogSink(QStringLiteral("quillvane-setup"))
                                        : std::make_shared<quill::FileLogSink>(logFile));
    int status = 0;
    {
        quill::QtScheduler scheduler;
        quill::InstallerPlatform platform(scheduler, QCoreApplication::applicationDirPath(), quill::processEnvironment());
        QTextStream out(stdout);
        QTextStream err(stderr);
        status = QCoro::waitFor(quill::SetupCommand::run(application.arguments().mid(1), platform.services(), &out, &err));
    }
    // The sink's last batch goes out as it goes.
    quill::setLogSink(nullptr);
    return status;
}
