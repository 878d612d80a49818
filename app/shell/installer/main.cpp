// quillvane-setup: installs the input method for the user who runs it
// (scripts/install, scripts/uninstall).

#include "app/shell/installer/InstallerPlatform.h"
#include "app/shell/installer/SetupCommand.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    quill::QtScheduler scheduler;
    quill::InstallerPlatform platform(scheduler, QCoreApplication::applicationDirPath(), quill::processEnvironment());
    QTextStream out(stdout);
    QTextStream err(stderr);
    return QCoro::waitFor(quill::SetupCommand::run(application.arguments().mid(1), platform.services(), &out, &err));
}
