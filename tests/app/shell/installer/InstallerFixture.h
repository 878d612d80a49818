/*
 * Lets a test lay out files in a temporary folder, run an install or uninstall to its end and look
 * at what changed. services() hands the fixture's members to the installer, so a test sets them
 * before a run and reads recorded calls and values from them afterwards. SetUp comes first: it
 * makes the home folder and gives the daemon its lists. install() and uninstall() drive the flow
 * on the manual clock, and elapsed() tells how much virtual time the waits took.
 */
#pragma once

#include "app/shell/installer/InputMethodInstaller.h"
#include "tests/support/clock/DriveFlow.h"
#include "tests/support/clock/ManualClock.h"
#include "tests/support/files/ScriptedFileOperations.h"
#include "tests/support/http/RunTask.h"
#include "tests/support/inputsources/FakeIbusDaemonControl.h"
#include "tests/support/inputsources/FakeInputSourceSettings.h"
#include "tests/support/keyboard/FakeKeyboardOptionStore.h"
#include "tests/support/prefs/FakePreferenceSuites.h"
#include "tests/support/session/FakeSessionEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quill::test {

inline const QString kSystemComponents = QStringLiteral("/usr/share/ibus/component");

// A carried copy and a user's home in a temporary folder, a daemon, the
// desktop's settings, the input method's suite and a session manager in
// memory, and virtual time.
class InstallerFixture : public ::testing::Test {
public:
    // Can be called again within a test to rebuild the home folder and the two engine lists. It
    // leaves the other settings of the fakes, their recorded calls and the clock as they are, so a
    // test that repeats it clears those itself where they matter.
    void SetUp() override
    {
        ensureCoreApplication();
        ASSERT_TRUE(m_root.isValid());
        // Creates the root as well when a test has removed it.
        QDir(m_root.path()).mkpath(QStringLiteral("home"));
        // A daemon that answers and lists one other engine; a restart registers ours.
        daemon.engines = QStringList{QStringLiteral("xkb:us::eng")};
        daemon.enginesAfterRestart = QStringList{QStringLiteral("xkb:us::eng"), InputMethodNames::kEngineName};
    }

    QString root() const { return m_root.path(); }
    QString home() const { return m_root.filePath(QStringLiteral("home")); }

    // HOME is the one variable passed in, so XDG settings of the account that runs the tests have
    // no effect. The payload path is set whether or not a payload has been written.
    InstallerLocations locations()
    {
        return InstallerLocations::forUser({{QStringLiteral("HOME"), home()}}, m_root.filePath(QStringLiteral("payload")),
                                           kSystemComponents);
    }
    InputMethodInstallerServices services()
    {
        return {locations(), files, daemon, sources, session, keyboardOptions, suites, clock, processEnvironment};
    }

    // A copy of the input method in `folder`: its information file, program
    // and component template.
    static void writeCopy(const QString &folder, const QString &version = QStringLiteral("1.0"),
                          const QString &build = QStringLiteral("57"),
                          const QString &identifier = InputMethodNames::kBundleIdentifier)
    {
        QDir().mkpath(folder);
        QJsonObject info{{QStringLiteral("CFBundleIdentifier"), identifier}};
        // A null string leaves the entry out of the file; an empty string that is not null would
        // be written as an entry.
        if (!version.isNull())
            info.insert(QStringLiteral("CFBundleShortVersionString"), version);
        if (!build.isNull())
            info.insert(QStringLiteral("CFBundleVersion"), build);
        writeFile(folder + u'/' + InputMethodNames::kInfoFile, QJsonDocument(info).toJson());
        writeFile(folder + u'/' + InputMethodNames::kEngineProgram, "#!/bin/sh\nexit 0\n", Mode::executable);
        // An install puts the quoted path of the installed program where @QUILL_ENGINE_EXEC@
        // stands, and refuses a template without it.
        writeFile(folder + u'/' + InputMethodNames::kComponentTemplate,
                  "<component><name>com.halvoric.inputmethod.Quillvane.connection</name>"
                  "<exec>@QUILL_ENGINE_EXEC@</exec><engines><engine><name>quillvane</name></engine></engines></component>\n");
    }
    void writePayload(const QString &version = QStringLiteral("1.0"), const QString &build = QStringLiteral("57"))
    {
        writeCopy(*locations().payload, version, build);
    }
    void writeInstalled(const QString &version = QStringLiteral("1.0"), const QString &build = QStringLiteral("57"),
                        const QString &identifier = InputMethodNames::kBundleIdentifier)
    {
        writeCopy(locations().installed, version, build, identifier);
    }

    enum class Mode { plain, executable };
    // Replaces an existing file and needs its folder to exist. A failed ASSERT returns from this
    // helper alone: the test is marked as failed, but the caller goes on.
    static void writeFile(const QString &path, const QByteArray &bytes, Mode mode = Mode::plain)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(bytes);
        file.close();
        if (mode == Mode::executable)
            file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    }
    // A missing file and an empty one both give empty bytes; where the difference matters, check
    // that the file exists.
    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Everything under the home folder (folders end in "/"), relative to it.
    QStringList entriesUnderHome() const
    {
        QStringList entries;
        // Hidden is needed for .config and .local, System for links whose target is gone.
        QDirIterator it(home(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            entries.append(QDir(home()).relativeFilePath(it.filePath()) + (it.fileInfo().isDir() ? QStringLiteral("/") : QString()));
        }
        // The iterator promises no order; sorted, the list can be compared as a whole.
        entries.sort();
        return entries;
    }

    InstallerResult install() { return driveFlow(clock, InputMethodInstaller::install(services())); }
    InstallerResult uninstall() { return driveFlow(clock, InputMethodInstaller::uninstall(services())); }
    // Counts from the fixture's construction, not from the last SetUp or install, so it adds up
    // over the runs in one test.
    std::chrono::milliseconds elapsed() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock.uptime() - m_start);
    }

    ScriptedFileOperations files;
    FakeIbusDaemonControl daemon;
    FakeInputSourceSettings sources;
    FakeSessionEnvironment session;
    FakeKeyboardOptionStore keyboardOptions;
    FakePreferenceSuites suites;
    ManualClock clock;
    QMap<QString, QString> processEnvironment;

private:
    QTemporaryDir m_root;
    // Has to stay declared after clock: members are initialised in the order of declaration, and
    // this one reads the clock.
    std::chrono::nanoseconds m_start = clock.uptime();
};

} // namespace quill::test
