// What the registration writes: the component's command line, the component
// path and our environment.d file.

// GLib before Qt: Qt's `signals` keyword clashes with GIO's declarations.
#include <glib.h>

#include "app/shell/installer/ComponentRegistration.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quill::test {
namespace {

using namespace ComponentRegistration;
// The path tests pass this as IBus's own folder, which has to come out as the last entry of the
// component path.
const QString kSystem = QStringLiteral("/usr/share/ibus/component");
const QString kOurs = QStringLiteral("/home/ada/.local/share/ibus/component");

// The arguments the daemon makes of a component's <exec> text: XML
// unescaped, then split by shell rules.
QStringList splitAsTheDaemonDoes(const QByteArray &componentFile)
{
    const QString text = QString::fromUtf8(componentFile);
    // The 6 is the length of the opening tag, so start lands on the first character of the
    // command. The text must contain the tag: a failed search gives -1, and start would then be 5.
    const qsizetype start = text.indexOf(QStringLiteral("<exec>")) + 6;
    QString exec = text.mid(start, text.indexOf(QStringLiteral("</exec>")) - start);
    exec.replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    // The ampersand is unescaped last. Done earlier, an escaped literal such as &amp;lt; would
    // first become &lt; and then wrongly turn into <.
    exec.replace(QStringLiteral("&quot;"), QStringLiteral("\"")).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    gchar **argv = nullptr;
    QStringList arguments;
    // GLib fills argv only when parsing succeeds, so it is read and freed only in this branch.
    // Text with an unclosed quote yields an empty list, which fails the caller's comparison.
    if (g_shell_parse_argv(exec.toUtf8().constData(), nullptr, &argv, nullptr)) {
        for (gchar **argument = argv; *argument; ++argument)
            arguments.append(QString::fromUtf8(*argument));
        g_strfreev(argv);
    }
    return arguments;
}

TEST(ComponentRegistrationTest, CommandLineSurvivesAnyHomeFolderNameAndRefusesControlCharacters)
{
    const QByteArray componentTemplate = "<component><exec>@QUILL_ENGINE_EXEC@</exec></component>";
    // The folders cover a space, a single quote, characters special to XML or the shell, and
    // non-ASCII letters.
    for (const QString &folder : {QStringLiteral("/home/ada/Input Methods"), QStringLiteral("/home/o'brien/x"),
                                  QStringLiteral("/home/a&b <c> \"d\" $HOME `x` \\e/x"), QStringLiteral("/home/ü/输入法")}) {
        const auto commandLine = engineCommandLine(folder);
        ASSERT_TRUE(commandLine) << folder.toStdString();
        const auto file = componentFile(componentTemplate, *commandLine, QStringLiteral("us"));
        ASSERT_TRUE(file);
        EXPECT_FALSE(file->contains("<c>")) << "unescaped XML";
        // Comparing the whole list also proves the split: "/home/ada/Input Methods" has to stay
        // inside one argument, with --ibus as the second and last.
        EXPECT_EQ(splitAsTheDaemonDoes(*file), (QStringList{folder + QStringLiteral("/QuillvaneInputMethod"), QStringLiteral("--ibus")}))
            << folder.toStdString();
    }
    for (const QString &folder : {QStringLiteral("/home/a\nb"), QStringLiteral("/home/a\tb"), QStringLiteral("/home/a\x1b[1mb")})
        EXPECT_FALSE(engineCommandLine(folder)) << folder.toStdString();
}

TEST(ComponentRegistrationTest, TemplateNeedsExactlyOnePlaceholder)
{
    // No placeholder and two placeholders are both refused; the test above covers the single one
    // that is accepted.
    EXPECT_FALSE(componentFile("<component><exec>x</exec></component>", QStringLiteral("'p' --ibus"), QStringLiteral("us")));
    EXPECT_FALSE(componentFile("@QUILL_ENGINE_EXEC@ @QUILL_ENGINE_EXEC@", QStringLiteral("'p' --ibus"), QStringLiteral("us")));
}

TEST(ComponentRegistrationTest, EngineDeclaresTheDesktopsLayoutOrKeepsTheOneInUse)
{
    // A layout passes alone or with one variant after a plus sign. A missing or empty value, an
    // empty variant as in "de+", a second plus sign, markup or a space all give "default", so no
    // such text reaches the component's XML.
    const struct {
        std::optional<QString> listed;
        QString declared;
    } cases[] = {
        {QStringLiteral("us"), QStringLiteral("us")},
        {QStringLiteral("de+nodeadkeys"), QStringLiteral("de+nodeadkeys")},
        {QStringLiteral("us+alt-intl"), QStringLiteral("us+alt-intl")},
        {std::nullopt, QStringLiteral("default")},
        {QStringLiteral(""), QStringLiteral("default")},
        {QStringLiteral("de+"), QStringLiteral("default")},
        {QStringLiteral("a+b+c"), QStringLiteral("default")},
        {QStringLiteral("us</layout><exec>x"), QStringLiteral("default")},
        {QStringLiteral("fr oss"), QStringLiteral("default")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(engineLayout(c.listed), c.declared) << c.listed.value_or(QStringLiteral("none")).toStdString();
    const auto file = componentFile("<exec>@QUILL_ENGINE_EXEC@</exec><layout>@QUILL_ENGINE_LAYOUT@</layout>",
                                    QStringLiteral("'p' --ibus"), QStringLiteral("de+nodeadkeys"));
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->contains("<layout>de+nodeadkeys</layout>")) << file->toStdString();
}

TEST(ComponentRegistrationTest, ComponentPathPutsOursFirstKeepsEveryListedFolderAndIbusOwnLast)
{
    // In the last case the empty entries vanish, our folder moves from the middle to the front,
    // /opt/a and /opt/b keep their order, and the system folder is appended because the list
    // lacked it.
    const struct {
        std::optional<QString> current;
        QString expected;
    } cases[] = {
        {std::nullopt, kOurs + u':' + kSystem},
        {QStringLiteral(""), kOurs + u':' + kSystem},
        {QStringLiteral("/opt/a"), kOurs + QStringLiteral(":/opt/a:") + kSystem},
        {kSystem + QStringLiteral(":/opt/a"), kOurs + QStringLiteral(":/opt/a:") + kSystem},
        {QStringLiteral("::/opt/a:") + kOurs + QStringLiteral(":/opt/b:"), kOurs + QStringLiteral(":/opt/a:/opt/b:") + kSystem},
    };
    for (const auto &c : cases)
        EXPECT_EQ(componentPathWith(kOurs, c.current, kSystem), c.expected) << c.current.value_or(QStringLiteral("unset")).toStdString();

    // A colon separates entries, so this folder would be read as two, /home/a and b/component. It
    // is refused, as is one with a line break.
    EXPECT_FALSE(componentPathWith(QStringLiteral("/home/a:b/component"), std::nullopt, kSystem));
    EXPECT_FALSE(componentPathWith(QStringLiteral("/home/a\nb/component"), std::nullopt, kSystem));
}

TEST(ComponentRegistrationTest, ComponentPathWithoutOursFallsBackToUnset)
{
    EXPECT_EQ(componentPathWithout(kOurs, kOurs + QStringLiteral(":/opt/a:") + kSystem, kSystem), QStringLiteral("/opt/a:") + kSystem);
    // Once ours is removed, a list holding only the system folder, or nothing, gives no value at
    // all. In the case above, /opt/a still needs the variable, so it stays.
    EXPECT_EQ(componentPathWithout(kOurs, kOurs + u':' + kSystem, kSystem), std::nullopt);
    EXPECT_EQ(componentPathWithout(kOurs, kOurs, kSystem), std::nullopt);
}

// What systemd's environment.d generator makes of the file, when the machine has it.
std::optional<QString> generatorValue(const QByteArray &fileText)
{
    const QString generator = QStringLiteral("/usr/lib/systemd/user-environment-generators/30-systemd-environment-d-generator");
    if (!QFile::exists(generator))
        return std::nullopt;
    QTemporaryDir config;
    config.isValid();
    QDir(config.path()).mkpath(QStringLiteral("environment.d"));
    QFile file(config.filePath(QStringLiteral("environment.d/90-quillvane.conf")));
    file.open(QIODevice::WriteOnly);
    file.write(fileText);
    // Closing flushes the text to disk before the generator, a separate process, reads it.
    file.close();
    QProcess process;
    // This starts empty, so nothing from the session running the test is inherited, and both
    // variables below point the generator at the temporary folder instead of the user's own
    // configuration.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    environment.insert(QStringLiteral("HOME"), config.path());
    process.setProcessEnvironment(environment);
    process.start(generator, {});
    process.waitForFinished(10'000);
    // The generator prints shell-quoted values when they need it.
    for (const QString &line : QString::fromUtf8(process.readAllStandardOutput()).split(u'\n')) {
        if (!line.startsWith(QStringLiteral("IBUS_COMPONENT_PATH=")))
            continue;
        // The 20 is the length of the prefix matched above, equals sign included.
        QString value = line.mid(20);
        if (!value.startsWith(u'"'))
            return value;
        QString plain;
        // The loop starts after the opening quote and stops before the closing one. A backslash is
        // dropped and the character after it taken as it is, so \$ becomes $.
        for (qsizetype i = 1; i + 1 < value.size(); ++i)
            plain += value[i] == u'\\' ? value[++i] : value[i];
        return plain;
    }
    // An empty string, unlike the nullopt above, means the generator exists but printed no such
    // line. The caller then compares it with a non-empty path and fails.
    return QString();
}

TEST(ComponentRegistrationTest, EnvironmentFileRoundTripsAndSystemdReadsTheSameValue)
{
    const QString awkward = QStringLiteral("/home/o'brien & co/\"x\" $HOME `y` \\z/.local/share/ibus/component:") + kSystem;
    // The second field is tried absent, as text with a dollar sign, and empty.
    for (const EnvironmentFile &file : {EnvironmentFile{awkward, std::nullopt}, EnvironmentFile{awkward, QStringLiteral("/opt/a:$B")},
                                        EnvironmentFile{kOurs, QString()}}) {
        const QByteArray text = environmentFileText(file);
        EXPECT_EQ(parseEnvironmentFile(text), file) << text.toStdString();
        // Without the generator on the machine only the round trip through our own parser is
        // checked.
        if (const auto seen = generatorValue(text)) {
            EXPECT_EQ(*seen, file.componentPath) << text.toStdString();
        }
    }
    // A bare assignment, though valid for systemd, is not accepted as a file of ours.
    EXPECT_EQ(parseEnvironmentFile("IBUS_COMPONENT_PATH=/x\n"), std::nullopt);
}

} // namespace
} // namespace quill::test
