#pragma once

#include <QMap>
#include <QString>

#include <optional>

namespace quill {

// The fixed names of the input method as the installer knows it.
namespace InputMethodNames {
// Bundle identifier of the input method (also its information file's "CFBundleIdentifier").
inline const QString kBundleIdentifier = QStringLiteral("com.halvoric.inputmethod.Quillvane");
// The folder that holds the input method, in the payload and installed.
inline const QString kFolderName = QStringLiteral("QuillvaneInputMethod");
inline const QString kEngineProgram = QStringLiteral("QuillvaneInputMethod");
inline const QString kInfoFile = QStringLiteral("QuillvaneInputMethod.info.json");
// The component file with "@QUILL_ENGINE_EXEC@" where the command line goes.
inline const QString kComponentTemplate = QStringLiteral("QuillvaneInputMethod.component.xml");
inline const QString kExecPlaceholder = QStringLiteral("@QUILL_ENGINE_EXEC@");
// ... and "@QUILL_ENGINE_LAYOUT@" where the engine's keyboard layout goes.
inline const QString kLayoutPlaceholder = QStringLiteral("@QUILL_ENGINE_LAYOUT@");
// The engine the component declares: the input source's identifier.
inline const QString kEngineName = QStringLiteral("quillvane");
inline const QString kStagingName = QStringLiteral(".QuillvaneInputMethod.installing");
// Where the old copy waits during an update on a file system that cannot swap two folders.
inline const QString kPreviousName = QStringLiteral(".QuillvaneInputMethod.previous");
inline const QString kComponentFileName = QStringLiteral("quillvane.xml");
inline const QString kEnvironmentFileName = QStringLiteral("90-quillvane.conf");
inline const QString kComponentPathVariable = QStringLiteral("IBUS_COMPONENT_PATH");
// Stands in for a version value the information file lacks (U+2014).
inline const QString kMissingVersion = QStringLiteral("\u2014");
} // namespace InputMethodNames

// Where the installer reads and writes, computed once from the environment
// of the user it installs for.
struct InstallerLocations {
    // The input method the program carries; none when it has no place for one.
    std::optional<QString> payload;
    // $XDG_DATA_HOME/quillvane/InputMethods/QuillvaneInputMethod
    QString installed;
    // $XDG_DATA_HOME/ibus/component/quillvane.xml
    QString componentFile;
    // $XDG_CONFIG_HOME/environment.d/90-quillvane.conf
    QString environmentFile;
    // IBus's own component folder, which every component path must keep.
    QString systemComponentFolder;

    bool operator==(const InstallerLocations &) const = default;

    // The folder that holds the installed copy, and the staging copy beside it.
    QString installationFolder() const;
    QString staging() const;
    QString previous() const;
    QString componentFolder() const;

    // The payload beside a program installed as <prefix>/bin/<program>:
    // <prefix>/lib/quillvane/QuillvaneInputMethod (the build tree has the same layout).
    static QString payloadBeside(const QString &programDirectory);
    // The user's locations from HOME, XDG_DATA_HOME and XDG_CONFIG_HOME (a
    // relative XDG value is ignored, as the XDG rules say).
    static InstallerLocations forUser(const QMap<QString, QString> &environment, std::optional<QString> payload,
                                      QString systemComponentFolder);
};

} // namespace quill
