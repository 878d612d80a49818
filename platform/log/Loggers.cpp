/*
 * Gives out one Logger per category, each built inside its accessor on the first call and returned
 * by const reference from then on. The accessors share no state beyond the two subsystem strings,
 * so no accessor has to be called before another. When two threads make the first call together,
 * the language lets one build the static while the other waits. A category that is never asked for
 * is never built.
 */
#include "Loggers.h"

namespace quill::logs {

const Logger &actionMenu()
{
    // The static lives until the program exits, so a caller may keep the returned reference.
    // Statics are destroyed in the reverse order of their construction: an object of static
    // lifetime that logs from its destructor still finds its logger alive if its constructor had
    // already called the accessor.
    static const Logger logger(kInputMethodSubsystem, QStringLiteral("ActionMenu"));
    return logger;
}

const Logger &bundle()
{
    static const Logger logger(kInputMethodSubsystem, QStringLiteral("Bundle"));
    return logger;
}

const Logger &capsLockF20Mapping()
{
    static const Logger logger(kInputMethodSubsystem, QStringLiteral("CapsLockF20Mapping"));
    return logger;
}

const Logger &conversion()
{
    static const Logger logger(kInputMethodSubsystem, QStringLiteral("Conversion"));
    return logger;
}

const Logger &explanationPanel()
{
    static const Logger logger(kInputMethodSubsystem, QStringLiteral("ExplanationPanel"));
    return logger;
}

const Logger &input()
{
    static const Logger logger(kInputMethodSubsystem, QStringLiteral("Input"));
    return logger;
}

const Logger &inputMethodInstaller()
{
    static const Logger logger(kInputMethodSubsystem, QStringLiteral("InputMethodInstaller"));
    return logger;
}

const Logger &inputSources()
{
    static const Logger logger(kInputMethodSubsystem, QStringLiteral("InputSources"));
    return logger;
}

const Logger &inputMethodServer()
{
    static const Logger logger(kInputMethodSubsystem, QStringLiteral("InputMethodServer"));
    return logger;
}

const Logger &keyboardOptions()
{
    static const Logger logger(kInputMethodSubsystem, QStringLiteral("KeyboardOptions"));
    return logger;
}

const Logger &keychain()
{
    static const Logger logger(kInputMethodSubsystem, QStringLiteral("Keychain"));
    return logger;
}

const Logger &logging()
{
    // The category is this text and not the accessor's name, so renaming the function leaves the
    // category as it is, while editing the text changes it.
    static const Logger logger(kInputMethodSubsystem, QStringLiteral("Log"));
    return logger;
}

const Logger &network()
{
    static const Logger logger(kInputMethodSubsystem, QStringLiteral("Network"));
    return logger;
}

const Logger &notifications()
{
    static const Logger logger(kInputMethodSubsystem, QStringLiteral("DistributedNotifications"));
    return logger;
}

const Logger &preferences()
{
    static const Logger logger(kInputMethodSubsystem, QStringLiteral("Preferences"));
    return logger;
}

const Logger &productAnalytics()
{
    static const Logger logger(kInputMethodSubsystem, QStringLiteral("ProductAnalytics"));
    return logger;
}

const Logger &session()
{
    static const Logger logger(kInputMethodSubsystem, QStringLiteral("Session"));
    return logger;
}

const Logger &settingsWindow()
{
    static const Logger logger(kInputMethodSubsystem, QStringLiteral("SettingsWindow"));
    return logger;
}

const Logger &singleInstance()
{
    static const Logger logger(kInputMethodSubsystem, QStringLiteral("SingleInstance"));
    return logger;
}

const Logger &workspace()
{
    static const Logger logger(kInputMethodSubsystem, QStringLiteral("Workspace"));
    return logger;
}

const Logger &aiSettings()
{
    // From here on the first argument is the shared subsystem; a logger added under the wrong
    // constant would still compile and log under the other subsystem.
    static const Logger logger(kSharedSubsystem, QStringLiteral("AISettings"));
    return logger;
}

const Logger &convertConfigStore()
{
    static const Logger logger(kSharedSubsystem, QStringLiteral("ConvertConfigStore"));
    return logger;
}

const Logger &localBYOKKeychain()
{
    static const Logger logger(kSharedSubsystem, QStringLiteral("LocalBYOKKeychain"));
    return logger;
}

const Logger &serviceOrigins()
{
    static const Logger logger(kSharedSubsystem, QStringLiteral("ServiceOrigins"));
    return logger;
}

const Logger &syncedCredentials()
{
    // A category apart from "Keychain" and "LocalBYOKKeychain", so the three are told apart by
    // category alone.
    static const Logger logger(kSharedSubsystem, QStringLiteral("iCloudKeychain"));
    return logger;
}

} // namespace quill::logs
