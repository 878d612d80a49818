// The install and uninstall procedures on temporary folders and fakes of the
// daemon, the desktop's setting and the session manager, in virtual time.

#include "app/shell/installer/ComponentRegistration.h"
#include "app/shell/installer/InstallerPlatform.h"
#include "platform/keyboard/CapsOptionRecord.h"
#include "tests/app/shell/installer/InstallerFixture.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <cerrno>
#include <functional>
#include <unistd.h>

namespace quill::test {
namespace {

using namespace std::chrono_literals;
using State = InputMethodInstallationState;
using Kind = InputMethodInstallerError::Kind;
const QString kEngine = InputMethodNames::kEngineName;

// The input method's record of the user's options, as it leaves it (a list
// of Caps options alone is what older versions recorded).
void recordUsersOptions(FakePreferenceSuites &suites, const QStringList &options)
{
    // A failed ASSERT leaves this helper only; the calling test continues with the failure noted.
    ASSERT_TRUE(CapsOptionRecord(suites).save(options));
}

class InstallerTest : public InstallerFixture {
public:
    QString componentFolder() { return locations().componentFolder(); }
    // The variable's value after an install for a user who had none: our folder first, then the
    // system's. Without the second part the daemon would lose the engines installed for the whole
    // machine.
    QString ourPath() { return componentFolder() + u':' + kSystemComponents; }
    QString installedVersion() { return InputMethodInstaller::bundleVersion(files, locations().installed); }
    // An earlier install of version 1.0 (56), registered, enabled and running.
    void arrangeUpdate(const std::optional<QString> &current)
    {
        // Payload 1.0 (57) against installed 1.0 (56): the build number alone makes this an
        // update.
        writePayload();
        writeInstalled(QStringLiteral("1.0"), QStringLiteral("56"));
        daemon.engines->append(kEngine);
        // The engine in use before the update. It decides whether the install selects ours again
        // afterwards; std::nullopt means that none is in use.
        daemon.global = current;
        sources.engines = QStringList{QStringLiteral("anthy"), kEngine};
    }
    // Gives std::nullopt for a success, so comparing with an expected kind also fails when the
    // install unexpectedly went through, without reading an error that is not there.
    std::optional<Kind> failure(const InstallerResult &result) { return result ? std::nullopt : std::optional(result.error().kind); }
};

// A first install makes the engine available and leaves the choice to the user: the state says
// installed but not enabled, the desktop's sources get no call and the daemon's current engine
// stays unset.
TEST_F(InstallerTest, FirstInstallCopiesAndRegistersButEnablesNothing)
{
    writePayload();
    const InstallerResult result = install();
    ASSERT_TRUE(result) << result.error().errorDescription().toStdString();
    EXPECT_EQ(*result, State::installed(QStringLiteral("1.0 (57)"), false));

    // The copy keeps its modes; the staging folder is gone.
    const QFileInfo program(locations().installed + u'/' + InputMethodNames::kEngineProgram);
    EXPECT_TRUE(program.isExecutable());
    EXPECT_FALSE(QFileInfo::exists(locations().staging()));
    // The component starts the installed program; IBus's own folder stays listed.
    EXPECT_TRUE(readFile(locations().componentFile).contains(QString(u'\'' + program.filePath() + QStringLiteral("' --ibus")).toUtf8()));
    // The session's variable and the environment.d file must carry the same value: the first
    // serves the running session, the second the sessions that start later.
    EXPECT_EQ(session.values->value(InputMethodNames::kComponentPathVariable), ourPath());
    const auto environment = ComponentRegistration::parseEnvironmentFile(readFile(locations().environmentFile));
    // The second member is the value from before the install. It is empty here because the session
    // had none, and uninstall later relies on that to unset the variable.
    EXPECT_EQ(environment, (ComponentRegistration::EnvironmentFile{ourPath(), std::nullopt}));
    // The whole list is compared, so this also fixes the order, cache before restart, and shows
    // that no engine was selected.
    EXPECT_EQ(daemon.calls, (QStringList{QStringLiteral("writeUserCache ") + ourPath(), QStringLiteral("restart")}));
    EXPECT_TRUE(sources.calls.isEmpty());
    EXPECT_FALSE(daemon.global);
}

// Selected again the desktop's own way too: GNOME Shell takes the first of
// its recent sources as the restarted daemon becomes ready to it.
TEST_F(InstallerTest, UpdateWhileCurrentSelectsItAgain)
{
    arrangeUpdate(kEngine);
    // The list lacks our engine for the first checks, so an install that looked once after the
    // restart would fail here.
    daemon.checksUntilListed = 3; // the restarted daemon needs a moment
    std::optional<QString> selectedAtRestart;
    // Notes the desktop's selection at the moment of the restart. After the install it would be
    // too late to tell whether the selection came before or after.
    daemon.onRestart = [this, &selectedAtRestart] { selectedAtRestart = sources.selected; };
    const InstallerResult result = install();
    ASSERT_TRUE(result) << result.error().errorDescription().toStdString();
    EXPECT_EQ(*result, State::installed(QStringLiteral("1.0 (57)"), true));
    // Still enabled after the restart: confirmed without an enable call.
    EXPECT_EQ(sources.calls, QStringList{u"select quillvane"_qs});
    // The desktop's selection has to be in place before the daemon restarts, because the shell
    // reads its recent sources when the new daemon appears.
    EXPECT_EQ(selectedAtRestart, kEngine);
    // The daemon's own selection comes last, since a restart would discard one made earlier.
    EXPECT_EQ(daemon.calls.last(), QStringLiteral("setGlobalEngine quillvane"));
    EXPECT_EQ(daemon.global, kEngine);
}

TEST_F(InstallerTest, UpdateWhileAnotherSourceIsCurrentSelectsNothing)
{
    // Ours is enabled but anthy is in use, so the update must replace the files without pulling
    // the user away from the current source.
    arrangeUpdate(QStringLiteral("anthy"));
    ASSERT_TRUE(install());
    EXPECT_FALSE(daemon.calls.contains(QStringLiteral("setGlobalEngine quillvane")));
    EXPECT_EQ(sources.selected, std::nullopt);
    EXPECT_EQ(installedVersion(), QStringLiteral("1.0 (57)"));
}

TEST_F(InstallerTest, UpdateEnablesAgainWhatTheRestartDropped)
{
    // With no engine in use nothing is selected again, which leaves the enable call as the one
    // entry in the log of the sources.
    arrangeUpdate(std::nullopt);
    // Plays a desktop that loses our entry when the daemon restarts. The hook stays set for the
    // second install below, so that one has to enable again too.
    daemon.onRestart = [this] { sources.engines = QStringList{QStringLiteral("anthy")}; };
    ASSERT_TRUE(install());
    EXPECT_EQ(sources.calls, QStringList{QStringLiteral("enable quillvane")});
    EXPECT_EQ(sources.engines, (QStringList{QStringLiteral("anthy"), kEngine}));

    // Refused: the update stops there.
    arrangeUpdate(std::nullopt);
    // The restart still drops the engine through the hook, but now putting it back is refused, and
    // the install reports that instead of a success with a disabled engine.
    sources.refuseWrites = true;
    EXPECT_EQ(failure(install()), Kind::enablingFailed);
}

TEST_F(InstallerTest, SelectionThatDoesNotTakeFails)
{
    arrangeUpdate(kEngine);
    // The daemon accepts the call but the current engine does not become ours. The answer to the
    // call is therefore not enough; the install has to ask for the current engine and see ours.
    daemon.selectionSticks = false;
    EXPECT_EQ(failure(install()), Kind::selectionNotConfirmed);
    arrangeUpdate(kEngine);
    // Here the call itself is refused. selectionSticks is still false, so the different kind shows
    // that a refusal is reported before any confirmation is tried.
    daemon.refuseSelection = true;
    EXPECT_EQ(failure(install()), Kind::selectionFailed);
}

TEST_F(InstallerTest, StagingLeftoverIsRemovedFirst)
{
    writePayload();
    QDir().mkpath(locations().staging());
    // A stray file from an install that was cut short. If the new copy were written over the old
    // staging folder, this file would move into the installed copy with it.
    writeFile(locations().staging() + QStringLiteral("/leftover"), "x");
    ASSERT_TRUE(install());
    EXPECT_FALSE(QFileInfo::exists(locations().staging()));
    EXPECT_FALSE(QFileInfo::exists(locations().installed + QStringLiteral("/leftover")));
}

TEST_F(InstallerTest, RegistrationThatNeverAppearsGivesUpAfterFortyChecksInVirtualTime)
{
    writePayload();
    // The restarted daemon answers but does not list our engine, so the checks run to their limit.
    daemon.enginesAfterRestart = QStringList{QStringLiteral("xkb:us::eng")};
    QElapsedTimer real;
    real.start();
    const InstallerResult result = install();
    EXPECT_EQ(failure(result), Kind::sourceNotFound);
    // Exact, because the clock is virtual: a change in the number of checks or in the pause
    // between them shows up here.
    EXPECT_EQ(elapsed(), 10s);
    EXPECT_LT(real.elapsed(), 5000) << "the waits must not sleep for real";
    // The new copy stays installed.
    EXPECT_EQ(installedVersion(), QStringLiteral("1.0 (57)"));
}

// Every row must fail while nothing has happened yet: no file operation, no daemon call, and the
// older copy still in place. A check moved behind the first copy or cache write would break this.
TEST_F(InstallerTest, UnusablePayloadFailsBeforeAnythingIsTouched)
{
    struct Case {
        const char *name;
        std::function<void(InstallerTest &)> arrange;
        Kind expected;
    };
    const QList<Case> cases{
        {"no payload", [](auto &) {}, Kind::embeddedBundleMissing},
        {"another identifier",
         [](auto &t) { t.writeCopy(*t.locations().payload, QStringLiteral("1.0"), QStringLiteral("57"), QStringLiteral("org.example.Other")); },
         Kind::invalidEmbeddedBundle},
        {"no component template",
         [](auto &t) { t.writePayload(); QFile::remove(*t.locations().payload + u'/' + InputMethodNames::kComponentTemplate); },
         Kind::invalidEmbeddedBundle},
        {"a template without its placeholder",
         [](auto &t) { t.writePayload(); t.writeFile(*t.locations().payload + u'/' + InputMethodNames::kComponentTemplate, "<component/>"); },
         Kind::invalidEmbeddedBundle},
        {"an administrator's current cache without our folder",
         [](auto &t) { t.writePayload(); t.daemon.systemCache = QStringList{kSystemComponents}; },
         Kind::registrationHidden},
    };
    for (const Case &c : cases) {
        // Clears the disk at the start of the row rather than at its end, so the state of the last
        // row is left when the loop is done. SetUp then makes the folders again.
        QDir(root()).removeRecursively();
        SetUp();
        // SetUp does not clear the recorded calls, and the checks below need logs that hold this
        // row's install alone.
        files.calls.clear();
        daemon.calls.clear();
        c.arrange(*this);
        // An older copy, 0.9 (57), so that there is something an early step could damage; an
        // unchanged version afterwards shows that it was left alone.
        writeInstalled(QStringLiteral("0.9"));
        EXPECT_EQ(failure(install()), c.expected) << c.name;
        EXPECT_TRUE(files.calls.isEmpty()) << c.name << ": " << files.calls.join(u", ").toStdString();
        EXPECT_TRUE(daemon.calls.isEmpty()) << c.name;
        EXPECT_EQ(installedVersion(), QStringLiteral("0.9 (57)")) << c.name;
        // SetUp does not reset this field. A row added after the one that sets it would otherwise
        // also see the administrator's cache.
        daemon.systemCache.reset();
    }
}

TEST_F(InstallerTest, SystemCacheThatListsOurFolderDoesNotStopTheInstall)
{
    writePayload();
    // The same kind of cache as in the refused row above, but with our folder in it. What counts
    // is whether the cache covers our folder, not whether it exists.
    daemon.systemCache = QStringList{kSystemComponents, componentFolder()};
    EXPECT_TRUE(install());
}

TEST_F(InstallerTest, FailedSwapLeavesTheOldCopyInstalled)
{
    writePayload();
    writeInstalled(QStringLiteral("0.9"));
    // EIO is a real failure of the swap, so the install stops and does not try another way.
    // Compare EINVAL in the next test, which leads to the way with renames.
    files.failOn(QStringLiteral("exchange"), InputMethodNames::kStagingName, EIO);
    const InstallerResult result = install();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().fileError->operation, QStringLiteral("exchange"));
    EXPECT_EQ(installedVersion(), QStringLiteral("0.9 (57)"));
    // Registration follows the files: with the old copy still in place, neither the cache nor the
    // daemon is touched.
    EXPECT_TRUE(daemon.calls.isEmpty());
}

TEST_F(InstallerTest, WithoutAtomicSwapTheOldCopyStepsAsideAndComesBackOnFailure)
{
    writePayload();
    writeInstalled(QStringLiteral("0.9"));
    // EINVAL is how a file system answers that cannot exchange two names in one step. It has to
    // hold for both installs below, since each is meant to go the way with renames.
    files.failOn(QStringLiteral("exchange"), InputMethodNames::kStagingName, EINVAL, 2);
    ASSERT_TRUE(install());
    EXPECT_EQ(installedVersion(), QStringLiteral("1.0 (57)"));
    // The old copy is parked under previous() while the new one moves in, and must be gone after a
    // success.
    EXPECT_FALSE(QFileInfo::exists(locations().previous()));

    // The new copy cannot move in: the old one is back in its place.
    writeInstalled(QStringLiteral("0.9"));
    // The rename of the staging folder fails after the old copy has stepped aside. Without the
    // move back, the user would be left with no input method at all.
    files.failOn(QStringLiteral("rename"), InputMethodNames::kStagingName, EACCES);
    EXPECT_EQ(failure(install()), Kind::fileOperationFailed);
    EXPECT_EQ(installedVersion(), QStringLiteral("0.9 (57)"));
}

TEST_F(InstallerTest, ComponentPathKeepsTheUsersFoldersAndRefusesASeparatorInOurs)
{
    writePayload();
    // The user's value names the system folder already, so it must not be added a second time: the
    // result is ours, then /opt/ime/component, then the system folder once.
    const QString users = QStringLiteral("/opt/ime/component:") + kSystemComponents;
    session.values->insert(InputMethodNames::kComponentPathVariable, users);
    ASSERT_TRUE(install());
    const QString expected = componentFolder() + QStringLiteral(":/opt/ime/component:") + kSystemComponents;
    EXPECT_EQ(session.values->value(InputMethodNames::kComponentPathVariable), expected);
    EXPECT_EQ(daemon.cachedComponentPath, std::optional(std::optional(expected)));
    // The value from before the install is kept in the environment.d file, where a later uninstall
    // can find it even from a new process.
    EXPECT_EQ(ComponentRegistration::parseEnvironmentFile(readFile(locations().environmentFile))->earlierValue, users);

    // An update keeps the value from before the first install.
    ASSERT_TRUE(install());
    EXPECT_EQ(ComponentRegistration::parseEnvironmentFile(readFile(locations().environmentFile))->earlierValue, users);

    // Without a session manager the program's own environment is the user's value.
    session.values.reset();
    processEnvironment.insert(InputMethodNames::kComponentPathVariable, QStringLiteral("/srv/component"));
    // The file still records the earlier value. With it gone, the install has to take the user's
    // value from the program's environment.
    QFile::remove(locations().environmentFile);
    ASSERT_TRUE(install());
    // This value lacks the system folder, so it is added at the end: ours, /srv/component,
    // /usr/share/ibus/component.
    EXPECT_EQ(daemon.cachedComponentPath, std::optional(std::optional(componentFolder() + QStringLiteral(":/srv/component:") + kSystemComponents)));

    InputMethodInstallerServices s = services();
    // A colon separates folders in the variable, so a path with "a:b" in it would be read as two
    // folders. The install refuses it before the first file operation.
    s.locations.componentFile = home() + QStringLiteral("/a:b/quillvane.xml");
    files.calls.clear();
    const InstallerResult refused = driveFlow(clock, InputMethodInstaller::install(s));
    EXPECT_EQ(failure(refused), Kind::unusableLocation);
    EXPECT_TRUE(files.calls.isEmpty());
}

// Also where the daemon that runs does not respond: a restart goes through
// it, and would not reach it either.
TEST_F(InstallerTest, WithoutADaemonTheRegistrationWaitsForTheNextOne)
{
    for (const IbusDaemonFailure failure : {IbusDaemonFailure::notRunning, IbusDaemonFailure::notAnswering}) {
        // Gives the daemon its list back and the home folder if needed; the lines below then take
        // the list away for this pass.
        SetUp();
        writePayload();
        daemon.engines.reset();
        daemon.unanswered = failure;
        daemon.calls.clear();
        const InstallerResult result = install();
        ASSERT_TRUE(result);
        const QString version = QStringLiteral("1.0 (57)");
        // The files are in place either way. The two states differ so that the user can be told
        // whether the daemon is absent or hangs.
        EXPECT_EQ(*result, failure == IbusDaemonFailure::notRunning ? State::ibusNotRunning(version)
                                                                    : State::ibusNotAnswering(version));
        // The cache is still written, so the next daemon can find the engine, but no restart is
        // attempted.
        EXPECT_EQ(daemon.calls, QStringList{QStringLiteral("writeUserCache ") + ourPath()});
        EXPECT_TRUE(QFileInfo::exists(locations().componentFile));
        // The clock is not reset between the passes, so zero in the second one shows that neither
        // waited for a list that cannot come.
        EXPECT_EQ(elapsed(), 0ms);
    }
}

TEST_F(InstallerTest, FailedCacheOrRestartIsARegistrationFailure)
{
    writePayload();
    // The tool ran and ended with 1; for a finished process the exit code decides.
    daemon.writeCacheResult = {ProcessResult::Outcome::exited, 1, "no permission"};
    EXPECT_EQ(failure(install()), Kind::registrationFailed);
    daemon.writeCacheResult = {ProcessResult::Outcome::exited, 0, {}};
    // The cache succeeds again, so the failure comes from the restart. It did not finish, and the
    // message names the outcome in place of an exit code.
    daemon.restartResult = {ProcessResult::Outcome::timedOut, -1, {}};
    const InstallerResult result = install();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().errorDescription(), QStringLiteral("Registering the input method with IBus failed: ibus restart timedOut."));
}

