/*
 * Runs the gsettings command to read or replace GNOME's keyboard options, turning its printed list
 * into a QStringList and back. Both functions block until the tool ends or ten seconds pass.
 */
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>

#include <optional>

namespace quill::test {

// GNOME's option list as the user's tools read and write it (gsettings), in
// the settings that `environment` names.
inline std::optional<QStringList> gnomeOptionList(const QProcessEnvironment &environment)
{
    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral("gsettings"), {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.input-sources"),
                                            QStringLiteral("xkb-options")});
    if (!tool.waitForFinished(10'000) || tool.exitCode() != 0)
        return std::nullopt;
    QStringList options;
    // Takes the text between each pair of single quotes, so ['a:b', 'c:d'] gives a:b and c:d. An
    // empty list prints no quotes and gives an empty QStringList, distinct from the nullopt of a
    // failed call.
    static const QRegularExpression quoted(QStringLiteral("'([^']*)'"));
    for (const QRegularExpressionMatch &match : quoted.globalMatch(QString::fromUtf8(tool.readAllStandardOutput())))
        options.append(match.captured(1));
    return options;
}

inline bool setGnomeOptionList(const QProcessEnvironment &environment, const QStringList &options)
{
    QStringList quoted;
    // Options a:b and c:d are sent as ['a:b', 'c:d'], and no options as [], which empties the
    // setting.
    for (const QString &option : options)
        quoted.append(u'\'' + option + u'\'');
    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral("gsettings"), {QStringLiteral("set"), QStringLiteral("org.gnome.desktop.input-sources"),
                                            QStringLiteral("xkb-options"), u'[' + quoted.join(QStringLiteral(", ")) + u']'});
    return tool.waitForFinished(10'000) && tool.exitCode() == 0;
}

} // namespace quill::test
