#pragma once

#include <QByteArray>
#include <QString>

#include <expected>
#include <optional>

namespace quill::ComponentRegistration {

// What registering the installed copy with IBus writes: the component file's
// command line, the component path the daemon reads, and the environment.d
// file that gives that path to the next session. Pure functions; a refusal
// carries the reason in English.

// The command line IBus starts the engine with: the program's path quoted by
// shell rules (the daemon splits the line that way), then "--ibus". A path
// with a control character is refused.
std::expected<QString, QString> engineCommandLine(const QString &installedFolder);

// The layout the engine declares: the desktop's `layout` (GNOME applies the
// keyboard options, our Caps Lock trigger among them, only with a layout it
// knows), or IBus's "default" (keep the layout in use) where the desktop names
// none or names something no layout identifier looks like.
QString engineLayout(const std::optional<QString> &layout);

// The component file: the template with its one command-line placeholder
// replaced by the command line, and its layout placeholder by the layout,
// escaped for XML.
std::expected<QByteArray, QString> componentFile(const QByteArray &componentTemplate, const QString &commandLine,
                                                 const QString &layout);

// The component path with our folder first, then every folder the current
// value lists, then IBus's own folder (always listed, or every other input
// method would disappear). A folder of ours holding ":" (the separator) or a
// control character is refused.
std::expected<QString, QString> componentPathWith(const QString &ourFolder, const std::optional<QString> &current,
                                                  const QString &systemFolder);
// The current value without our folder; none (unset) when nothing but IBus's
// own folder is left, which is the daemon's default anyway.
std::optional<QString> componentPathWithout(const QString &ourFolder, const QString &current, const QString &systemFolder);

// Our environment.d file: the variable's value, and the session's value from
// before our first install (none: it was unset), kept so that the uninstall
// can put it back.
struct EnvironmentFile {
    QString componentPath;
    std::optional<QString> earlierValue;

    bool operator==(const EnvironmentFile &) const = default;
};

QByteArray environmentFileText(const EnvironmentFile &file);
// None when the text is not a file we wrote.
std::optional<EnvironmentFile> parseEnvironmentFile(const QByteArray &text);

} // namespace quill::ComponentRegistration
