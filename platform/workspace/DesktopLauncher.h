#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace quill {

// Starts the desktop's own programs: a settings panel, the file manager.
class DesktopLauncher {
public:
    virtual ~DesktopLauncher() = default;
    // Starts the program detached with an argument list (never through a
    // shell); true when it started.
    virtual bool start(const QString &program, const QStringList &arguments) = 0;
    // Opens the file manager with the file selected; true when it was asked to.
    virtual bool revealFile(const QString &path) = 0;
};

// The file manager through its D-Bus interface (org.freedesktop.FileManager1),
// else `xdg-open` on the file's folder.
class XdgDesktopLauncher final : public DesktopLauncher {
public:
    bool start(const QString &program, const QStringList &arguments) override;
    bool revealFile(const QString &path) override;
};

} // namespace quill