TEST_F(InstallerTest, UninstallRemovesEveryFileOfOursAndGivesTheSessionItsValueBack)
{
    writePayload();
    const QString users = QStringLiteral("/opt/ime/component");
    session.values->insert(InputMethodNames::kComponentPathVariable, users);
    ASSERT_TRUE(install());
    // The install enabled nothing, so the test plays the user who added the engine afterwards.
    sources.engines = QStringList{QStringLiteral("anthy"), kEngine};
    // The input method left its trigger in place and the option it displaced on record.
    keyboardOptions.setStored({QStringLiteral("compose:ralt"), QStringLiteral("caps:none")});
    recordUsersOptions(suites, {QStringLiteral("caps:escape")});
    // Drops the calls of the install, so the list compared below holds what uninstall did and
    // nothing else.
    daemon.calls.clear();

    const InstallerResult result = uninstall();
    ASSERT_TRUE(result) << result.error().errorDescription().toStdString();
    EXPECT_EQ(*result, State::notInstalled());
    EXPECT_EQ(sources.engines, QStringList{QStringLiteral("anthy")});
    // The recorded option takes the place of caps:none, and the user's other option stays where it
    // was.
    EXPECT_EQ(keyboardOptions.stored(), (QStringList{QStringLiteral("compose:ralt"), QStringLiteral("caps:escape")}));
    EXPECT_EQ(CapsOptionRecord(suites).load(), std::nullopt);
    // The user's value comes back exactly as it was, without the system folder that the install
    // had added to it.
    EXPECT_EQ(session.values->value(InputMethodNames::kComponentPathVariable), users);
    // Only the folders IBus and environment.d keep, empty.
    EXPECT_EQ(entriesUnderHome(), (QStringList{QStringLiteral(".config/"), QStringLiteral(".config/environment.d/"),
                                               QStringLiteral(".local/"), QStringLiteral(".local/share/"),
                                               QStringLiteral(".local/share/ibus/"), QStringLiteral(".local/share/ibus/component/")}));
    // The cache is written with the restored value before the restart; written with the old one,
    // it could go on naming our folder.
    EXPECT_EQ(daemon.calls, (QStringList{QStringLiteral("writeUserCache ") + users, QStringLiteral("restart")}));
    EXPECT_EQ(driveFlow(clock, InputMethodInstaller::installationState(services())), State::notInstalled());
}

