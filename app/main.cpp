// QuillvaneMac: the settings application. One copy runs per session: a later
// launch hands its URLs to that copy, which comes to the front, and ends.

#include "app/program/SettingsAppWiring.h"
#include "app/program/SettingsPages.h"
#include "app/shell/kit/AppearanceTheme.h"
#include "app/shell/window/QuillvaneMacApp.h"
#include "platform/appearance/PortalAppearanceSource.h"
#include "platform/http/CurlHttpTransport.h"
#include "platform/instance/SingleInstance.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const quill::ProgramIdentity program = quill::ProgramIdentity::settingsApp();
    // The desktop finds the window's .desktop file (its icon, its name) by this.
    QGuiApplication::setDesktopFileName(program.defaultBundleIdentifier);
    // The program decides when it ends (an install may outlive the window).
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList urls = QApplication::arguments().mid(1);

    quill::SingleInstance instance(program.defaultBundleIdentifier, QDBusConnection::sessionBus(),
                                   quill::SingleInstance::defaultLockFolder());
    switch (instance.claim()) {
    case quill::SingleInstance::Role::secondary:
        instance.forward(urls, [](bool answered) { QCoreApplication::exit(answered ? 0 : 1); });
        return QApplication::exec();
    case quill::SingleInstance::Role::alreadyRunning:
        std::fputs("Quillvane is already running in this session.\n", stderr);
        return 1;
    case quill::SingleInstance::Role::primary:
        break;
    }

    const std::unique_ptr<quill::ProgramServices> services =
        quill::ProgramServices::create(program, std::make_unique<quill::CurlHttpTransport>());
    quill::InstallerPlatform installer(services->scheduler(), QCoreApplication::applicationDirPath(),
                                       quill::processEnvironment());
    quill::PortalAppearanceSource appearance(QDBusConnection::sessionBus());
    quill::AppearanceTheme theme(application, appearance);

    quill::QuillvaneMacApp app(quill::settingsAppServices(*services, installer), quill::settingsPages(),
                               [] { QCoreApplication::quit(); });
    QObject::connect(&instance, &quill::SingleInstance::activateRequested, &app, [&app] { app.activate(); });
    QObject::connect(&instance, &quill::SingleInstance::openRequested, &app,
                     [&app](const QStringList &opened) { app.openUrls(opened); });
    app.openUrls(urls);
    app.show();
    return QApplication::exec();
}
