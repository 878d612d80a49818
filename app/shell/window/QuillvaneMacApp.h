#pragma once

#include "app/shell/settingsview/ApplicationActivation.h"
#include "app/shell/settingsview/QuillvaneSettingsView.h"
#include "app/shell/settingsview/SignInUrlHandler.h"
#include "app/shell/window/QuillvaneSettingsWindow.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace quill {

// The settings application once its process owns the session's instance:
// analytics started when consent was given, then the one window over a new
// root. Later launches reach it through `activate` and `openUrls`.
//
// Closing the window ends the program through `quit`, except while an
// install or uninstall runs: the window then hides, and the program ends
// once that work is over (a later launch shows the window again and keeps the
// program). A pending credential push runs at once when the window closes.
class QuillvaneMacApp final : public QObject {
public:
    // `storedAtStart`: the root's first keychain answers where the program
    // has read them already (QuillvaneSettingsView::keychainItemsAtStart).
    QuillvaneMacApp(SettingsAppServices services, SettingsPageRegistry pages, std::function<void()> quit,
                    std::optional<QList<KeychainCopyResult>> storedAtStart = std::nullopt, QObject *parent = nullptr);
    ~QuillvaneMacApp() override;

    QuillvaneSettingsView &root() { return *m_root; }
    QuillvaneSettingsWindow &window() { return *m_window; }
    ApplicationActivation &activation() { return m_activation; }

    // The first show, at the window's default size within the screen.
    void show();
    // A later launch: the window comes to the front.
    void activate();
    // URLs handed to the program; none is taken in this build.
    void openUrls(const QStringList &urls);
    // The window was closed while an install ran; the program ends after it.
    bool isQuitPending() const { return m_quitWhenIdle; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void quitIfIdle();

    ApplicationActivation m_activation;
    SignInUrlHandler m_urlHandler;
    std::function<void()> m_quit;
    std::unique_ptr<QuillvaneSettingsView> m_root;
    std::unique_ptr<QuillvaneSettingsWindow> m_window;
    bool m_quitWhenIdle = false;
};

} // namespace quill