// A kill between writing a temporary file and renaming it leaves the
// temporary beside our component file or our environment.d file; the user's
// own files there stay, whatever they are called.
TEST_F(InstallerTest, TemporariesOfAnInterruptedWriteGoAndTheUsersFilesBesideOursStay)
{
    writePayload();
    const QString environmentFolder = QFileInfo(locations().environmentFile).path();
    const QString component = InputMethodNames::kComponentFileName;
    const QString environment = InputMethodNames::kEnvironmentFileName;
    QDir().mkpath(componentFolder());
    QDir().mkpath(environmentFolder);
    // Run before every step, because each step removes these two files and the next one needs them
    // again.
    const auto interruptedWrites = [&] {
        writeFile(componentFolder() + QStringLiteral("/.") + component + QStringLiteral(".quillvane-write-q7Zr2a"), "<component");
        writeFile(environmentFolder + QStringLiteral("/.") + environment + QStringLiteral(".quillvane-write-Xm41bT"),
                  "IBUS_COMPONENT_PATH=");
    };
    // Beside ours: the user's copies, a link and a folder of our temporaries'
    // form, and a second name of a file elsewhere.
    const QStringList usersComponentFiles{QStringLiteral("anthy.xml"), component + QStringLiteral(".backup"),
                                          component + QStringLiteral(".Orig01"),
                                          u'.' + component + QStringLiteral(".quillvane-write-L1nk00"),
                                          u'.' + component + QStringLiteral(".quillvane-write-D1r000")};
    // The last name has the form of our temporaries and belongs to an ordinary file, so name and
    // file type alone do not tell it from one of ours.
    const QStringList usersEnvironmentFiles{environment + QStringLiteral(".backup"), environment + QStringLiteral(".old123"),
                                            u'.' + environment + QStringLiteral(".quillvane-write-H4rd00")};
    writeFile(componentFolder() + u'/' + usersComponentFiles[0], "<component/>");
    writeFile(componentFolder() + u'/' + usersComponentFiles[1], "<component>mine</component>");
    writeFile(componentFolder() + u'/' + usersComponentFiles[2], "<component>original</component>");
    ASSERT_TRUE(QFile::link(componentFolder() + u'/' + usersComponentFiles[0], componentFolder() + u'/' + usersComponentFiles[3]));
    ASSERT_TRUE(QDir().mkpath(componentFolder() + u'/' + usersComponentFiles[4]));
    writeFile(environmentFolder + u'/' + usersEnvironmentFiles[0], "MINE=1");
    writeFile(environmentFolder + u'/' + usersEnvironmentFiles[1], "OLD=1");
    const QString elsewhere = root() + QStringLiteral("/users-notes.conf");
    writeFile(elsewhere, "NOTES=1");
    // A hard link: both names share one file, so writing through the name beside ours would change
    // the user's notes elsewhere too.
    ASSERT_EQ(::link(QFile::encodeName(elsewhere).constData(),
                     QFile::encodeName(environmentFolder + u'/' + usersEnvironmentFiles[2]).constData()),
              0);
    const auto entriesIn = [](const QString &folder) {
        QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        names.sort();
        return names;
    };
    const auto sorted = [](QStringList names) {
        names.sort();
        return names;
    };

    // The order matters: the second run is an update because the first one installed, and
    // uninstall needs what they left.
    const struct {
        const char *name;
        std::function<InstallerResult()> run;
        bool installed;
    } steps[] = {
        {"install", [&] { return install(); }, true},
        {"update", [&] { return install(); }, true},
        {"uninstall", [&] { return uninstall(); }, false},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        interruptedWrites();
        ASSERT_TRUE(step.run());
        // After the install steps our own file stands among the user's, after uninstall it does
        // not. The temporaries appear in neither list and so must be gone.
        const auto ours = [&](const QString &name) { return step.installed ? QStringList{name} : QStringList(); };
        EXPECT_EQ(entriesIn(componentFolder()), sorted(usersComponentFiles + ours(component)));
        EXPECT_EQ(entriesIn(environmentFolder), sorted(usersEnvironmentFiles + ours(environment)));
        EXPECT_EQ(readFile(componentFolder() + u'/' + usersComponentFiles[1]), "<component>mine</component>");
        EXPECT_EQ(readFile(environmentFolder + u'/' + usersEnvironmentFiles[0]), "MINE=1");
        // Seven bytes is the length of "NOTES=1". Emptying the file before removing a name would
        // show here.
        EXPECT_EQ(QFileInfo(environmentFolder + u'/' + usersEnvironmentFiles[2]).size(), 7);
    }
    EXPECT_EQ(readFile(elsewhere), "NOTES=1");
}

