// The installer's command, as scripts/install and scripts/uninstall run it.

#include "app/shell/installer/SetupCommand.h"
#include "tests/app/shell/installer/InstallerFixture.h"

namespace quill::test {
namespace {

class SetupCommandTest : public InstallerFixture {
public:
    int run(const QStringList &arguments)
    {
        out.clear();
        err.clear();
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        return driveFlow(clock, SetupCommand::run(arguments, services(), &outStream, &errStream));
    }

    QString out;
    QString err;
};

TEST_F(SetupCommandTest, InstallStatusAndUninstall)
{
    writePayload();
    EXPECT_EQ(run({QStringLiteral("install")}), SetupCommand::kSucceeded);
    EXPECT_EQ(out, QStringLiteral("Installed but not enabled: 1.0 (57). Add \"Quillvane\" to your input sources.\n"));
    sources.engines = QStringList{InputMethodNames::kEngineName};
    EXPECT_EQ(run({QStringLiteral("status")}), SetupCommand::kSucceeded);
    EXPECT_EQ(out, QStringLiteral("Installed and enabled: 1.0 (57)\n"));
    EXPECT_EQ(run({QStringLiteral("uninstall")}), SetupCommand::kSucceeded);
    EXPECT_EQ(out, QStringLiteral("Not installed\n"));
    EXPECT_EQ(run({QStringLiteral("status")}), SetupCommand::kFailed);
}

TEST_F(SetupCommandTest, FailuresAndAMissingDaemonHaveTheirOwnStatus)
{
    EXPECT_EQ(run({QStringLiteral("install")}), SetupCommand::kFailed);
    EXPECT_EQ(err, QStringLiteral("Installation failed: The embedded Quillvane input method is missing.\n"));

    writePayload();
    daemon.engines.reset();
    EXPECT_EQ(run({QStringLiteral("install")}), SetupCommand::kNotRegistered);
    EXPECT_TRUE(out.startsWith(QStringLiteral("Installed, but IBus does not list it")));
}

TEST_F(SetupCommandTest, AnythingElseIsAUsageError)
{
    for (const QStringList &arguments : {QStringList(), QStringList{QStringLiteral("remove")},
                                         QStringList{QStringLiteral("install"), QStringLiteral("now")}}) {
        EXPECT_EQ(run(arguments), SetupCommand::kUsage) << arguments.join(u' ').toStdString();
        EXPECT_TRUE(err.startsWith(QStringLiteral("usage: quillvane-setup")));
    }
    EXPECT_TRUE(files.calls.isEmpty());
}

} // namespace
} // namespace quill::test
