// The input method: an IBus engine process that ibus-daemon starts from our
// component file.

#include "platform/ime/ibus/InputMethodServer.h"

#include "platform/log/JournalLogSink.h"
#include "shared/services/ProgramServices.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const quill::ProgramIdentity program = quill::ProgramIdentity::inputMethod();
    // The daemon discards our standard error.
    quill::setLogSink(quill::backgroundLogSink(program.name));

    const std::unique_ptr<quill::ProgramServices> services = quill::ProgramServices::create(program);
    const QString connectionName = services->bundleInfo()
                                       .string(QStringLiteral("InputMethodConnectionName"))
                                       .value_or(QStringLiteral(QUILL_IBUS_COMPONENT_NAME));
    // No controller is wired in yet: every key passes through to the application.
    return quill::serveInputMethod(application, services->scheduler(), connectionName, {});
}