TEST_F(InstallerTest, UninstallUnsetsAValueThatWasUnsetAndKeepsOthersChanges)
{
    writePayload();
    ASSERT_TRUE(install());
    ASSERT_TRUE(uninstall());
    EXPECT_FALSE(session.values->contains(InputMethodNames::kComponentPathVariable));
    // An uninstall ends with two daemon calls, the cache and the restart; the first of the last
    // two is the cache, written with no component path.
    EXPECT_EQ(daemon.calls.last(2).first(), QStringLiteral("writeUserCache unset"));

    // Someone added a folder since: only ours goes.
    ASSERT_TRUE(install());
    // The variable no longer equals what the install wrote, so putting back the earlier state,
    // which was unset, would lose /opt/late. Taking out our folder alone leaves the system folder
    // and /opt/late.
    session.values->insert(InputMethodNames::kComponentPathVariable, ourPath() + QStringLiteral(":/opt/late"));
    ASSERT_TRUE(uninstall());
    EXPECT_EQ(session.values->value(InputMethodNames::kComponentPathVariable), kSystemComponents + QStringLiteral(":/opt/late"));
}

TEST_F(InstallerTest, UninstallWithNothingInstalledStillTakesTheSourceAway)
{
    // No files and no registration, yet the desktop still lists the engine, as after a copy
    // deleted by hand. Uninstall must clear that entry too.
    sources.engines = QStringList{kEngine};
    const InstallerResult result = uninstall();
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, State::notInstalled());
    EXPECT_EQ(sources.engines, QStringList());
}

