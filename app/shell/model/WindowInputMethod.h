#pragma once

#include <QString>

namespace quill {

// How the program's own windows reach the input method: through the module
// Qt loads for them (QT_IM_MODULE), chosen once before the application
// object is made, and the session's IBus daemon found at that moment.
struct WindowInputMethod {
    enum class Reach {
        ibus,        // Qt's IBus module, with the daemon running
        noDaemon,    // no IBus daemon ran for the session
        silentDaemon, // the session's daemon ran but did not respond
        otherModule, // a module other than IBus's was asked for
    };

    // The module asked for; empty: none, Qt's default (no input method on X11).
    QString module;
    bool ibusDaemonRan = false;
    // It ran, but did not respond within the start's bound.
    bool ibusDaemonSilent = false;

    static WindowInputMethod throughIbus() { return {QStringLiteral("ibus"), true}; }
    // A module the user asked for stays; with none asked for, Qt's IBus
    // module wherever the session's IBus daemon runs. Never Qt's IBus module
    // where it would hold the program's start for good: where something
    // other than a file stands at the daemon's address file
    // (`ibusAddressNotAFile`: the module opens it as it finds it, and a pipe
    // there never answers), or where the daemon does not respond
    // (`ibusDaemonSilent`: the module waits for its answers without a bound).
    static WindowInputMethod choose(const QString &requestedModule, bool ibusDaemonRuns,
                                    bool ibusAddressNotAFile = false, bool ibusDaemonSilent = false);

    Reach reach() const;
    bool operator==(const WindowInputMethod &) const = default;
};

} // namespace quill
