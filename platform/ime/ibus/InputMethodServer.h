#pragma once

#include "platform/clock/Clock.h"
#include "platform/clock/Scheduler.h"
#include "platform/ime/AccessibilityFocusSource.h"
#include "platform/ime/FocusedWindow.h"
#include "platform/enums/EnumTable.h"
#include "platform/ime/InputController.h"

#include <QString>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>

class QCoreApplication;

namespace quill {

enum class InputMethodServerError { daemonUnreachable, nameRefused };

inline constexpr EnumTable<InputMethodServerError, 2> kInputMethodServerErrorCases{{
    {InputMethodServerError::daemonUnreachable, u"daemonUnreachable"},
    {InputMethodServerError::nameRefused, u"nameRefused"},
}};
constexpr const auto &enumCases(InputMethodServerError) { return kInputMethodServerErrorCases; }

// Serves our IBus engine. IBus shares one engine among all applications and
// moves it from input context to input context, so the server keeps one text
// client and one controller per input context (keyed by its object path) and
// routes each call of the daemon to the one that has the focus. Focus-in with
// the input method enabled activates a controller, focus-out or disable
// deactivates it, and a reset (pointer press, caret moved by the application)
// reaches it as a pointer-down event. Key presses are answered at once; the
// release of a key follows its press.
//
// Runs in the Qt application: Qt's GLib event loop serves IBus's D-Bus calls.
class InputMethodServer;

// A connection to the daemon begun before the program sets itself up: its
// handshake runs on GLib's worker thread meanwhile instead of after that
// set-up, and the server's start takes it over.
class InputMethodDaemonConnection {
public:
    // Starts connecting (IBUS_ADDRESS, else the desktop session's daemon).
    static InputMethodDaemonConnection begin();
    InputMethodDaemonConnection() = default;
    InputMethodDaemonConnection(InputMethodDaemonConnection &&other) noexcept;
    InputMethodDaemonConnection &operator=(InputMethodDaemonConnection &&other) noexcept;
    ~InputMethodDaemonConnection();

    // How long the start waits for a connection begun earlier to come up.
    static constexpr std::chrono::seconds kTimeout{5};

private:
    friend class InputMethodServer;
    // The IBusBus (libibus's headers stay out of this one).
    void *m_bus = nullptr;
};

class InputMethodServer {
public:
    static constexpr char kEngineName[] = "quillvane";
    // Input contexts remembered at most; the one focused longest ago goes
    // first (the daemon never says when an application closes one).
    static constexpr std::size_t kMaxClients = 64;

    InputMethodServer(Scheduler &scheduler, InputControllerFactory controllers);
    ~InputMethodServer();
    InputMethodServer(const InputMethodServer &) = delete;
    InputMethodServer &operator=(const InputMethodServer &) = delete;

    // Connects to the daemon (IBUS_ADDRESS, else the desktop session's),
    // serves the engine and claims `componentName`, the name the daemon knows
    // our component by.
    std::expected<void, InputMethodServerError> start(const QString &componentName);
    // The same over a connection begun earlier, once it is up.
    std::expected<void, InputMethodServerError> start(const QString &componentName,
                                                      InputMethodDaemonConnection connection);
    // Called once when the connection to the daemon ends.
    void setDisconnectedHandler(std::function<void()> handler);
    // Called with true when an engine of ours is enabled while none was (the
    // user selected our input method), with false when the last enabled one
    // is disabled or destroyed. Focus changes between applications do
    // neither: the daemon keeps the engine enabled.
    void setSelectionHandler(std::function<void(bool selected)> handler);
    // What the desktop tells beyond IBus: the active window (whose WM_CLASS
    // names the application of a Qt or XIM client, which IBus does not) and
    // the accessibility focus (which tells a Qt password field, which
    // declares nothing), timed by `clock`. Either may be null. All outlive
    // the server.
    void setDesktop(const Clock &clock, FocusedWindowSource *windows, AccessibilityFocusSource *accessibility);

    // An application's accessibility focus and its IBus focus-in travel on
    // two buses from one focus change, and either may come first: a focus
    // this much older than a focus-in still counts for it.
    static constexpr std::chrono::milliseconds kAccessibleFocusLead{1000};
    // A password field's process may take the active window a moment after
    // its accessibility focus arrives; its window is looked at again this
    // often, this many times.
    static constexpr std::chrono::milliseconds kActiveWindowRecheck{50};
    static constexpr int kActiveWindowRechecks = 60;

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

// The daemon's first calls to a new engine (its creation, its focus, its
// field's text, the first key) come within a few milliseconds of the
// process claiming its name or of the engine's selection. Set-up that no
// first key needs waits this long, so that it does not stand between them.
inline constexpr std::chrono::milliseconds kFirstCallsWindow{150};

// The whole life of an input-method process: starts the server and runs the
// application's event loop until the daemon goes away or the process is
// asked to end (SIGTERM, SIGINT, SIGHUP; Qt's quit lock is off, so nothing
// else ends it), then lets go of the daemon and runs `giveBack`, the caller's
// clean-up, with further signals logged, not fatal. The daemon starts
// another engine process only once this one has ended: the clean-up should
// not keep it long. Where Qt's X11 platform ends the process because its
// display went away, the clean-up runs before that, while every object of
// the process is still alive. Takes over `connection` when one was begun.
// Returns the exit code.
int serveInputMethod(QCoreApplication &application, Scheduler &scheduler, const QString &componentName,
                     InputControllerFactory controllers, std::function<void(bool selected)> selectionChanged,
                     std::function<void()> giveBack, InputMethodDaemonConnection connection = {});

} // namespace quill