TEST_F(InstallerTest, UninstallStopsWhenTheSourceCannotBeDisabled)
{
    writePayload();
    writeInstalled();
    sources.engines = QStringList{kEngine};
    // Disabling comes before any removal: if the files went first, the desktop would keep a source
    // with no program behind it. The copy is therefore still there at the end.
    sources.refuseWrites = true;
    const InstallerResult result = uninstall();
    EXPECT_EQ(failure(result), Kind::disableFailed);
    EXPECT_TRUE(result.error().errorDescription().endsWith(QStringLiteral("). Switch to another input source and try again.")));
    EXPECT_TRUE(QFileInfo::exists(locations().installed));
}

TEST_F(InstallerTest, CapsLockCleanupGivesTheUsersOptionsBackAndWritesOnlyAChange)
{
    const QStringList none;
    const QString trigger = QStringLiteral("caps:none");
    const QString compose = QStringLiteral("compose:ralt");
    const QString escape = QStringLiteral("caps:escape");
    // For record, std::nullopt means that nothing was recorded. For written, it means that no
    // write may happen, which differs from an empty list: the first row writes one.
    struct Case {
        const char *name;
        QStringList stored;
        std::optional<QStringList> record;
        std::optional<QStringList> written;
    };
    // With {compose, trigger} stored, the record {escape} gives {compose, escape}, since it holds
    // Caps options alone and says nothing of the order. The record {escape, compose} is a full
    // list of the same options and is restored in its own order. A Caps option the user has chosen
    // since replaces the recorded one, so {escape, trigger} becomes {escape} and ctrl:nocaps is
    // dropped.
    const Case cases[] = {
        {"trigger alone", {trigger}, std::nullopt, none},
        {"displaced option put back in the trigger's place", {compose, trigger}, QStringList{escape}, QStringList{compose, escape}},
        {"the user's list as it was", {compose, trigger}, QStringList{escape, compose}, QStringList{escape, compose}},
        {"a Caps option chosen since wins", {escape, trigger}, QStringList{QStringLiteral("ctrl:nocaps")}, QStringList{escape}},
        {"nothing of ours", {compose}, std::nullopt, std::nullopt},
        {"trigger already gone, option already back", {compose, escape}, QStringList{escape}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new store and new suites for each row, so the writes and the record come from that row
        // alone.
        FakeKeyboardOptionStore store(c.stored);
        FakePreferenceSuites recordSuites;
        if (c.record)
            recordUsersOptions(recordSuites, *c.record);
        InputMethodInstallerServices s = services();
        // The same services, but with this row's store and suites in place of the fixture's.
        InputMethodInstallerServices withStore{s.locations, s.files, s.daemon, s.inputSources, s.session, store,
                                               recordSuites, s.scheduler, s.processEnvironment};

        ASSERT_TRUE(InputMethodInstaller::removeCapsLockMapping(withStore));
        // Compares the whole log, so a second write would fail as well, and so would a write of an
        // unchanged list.
        EXPECT_EQ(store.writes(), c.written ? QList<QStringList>{*c.written} : QList<QStringList>());
        // The record goes in every row, also where the options needed no write; left behind, it
        // could bring an old option back later.
        EXPECT_EQ(CapsOptionRecord(recordSuites).load(), std::nullopt);
    }
}

TEST_F(InstallerTest, UninstallStopsWhenTheKeyboardOptionsCannotBeRestored)
{
    using Error = KeyboardOptionError;
    writePayload();
    ASSERT_TRUE(install());
    recordUsersOptions(suites, {QStringLiteral("caps:escape")});
    keyboardOptions.setStored({QStringLiteral("caps:none")});

    // A list we cannot read is never written; one the desktop refuses fails too.
    for (const Error error : {Error::unreadable, Error::notWritten}) {
        SCOPED_TRACE(rawValue(error).toStdString());
        // One error at a time: the other is cleared, so each pass fails at a single place.
        keyboardOptions.setReadError(error == Error::unreadable ? std::optional(error) : std::nullopt);
        keyboardOptions.setWriteError(error == Error::notWritten ? std::optional(error) : std::nullopt);
        keyboardOptions.clearCalls();
        const InstallerResult result = uninstall();
        ASSERT_EQ(failure(result), Kind::capsLockMappingCleanupFailed);
        EXPECT_TRUE(result.error().errorDescription().startsWith(QStringLiteral("The Quillvane Caps Lock mapping could not be removed: ")));
        // After a failed read there is no list to build on, and a write would wipe options the
        // user may have. In the other pass the list was read, and the one write is the attempt the
        // desktop refuses.
        EXPECT_EQ(keyboardOptions.writes().size(), error == Error::unreadable ? 0 : 1);
        // The record is the one place that still knows the user's option, so it has to outlive a
        // failed attempt.
        EXPECT_EQ(CapsOptionRecord(suites).load(), QStringList{QStringLiteral("caps:escape")});
        // The keyboard options are restored before the copy is removed; a failure leaves the input
        // method usable and the uninstall can be repeated.
        EXPECT_EQ(installedVersion(), QStringLiteral("1.0 (57)"));
    }

    // A list the desktop takes but never saves (its settings service gone)
    // keeps the record for the next attempt.
    keyboardOptions.setReadError(std::nullopt);
    keyboardOptions.setWriteError(std::nullopt);
    for (const OptionListSave answer : {OptionListSave::notSaved, OptionListSave::unanswered}) {
        SCOPED_TRACE(rawValue(answer).toStdString());
        // The write itself succeeds here, and only the flush tells that the list was not stored.
        // Clearing the record on the write alone would lose the option when the session ends.
        keyboardOptions.setFlushAnswer(answer);
        ASSERT_EQ(failure(uninstall()), Kind::capsLockMappingCleanupFailed);
        EXPECT_EQ(CapsOptionRecord(suites).load(), QStringList{QStringLiteral("caps:escape")});
    }
    keyboardOptions.setFlushAnswer(OptionListSave::saved);

    // A desktop whose options we do not know has nothing of ours in them.
    keyboardOptions.setReadError(Error::unsupported);
    // Forgets the writes of the earlier attempts, so the check below sees this uninstall alone.
    keyboardOptions.clearCalls();
    // An unsupported desktop is no failure: uninstall goes on and removes the copy, unlike the
    // unreadable list above.
    ASSERT_TRUE(uninstall());
    EXPECT_TRUE(keyboardOptions.writes().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(locations().installed));
}

TEST(ExistingPreferenceSuitesTest, ReadingTheRecordCreatesNoSettingsFile)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ExistingPreferenceSuites existing(folder.path());
    EXPECT_EQ(CapsOptionRecord(existing).load(), std::nullopt);
    // Reading must leave no trace: a settings file created here would stay behind on a machine
    // where the input method never ran.
    EXPECT_TRUE(QDir(folder.path()).isEmpty());

    // Once the input method has written its suite, the record is read and cleared.
    {
        // The block closes this store before the record is read through the other one.
        SqlitePreferenceSuites written(folder.path(), kInputMethodSuiteName);
        ASSERT_TRUE(CapsOptionRecord(written).save({QStringLiteral("caps:escape")}));
    }
    // The same object found nothing before and finds the record now, so it has to look at the
    // folder again and not keep the first answer.
    EXPECT_EQ(CapsOptionRecord(existing).load(), QStringList{QStringLiteral("caps:escape")});
    EXPECT_TRUE(CapsOptionRecord(existing).clear());
    EXPECT_EQ(CapsOptionRecord(existing).load(), std::nullopt);
}

TEST_F(InstallerTest, UninstallDoesNotFailWhenTheDaemonDoesNotComeBack)
{
    writePayload();
    ASSERT_TRUE(install());
    // The daemon goes down for the restart and does not answer again. The files are already gone
    // by then, so the uninstall counts as done.
    daemon.comesBackAfterRestart = false;
    const InstallerResult result = uninstall();
    ASSERT_TRUE(result);
    // A lower bound, because the clock also ran during the install before. It shows that uninstall
    // does wait for the daemon before it gives up on it.
    EXPECT_GE(elapsed(), 10s);
}

} // namespace
} // namespace quill::test
