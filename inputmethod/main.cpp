// The input method: an IBus engine process that ibus-daemon starts from our
// component file.

#include "platform/ime/ibus/InputMethodServer.h"

#include "inputmethod/keymapping/CapsLockF20MappingCoordinator.h"
#include "inputmethod/panels/widgets/QtPanelToolkit.h"
#include "platform/keyboard/X11CapsLockLatch.h"
#include "platform/log/JournalLogSink.h"
#include "shared/services/ProgramServices.h"

#include <QApplication>
#include <QProcessEnvironment>

#include <chrono>
#include <optional>

int main(int argc, char *argv[])
{
    // Our own windows (panels, badges, the consent alert) go to X11 where
    // there is a display, and never through an input method, least of all
    // this one.
    quill::QtPanelToolkit::prepareEnvironment();
    QApplication application(argc, argv);
    // Closing the consent alert must not end the input method.
    QApplication::setQuitOnLastWindowClosed(false);
    const quill::ProgramIdentity program = quill::ProgramIdentity::inputMethod();
    // The daemon discards our standard error.
    quill::setLogSink(quill::backgroundLogSink(program.name));

    const std::unique_ptr<quill::ProgramServices> services = quill::ProgramServices::create(program);
    const QString connectionName = services->bundleInfo()
                                       .string(QStringLiteral("InputMethodConnectionName"))
                                       .value_or(QStringLiteral(QUILL_IBUS_COMPONENT_NAME));

    // The daemon started us to serve an engine: its calls come first. The key
    // mapping starts a moment later, or with the first selection change, and
    // selection changes are posted, so that no call of the daemon waits for
    // the keyboard's settings.
    quill::X11CapsLockLatch latch(quill::X11CapsLockLatch::sessionDisplay(QProcessEnvironment::systemEnvironment()));
    std::optional<quill::CapsLockF20MappingCoordinator> keyMapping;
    const auto startedKeyMapping = [&]() -> quill::CapsLockF20MappingCoordinator & {
        if (!keyMapping) {
            keyMapping.emplace(services->keyboardOptions(), services->suites(), latch, services->notifications(),
                               services->settings(), services->triggerFlags());
            keyMapping->start();
        }
        return *keyMapping;
    };
    quill::Scheduler &scheduler = services->scheduler();
    scheduler.postAfter(std::chrono::seconds(1), [&startedKeyMapping] { startedKeyMapping(); });
    // No controller is wired in yet: every key passes through to the application.
    const int status = quill::serveInputMethod(
        application, scheduler, connectionName, {}, [&scheduler, &startedKeyMapping](bool selected) {
            scheduler.postAfter(std::chrono::milliseconds(0), [&startedKeyMapping, selected] {
                startedKeyMapping().selectedInputSourceDidChange(selected);
            });
        });
    // The user's keyboard goes back as it was, also when asked to end.
    startedKeyMapping().terminate();
    return status;
}
