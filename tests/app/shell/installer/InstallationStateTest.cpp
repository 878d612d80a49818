// Where the input method stands, from the files, the daemon's list and the
// desktop's setting.

#include "tests/app/shell/installer/InstallerFixture.h"

namespace quill::test {
namespace {

using State = InputMethodInstallationState;
const QString kNone; // a null QString: the information file lacks the entry

class InstallationStateTest : public InstallerFixture {
public:
    // Builds the services anew at each call, so the answer follows what the test has changed on
    // disk and in the fakes since the last one.
    State state() { return driveFlow(clock, InputMethodInstaller::installationState(services())); }
    // Needs a daemon that has a list: the optional is dereferenced unchecked, so call it after
    // SetUp and before a row resets engines.
    void registerEngine() { daemon.engines->append(InputMethodNames::kEngineName); }
};

// Rows that combine two causes fix which one is reported: a missing payload comes before an
// installed copy, a foreign identifier before a version difference, and a waiting update before a
// daemon that gives no answer.
TEST_F(InstallationStateTest, FollowsTheCopiesTheRegistrationAndTheDesktopsSetting)
{
    struct Case {
        const char *name;
        std::function<void(InstallationStateTest &)> arrange;
        State expected;
    };
    const QList<Case> cases{
        {"no payload, though a copy is installed",
         [](auto &t) { t.writeInstalled(); t.registerEngine(); },
         State::sourceUnavailable()},
        {"nothing installed", [](auto &t) { t.writePayload(); }, State::notInstalled()},
        {"another identifier, also with another version",
         [](auto &t) {
             // The payload is 1.0 (57) and the installed copy 0.9 (1). By version alone this would
             // be an available update, so the identifier has to be looked at first.
             t.writePayload();
             t.writeInstalled(QStringLiteral("0.9"), QStringLiteral("1"), QStringLiteral("org.example.Other"));
         },
         State::damaged(State::kUnexpectedIdentifier)},
        {"a folder that is no copy",
         [](auto &t) { t.writePayload(); QDir().mkpath(t.locations().installed); },
         State::damaged(State::kUnexpectedIdentifier)},
        {"only the build differs",
         [](auto &t) { t.writePayload(QStringLiteral("1.0"), QStringLiteral("58")); t.writeInstalled(); t.registerEngine(); },
         State::updateAvailable(QStringLiteral("1.0 (57)"), QStringLiteral("1.0 (58)"))},
        {"the installed copy is newer",
         [](auto &t) { t.writePayload(); t.writeInstalled(QStringLiteral("2.0")); t.registerEngine(); },
         State::updateAvailable(QStringLiteral("2.0 (57)"), QStringLiteral("1.0 (57)"))},
        {"current but not listed by the daemon",
         [](auto &t) { t.writePayload(); t.writeInstalled(); },
         State::damaged(State::kNotRegistered)},
        {"current, and no daemon answers",
         [](auto &t) { t.writePayload(); t.writeInstalled(); t.daemon.engines.reset(); },
         State::ibusNotRunning(QStringLiteral("1.0 (57)"))},
        {"current, and the daemon that runs does not respond",
         [](auto &t) {
             t.writePayload(); t.writeInstalled();
             // An empty optional is a daemon that gives no answer, and unanswered tells which
             // kind. An empty list would be a daemon that answers and lists nothing.
             t.daemon.engines.reset();
             t.daemon.unanswered = IbusDaemonFailure::notAnswering;
         },
         State::ibusNotAnswering(QStringLiteral("1.0 (57)"))},
        {"an update waits, and no daemon answers",
         [](auto &t) { t.writePayload(QStringLiteral("1.1")); t.writeInstalled(); t.daemon.engines.reset(); },
         State::updateAvailable(QStringLiteral("1.0 (57)"), QStringLiteral("1.1 (57)"))},
        {"registered, not among the desktop's sources",
         [](auto &t) { t.writePayload(); t.writeInstalled(); t.registerEngine(); t.sources.engines = QStringList{QStringLiteral("anthy")}; },
         State::installed(QStringLiteral("1.0 (57)"), false)},
        {"registered and enabled beside others",
         [](auto &t) {
             // The flag in installed() comes from membership in the desktop's list, whatever
             // stands before our engine. The row above has the same files and the same
             // registration and yields false.
             t.writePayload(); t.writeInstalled(); t.registerEngine();
             t.sources.engines = QStringList{QStringLiteral("anthy"), InputMethodNames::kEngineName};
         },
         State::installed(QStringLiteral("1.0 (57)"), true)},
        {"no versions on either side read \"— (—)\" and match",
         [](auto &t) {
             // Both information files hold an identifier alone, so both version texts come out as
             // the same dashes, and equal texts count as current.
             t.writeCopy(*t.locations().payload, kNone, kNone);
             t.writeInstalled(kNone, kNone); t.registerEngine();
             t.sources.engines = QStringList{InputMethodNames::kEngineName};
         },
         State::installed(QStringLiteral("\u2014 (\u2014)"), true)},
    };
    for (const Case &c : cases) {
        // The test framework has run SetUp once already. It is called again because the end of the
        // previous row removed the home folder and the daemon's list; on the first row the repeat
        // changes nothing.
        SetUp();
        c.arrange(*this);
        EXPECT_EQ(state(), c.expected) << c.name << ": " << state().description().toStdString();
        // Takes the temporary root with payload and home; the mkpath in SetUp makes it again. Left
        // in place, the copy installed by the first row would spoil "nothing installed", which
        // follows it.
        QDir(root()).removeRecursively();
        // Assigning keeps the objects that services() hands out and drops what a row left in them,
        // such as a reset list or a notAnswering failure.
        daemon = FakeIbusDaemonControl();
        sources = FakeInputSourceSettings();
    }
}

TEST_F(InstallationStateTest, NoPayloadLocationIsSourceUnavailable)
{
    writeInstalled();
    InputMethodInstallerServices s = services();
    // No location at all, unlike the table's first row, where the location is known but no folder
    // is there. The installed copy rules out an answer that comes from an empty disk.
    s.locations.payload.reset();
    EXPECT_EQ(driveFlow(clock, InputMethodInstaller::installationState(s)), State::sourceUnavailable());
}

TEST_F(InstallationStateTest, VersionTextMarksWhatTheInformationFileLacks)
{
    // Version missing, build present: the dash stands in for the missing part alone.
    writeCopy(root() + QStringLiteral("/a"), kNone, QStringLiteral("57"));
    EXPECT_EQ(InputMethodInstaller::bundleVersion(files, root() + QStringLiteral("/a")), QStringLiteral("\u2014 (57)"));
    // A copy that cannot be read has no version at all, not two missing parts.
    QDir().mkpath(root() + QStringLiteral("/empty"));
    writeCopy(root() + QStringLiteral("/broken"));
    // Overwrites the information file of a complete copy with JSON cut off after a key, so parsing
    // is the one thing that fails.
    writeFile(root() + QStringLiteral("/broken/") + InputMethodNames::kInfoFile, "{\"CFBundleVersion\": ");
    // No folder, a folder without an information file, and a file that does not parse. The single
    // dash tells these from "— (—)", which a readable file without both entries gives.
    for (const char *folder : {"/missing", "/empty", "/broken"})
        EXPECT_EQ(InputMethodInstaller::bundleVersion(files, root() + QLatin1String(folder)), QStringLiteral("\u2014")) << folder;
}

TEST(InstallerLocationsTest, PayloadBesideTheProgramAndTheUsersFoldersFromTheEnvironment)
{
    // The path goes from the program's bin folder to the lib folder beside it, so program and
    // payload can sit together under any prefix.
    EXPECT_EQ(InstallerLocations::payloadBeside(QStringLiteral("/home/ada/.local/bin")),
              QStringLiteral("/home/ada/.local/lib/quillvane/QuillvaneInputMethod"));
    const InstallerLocations plain = InstallerLocations::forUser({{QStringLiteral("HOME"), QStringLiteral("/home/ada")}}, std::nullopt, kSystemComponents);
    EXPECT_EQ(plain.installed, QStringLiteral("/home/ada/.local/share/quillvane/InputMethods/QuillvaneInputMethod"));
    // Staging lies in the same folder as the installed copy, under a dot name, so moving it into
    // place is a rename within one folder.
    EXPECT_EQ(plain.staging(), QStringLiteral("/home/ada/.local/share/quillvane/InputMethods/.QuillvaneInputMethod.installing"));
    EXPECT_EQ(plain.componentFile, QStringLiteral("/home/ada/.local/share/ibus/component/quillvane.xml"));
    EXPECT_EQ(plain.environmentFile, QStringLiteral("/home/ada/.config/environment.d/90-quillvane.conf"));
    // The absolute XDG_DATA_HOME replaces .local/share. The relative XDG_CONFIG_HOME is ignored,
    // and the path falls back to .config under HOME.
    const InstallerLocations xdg = InstallerLocations::forUser(
        {{QStringLiteral("HOME"), QStringLiteral("/home/ada")}, {QStringLiteral("XDG_DATA_HOME"), QStringLiteral("/data")},
         {QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("relative/config")}},
        std::nullopt, kSystemComponents);
    EXPECT_EQ(xdg.componentFolder(), QStringLiteral("/data/ibus/component"));
    EXPECT_EQ(xdg.environmentFile, QStringLiteral("/home/ada/.config/environment.d/90-quillvane.conf"));
}

// The tests compare whole states, so equality has to see the payload too: if it looked at the case
// alone, a wrong flag, version or reason would go unnoticed.
TEST(InstallationStateEquality, ComparesCaseAndPayload)
{
    EXPECT_NE(State::installed(QStringLiteral("1.0 (57)"), true), State::installed(QStringLiteral("1.0 (57)"), false));
    EXPECT_EQ(State::installed(QStringLiteral("1.0 (57)"), true), State::installed(QStringLiteral("1.0 (57)"), true));
    EXPECT_EQ(State::notInstalled(), State::notInstalled());
    EXPECT_NE(State::notInstalled(), State::sourceUnavailable());
    EXPECT_NE(State::damaged(State::kNotRegistered), State::damaged(State::kUnexpectedIdentifier));
}

} // namespace
} // namespace quill::test
