// The installer's command, as scripts/install and scripts/uninstall run it.

#include "app/shell/installer/SetupCommand.h"
#include "app/shell/model/MacOnboardingRecord.h"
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
    EXPECT_EQ(run({QStringLiteral("install")}), SetupCommand::kIbusNotRunning);
    EXPECT_EQ(out, QStringLiteral("Installed (1.0 (57)), but IBus is not running: Quillvane appears once it runs (log "
                                  "in to a desktop that uses IBus, or run 'ibus-daemon -drx')\n"));
    EXPECT_EQ(run({QStringLiteral("status")}), SetupCommand::kIbusNotRunning);

    // A daemon that answers without our engine: something to repair.
    daemon.engines = QStringList();
    EXPECT_EQ(run({QStringLiteral("status")}), SetupCommand::kFailed);
    EXPECT_EQ(out, QStringLiteral("Installed, but IBus does not list it: install again to repair it\n"));
}

// What the settings application's next start shows of its setup guide, as
// scripts/run tells it after opening them.
TEST_F(SetupCommandTest, GuideSaysWhatTheSettingsNextStartShows)
{
    namespace Record = MacOnboardingRecord;
    suites.setCannotOpen(Record::kSuiteName); // the application never ran
    EXPECT_EQ(run({QStringLiteral("guide")}), SetupCommand::kSucceeded);
    EXPECT_EQ(out, QStringLiteral("open\n"));
    suites.setCannotOpen(Record::kSuiteName, false);
    const auto app = suites.suite(Record::kSuiteName);
    const struct {
        std::optional<qint64> version;
        std::optional<bool> completed;
        const char *word;
    } cases[] = {
        {std::nullopt, std::nullopt, "open\n"},
        {Record::kDoneVersion, true, "completed\n"},
        {Record::kDoneVersion, std::nullopt, "deferred\n"},
        // Reopened from the input-method page after it was finished.
        {0, true, "open\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.word);
        app->remove(Record::kVersionKey);
        app->remove(Record::kDidCompleteKey);
        if (c.version)
            app->seed(Record::kVersionKey, *c.version);
        if (c.completed)
            app->seed(Record::kDidCompleteKey, *c.completed);
        EXPECT_EQ(run({QStringLiteral("guide")}), SetupCommand::kSucceeded);
        EXPECT_EQ(out, QString::fromLatin1(c.word));
        EXPECT_EQ(err, QString());
    }
    EXPECT_TRUE(files.calls.isEmpty());
}

// Selecting, as scripts/run does on GNOME: the installed input method among
// the desktop's sources and the one it selects itself, never the daemon's
// engine set behind its back; nothing written for a missing installation.
TEST_F(SetupCommandTest, SelectMakesItTheSourceTheDesktopSelects)
{
    const QString engine = InputMethodNames::kEngineName;
    EXPECT_EQ(run({QStringLiteral("select")}), SetupCommand::kFailed);
    EXPECT_TRUE(err.startsWith(QStringLiteral("Nothing selected: "))) << err.toStdString();
    EXPECT_TRUE(sources.calls.isEmpty());

    writePayload();
    ASSERT_EQ(run({QStringLiteral("install")}), SetupCommand::kSucceeded);
    daemon.calls.clear();
    EXPECT_EQ(run({QStringLiteral("select")}), SetupCommand::kSucceeded);
    EXPECT_EQ(sources.calls, (QStringList{u"enable "_qs + engine, u"select "_qs + engine}));
    EXPECT_EQ(sources.selected, engine);
    EXPECT_EQ(sources.engines, QStringList{engine});
    EXPECT_TRUE(daemon.calls.filter(QStringLiteral("setGlobalEngine")).isEmpty()) << daemon.calls.join(u", ").toStdString();

    // A daemon that does not respond keeps no one from it: GNOME reads its sources when IBus next starts.
    daemon.engines.reset();
    daemon.unanswered = IbusDaemonFailure::notAnswering;
    sources.calls.clear();
    EXPECT_EQ(run({QStringLiteral("select")}), SetupCommand::kSucceeded) << err.toStdString();
    EXPECT_EQ(sources.calls, (QStringList{u"enable "_qs + engine, u"select "_qs + engine}));

    sources.refuseWrites = true;
    EXPECT_EQ(run({QStringLiteral("select")}), SetupCommand::kFailed);
    EXPECT_EQ(err, QStringLiteral("Nothing selected: the desktop's input-source setting could not be read or stored.\n"));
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
