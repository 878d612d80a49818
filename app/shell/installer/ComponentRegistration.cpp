/*
 * Composes the texts through which IBus finds and starts the engine, and reads one of them back.
 * For an install, the command line and the layout go into the component file, and the component
 * path goes into the environment file. For an uninstall, parsing that file yields the session's
 * earlier value to put back. Nothing here touches the disk or the session: callers read and write,
 * and refusals come back as values.
 */
#include "app/shell/installer/ComponentRegistration.h"

#include "app/shell/installer/InstallerLocations.h"
#include "platform/json/Json.h"

#include <QList>
#include <QStringView>

#include <algorithm>
#include <QStringList>

namespace quill::ComponentRegistration {

namespace {

// Line breaks count too: one in a path would split the assignment in the environment file, which
// is read line by line.
bool hasControlCharacter(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

// Writer and parser share this text: with a changed label, files already written no longer parse
// and the value they keep is lost.
const QString kEarlierValueLabel = QStringLiteral("# Session value before the first install: ");
const QString kAssignment = InputMethodNames::kComponentPathVariable + QStringLiteral("=\"");

// The quoting of environment.d: inside double quotes a backslash escapes
// '"', '\' and '`', and "$$" is a dollar sign ("\$" would still expand).
QString quotedForEnvironmentFile(const QString &value)
{
    QString quoted;
    for (const QChar c : value) {
        if (c == u'"' || c == u'\\' || c == u'`')
            quoted += u'\\';
        else if (c == u'$')
            quoted += u'$';
        quoted += c;
    }
    return quoted;
}

// Undoes the quoting: the character after a backslash or dollar sign is taken as it stands, so
// a$$b gives a$b. A bare double quote, or an unpaired backslash or dollar sign at the very end,
// refuses the text.
std::optional<QString> unquotedFromEnvironmentFile(const QString &quoted)
{
    QString value;
    for (qsizetype i = 0; i < quoted.size(); ++i) {
        const QChar c = quoted[i];
        if ((c == u'\\' || c == u'$') && i + 1 < quoted.size()) {
            value += quoted[++i];
        } else if (c == u'"' || c == u'\\' || c == u'$') {
            return std::nullopt;
        } else {
            value += c;
        }
    }
    return value;
}

} // namespace

std::expected<QString, QString> engineCommandLine(const QString &installedFolder)
{
    const QString program = installedFolder + u'/' + InputMethodNames::kEngineProgram;
    if (hasControlCharacter(program))
        return std::unexpected(QStringLiteral("the program's path holds a control character"));
    // Inside single quotes nothing is special; a quote itself closes them,
    // is escaped, and opens them again.
    QString quoted = program;
    // /a'b becomes /a'\''b before the outer quotes go on.
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + QStringLiteral("' --ibus");
}

QString engineLayout(const std::optional<QString> &layout)
{
    // GNOME's identifiers: a layout and maybe "+" and its variant ("us",
    // "de+nodeadkeys", "us+alt-intl"), in ASCII letters, digits, "_" and "-".
    const auto isNamePart = [](QStringView part) {
        return !part.isEmpty() && part.size() <= 64 && std::all_of(part.begin(), part.end(), [](QChar c) {
            return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'
                || c == u'-';
        });
    };
    // No layout splits into one empty part, which fails the check, so the dereference below is
    // reached only with a value. "us+" fails through its empty second part.
    const QStringList parts = layout.value_or(QString()).split(u'+');
    if (parts.size() > 2 || !std::all_of(parts.begin(), parts.end(), isNamePart))
        return QStringLiteral("default");
    return *layout;
}

std::expected<QByteArray, QString> componentFile(const QByteArray &componentTemplate, const QString &commandLine,
                                                 const QString &layout)
{
    QString text = QString::fromUtf8(componentTemplate);
    if (text.count(InputMethodNames::kExecPlaceholder) != 1)
        return std::unexpected(QStringLiteral("the component template does not hold one command-line placeholder"));
    // The XML escaping leaves the shell's single quotes as they are; an ampersand in the path
    // becomes an entity, which an XML reader turns back.
    text.replace(InputMethodNames::kExecPlaceholder, commandLine.toHtmlEscaped());
    text.replace(InputMethodNames::kLayoutPlaceholder, layout.toHtmlEscaped());
    return text.toUtf8();
}

std::expected<QString, QString> componentPathWith(const QString &ourFolder, const std::optional<QString> &current,
                                                  const QString &systemFolder)
{
    if (ourFolder.contains(u':'))
        return std::unexpected(QStringLiteral("the component folder's path holds \":\""));
    if (hasControlCharacter(ourFolder))
        return std::unexpected(QStringLiteral("the component folder's path holds a control character"));
    // With ours /o, system /s and current /a:/s:/o:/a, the result is /o:/a:/s. Feeding that back
    // in gives the same path, so a repeated install adds nothing.
    QStringList folders{ourFolder};
    for (const QString &folder : current.value_or(QString()).split(u':', Qt::SkipEmptyParts)) {
        if (folder != systemFolder && !folders.contains(folder))
            folders.append(folder);
    }
    folders.append(systemFolder);
    return folders.join(u':');
}

std::optional<QString> componentPathWithout(const QString &ourFolder, const QString &current, const QString &systemFolder)
{
    QStringList folders = current.split(u':', Qt::SkipEmptyParts);
    folders.removeAll(ourFolder);
    // /o:/a:/s becomes /a:/s, while /o:/s leaves only the system folder and gives none.
    if (folders.isEmpty() || folders == QStringList{systemFolder})
        return std::nullopt;
    return folders.join(u':');
}

QByteArray environmentFileText(const EnvironmentFile &file)
{
    // JSON null records an unset variable, as distinct from one set to an empty string. JSON also
    // escapes line breaks, so the value stays on its one comment line.
    const QJsonValue earlier = file.earlierValue ? QJsonValue(*file.earlierValue) : QJsonValue(QJsonValue::Null);
    return QStringLiteral("# Lets the user's IBus daemon find the Quillvane input method.\n"
                          "# Written by the Quillvane installer, which removes it again on uninstall.\n")
               .toUtf8()
        + kEarlierValueLabel.toUtf8() + json::encodeValue(earlier) + '\n' + kAssignment.toUtf8()
        + quotedForEnvironmentFile(file.componentPath).toUtf8() + "\"\n";
}

std::optional<EnvironmentFile> parseEnvironmentFile(const QByteArray &text)
{
    // The outer optional says whether the label line was seen, the inner one whether the variable
    // was set.
    std::optional<std::optional<QString>> earlier;
    std::optional<QString> componentPath;
    for (const QString &line : QString::fromUtf8(text).split(u'\n')) {
        if (line.startsWith(kEarlierValueLabel)) {
            const auto value = json::parseValue(line.mid(kEarlierValueLabel.size()).toUtf8());
            if (!value || !(value->isString() || value->isNull()))
                return std::nullopt;
            // Null gives a filled outer optional with an empty inner one; assigning a bare
            // std::nullopt would clear the outer, and the file would be refused.
            earlier = value->isString() ? std::optional(value->toString()) : std::nullopt;
        } else if (line.startsWith(kAssignment) && line.endsWith(u'"')) {
            componentPath = unquotedFromEnvironmentFile(line.mid(kAssignment.size(), line.size() - kAssignment.size() - 1));
        }
    }
    if (!earlier || !componentPath)
        return std::nullopt;
    return EnvironmentFile{*componentPath, *earlier};
}

} // namespace quill::ComponentRegistration
