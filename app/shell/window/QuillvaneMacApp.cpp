/*
 * Builds the root and its one window, then decides when closing that window ends the program. The
 * event filter catches the close: with no install running it calls m_quit, otherwise it hides the
 * window and sets m_quitWhenIdle. Each assignment of the system state's isInstalling then leads to
 * quitIfIdle, which quits once the flag is false, unless activate has withdrawn the request
 * meanwhile.
 */
#include "QuillvaneMacApp.h"

#include "platform/log/Loggers.h"

#include <QEvent>
#include <QGuiApplication>
#include <QUrl>

namespace quill {

QuillvaneMacApp::QuillvaneMacApp(SettingsAppServices services, SettingsPageRegistry pages, std::function<void()> quit,
                                 std::optional<QList<KeychainCopyResult>> storedAtStart, QObject *parent)
    : QObject(parent), m_quit(std::move(quit))
{
    // Before any window: consent given later applies itself.
    services.analytics.startIfConsented();
    // Moves services away, so the analytics call has to come before it; the window then takes a
    // reference to this root.
    m_root = std::make_unique<QuillvaneSettingsView>(std::move(services), std::move(storedAtStart));
    m_window = std::make_unique<QuillvaneSettingsWindow>(*m_root, std::move(pages), m_activation);
    m_window->installEventFilter(this);

    if (qGuiApp) {
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) { m_activation.setActive(state == Qt::ApplicationActive); });
    }
    connect(&m_root->system(), &MacSystemState::fieldAssigned, this, [this](MacSystemState::Field field) {
        if (field == MacSystemState::Field::isInstalling)
            quitIfIdle();
    });
}

QuillvaneMacApp::~QuillvaneMacApp()
{
    // The window refers to the root; it goes first.
    m_window.reset();
}

void QuillvaneMacApp::show()
{
    m_window->showFittedToScreen();
}

void QuillvaneMacApp::activate()
{
    logs::settingsWindow().info(QStringLiteral("activated"), {{QStringLiteral("quitWasPending"), m_quitWhenIdle ? QStringLiteral("true") : QStringLiteral("false")}});
    m_quitWhenIdle = false;
    m_window->bringToFront();
}

void QuillvaneMacApp::openUrls(const QStringList &urls)
{
    for (const QString &url : urls)
        m_urlHandler.handle(QUrl(url));
}

bool QuillvaneMacApp::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window.get() || event->type() != QEvent::Close)
        return QObject::eventFilter(watched, event);
    // Done before the branch, because quitIfIdle does not push the credentials when it ends the
    // program later.
    m_root->finishCredentialSync();
    if (m_root->system().isInstalling()) {
        // Files half copied or half removed would be worse than a late exit.
        m_window->hide();
        m_quitWhenIdle = true;
        event->ignore();
        return true;
    }
    m_quit();
    return false;
}

void QuillvaneMacApp::quitIfIdle()
{
    if (m_quitWhenIdle && !m_root->system().isInstalling()) {
        // Cleared first, so that a further isInstalling assignment does not call m_quit again.
        m_quitWhenIdle = false;
        m_quit();
    }
}

} // namespace quill
