// The input method: an IBus engine process that ibus-daemon starts from our
// component file.

#include "platform/ime/ibus/InputMethodServer.h"

#include "platform/bundle/BundleInfo.h"
#include "platform/log/JournalLogSink.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QString program = QStringLiteral("QuillvaneInputMethod");
    // The daemon discards our standard error.
    quill::setLogSink(quill::backgroundLogSink(program));

    const quill::BundleInfo info = quill::BundleInfo::forProgram(program);
    const QString connectionName = info.string(QStringLiteral("InputMethodConnectionName"))
                                       .value_or(QStringLiteral(QUILL_IBUS_COMPONENT_NAME));
    // No controller is wired in yet: every key passes through to the application.
    return quill::serveInputMethod(application, quill::QtScheduler::instance(), connectionName, {});
}
