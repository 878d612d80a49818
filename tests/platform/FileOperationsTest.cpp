// File operations of an installation on a temporary folder: links stay
// links, nothing is followed out of a tree, swaps are one step.

#include "platform/files/FileOperations.h"

#include "tests/support/files/PipeReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quill {
namespace {

// Gives each test an empty folder of its own, removed with the fixture. The helpers go through Qt
// and not through the operations under test, so that a fault in those cannot hide in the set-up or
// in the checks.
class FileOperationsTest : public ::testing::Test {
protected:
    QString path(const QString &relative) const { return m_dir.filePath(relative); }
    // Makes missing parent folders first and replaces the contents of a file already there. A
    // failed ASSERT returns from this helper alone: the test is marked as failed but goes on.
    void write(const QString &relative, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path(relative)).path());
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // A file that cannot be opened gives a marker text, so that it cannot be confused with an
    // empty file.
    QByteArray read(const QString &relative) const
    {
        QFile file(path(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir m_dir;
    LinuxFileOperations files;
};

TEST_F(FileOperationsTest, CopyTreeKeepsModesAndLinksAsLinks)
{
    write(QStringLiteral("from/program"), "#!/bin/sh\n");
    QFile::setPermissions(path(QStringLiteral("from/program")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    write(QStringLiteral("from/data/info.json"), "{}");
    write(QStringLiteral("outside/secret"), "outside");
    // The link holds a relative path. The folders from and to have the same parent, so the copied
    // link leads to the same file as long as its text is carried over unchanged.
    ASSERT_TRUE(QFile::link(QStringLiteral("../outside/secret"), path(QStringLiteral("from/link"))));

    ASSERT_TRUE(files.copyTree(path(QStringLiteral("from")), path(QStringLiteral("to"))));
    EXPECT_EQ(read(QStringLiteral("to/data/info.json")), "{}");
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("to/program"))).isExecutable());
    const QFileInfo link(path(QStringLiteral("to/link")));
    EXPECT_TRUE(link.isSymLink());
    // symLinkTarget answers with an absolute path although the link holds a relative one, so the
    // expected side is made absolute too.
    EXPECT_EQ(QFile::symLinkTarget(path(QStringLiteral("to/link"))), QFileInfo(path(QStringLiteral("to/../outside/secret"))).absoluteFilePath());

    // The target must not exist yet.
    const FileResult again = files.copyTree(path(QStringLiteral("from")), path(QStringLiteral("to")));
    ASSERT_FALSE(again);
    // The code is the errno value. A second copy is refused and not merged into the first.
    EXPECT_EQ(again.error().code, EEXIST);
}

TEST_F(FileOperationsTest, RemoveTreeNeverFollowsALink)
{
    write(QStringLiteral("outside/keep"), "kept");
    write(QStringLiteral("tree/sub/file"), "x");
    // One link lies inside the tree, the other is itself the path given to removeTree. Following
    // either would delete outside/keep, which is read back at the end.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("outside")), path(QStringLiteral("tree/sub/to-outside"))));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("outside")), path(QStringLiteral("link-to-outside"))));

    ASSERT_TRUE(files.removeTree(path(QStringLiteral("tree"))));
    ASSERT_TRUE(files.removeTree(path(QStringLiteral("link-to-outside"))));
    EXPECT_FALSE(files.exists(path(QStringLiteral("tree"))));
    EXPECT_FALSE(files.exists(path(QStringLiteral("link-to-outside"))));
    EXPECT_EQ(read(QStringLiteral("outside/keep")), "kept");
    // Nothing there is no failure.
    EXPECT_TRUE(files.removeTree(path(QStringLiteral("tree"))));
}

TEST_F(FileOperationsTest, ExchangeSwapsTwoFoldersInOneStep)
{
    write(QStringLiteral("a/version"), "new");
    write(QStringLiteral("b/version"), "old");
    ASSERT_TRUE(files.exchange(path(QStringLiteral("a")), path(QStringLiteral("b"))));
    EXPECT_EQ(read(QStringLiteral("a/version")), "old");
    EXPECT_EQ(read(QStringLiteral("b/version")), "new");
    const FileResult missing = files.exchange(path(QStringLiteral("a")), path(QStringLiteral("none")));
    ASSERT_FALSE(missing);
    // A missing side is an ordinary failure. It must stay distinct from a file system that cannot
    // exchange, which Linux reports as EINVAL, or a caller could not tell the two cases apart.
    EXPECT_FALSE(isExchangeUnsupported(missing.error()));
    EXPECT_TRUE(isExchangeUnsupported(FileError{QStringLiteral("exchange"), QString(), EINVAL}));
}

TEST_F(FileOperationsTest, WriteFileReplacesAtomicallyWithItsMode)
{
    write(QStringLiteral("conf/file"), "old");
    ASSERT_TRUE(files.writeFile(path(QStringLiteral("conf/file")), "new", 0640));
    EXPECT_EQ(read(QStringLiteral("conf/file")), "new");
    // 0640 is read and write for the owner, read for the group and nothing for others. The mask is
    // hexadecimal because Qt keeps one hex digit per class: 0x0777 takes the User, Group and Other
    // digits and drops the Owner digit (0x7000), which would otherwise spoil the comparison.
    EXPECT_EQ(QFileInfo(path(QStringLiteral("conf/file"))).permissions() & 0x0777,
              QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadGroup);
    // The temporary's name begins with a dot, so without QDir::Hidden one left behind would go
    // unseen here.
    EXPECT_EQ(QDir(path(QStringLiteral("conf"))).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("file")});
    // writeFile does not make missing parent folders; makeFolder is there for that.
    EXPECT_FALSE(files.writeFile(path(QStringLiteral("no/such/folder/file")), "x", 0644));
}

// A write killed between its temporary and the rename: the child's file
// size limit ends it (SIGXFSZ) in the middle of writing the temporary.
void killWriteMidway(const QString &path)
{
    // Sixteen times the limit of 4096 bytes set in the child, so the write is sure to cross it.
    const QByteArray bytes(64 * 1024, 'x');
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit small{4096, 4096};
        // SIGXFSZ dumps core by default; a limit of 0 keeps a core file from being left behind by
        // the child.
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::setrlimit(RLIMIT_FSIZE, &small);
        // The limits bind this child alone, not the test process. Crossing the size limit ends the
        // child by the signal's default action, so no clean-up in writeFile gets to run and the
        // temporary stays. The _exit below is reached only if the write was not cut off, and the
        // check of the status then fails.
        LinuxFileOperations().writeFile(path, bytes, 0644);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "status " << status;
}

TEST_F(FileOperationsTest, RemoveWriteLeftoversTakesOnlyTheTemporariesOfOurOwnWrites)
{
    write(QStringLiteral("conf/file"), "kept");
    killWriteMidway(path(QStringLiteral("conf/file")));
    killWriteMidway(path(QStringLiteral("conf/file")));
    const QStringList killed = QDir(path(QStringLiteral("conf"))).entryList(QDir::Files | QDir::Hidden);
    // The file itself and one temporary for each killed write: the second write takes a new name
    // and does not reuse the first one's.
    ASSERT_EQ(killed.size(), 3) << killed.join(u' ').toStdString();
    for (const QString &name : killed) {
        if (name != u"file") {
            EXPECT_TRUE(name.startsWith(u".file.quillvane-write-")) << name.toStdString();
        }
    }
    // A regular file with the prefix and six letters is taken whoever made it, so this one must be
    // gone at the end as well.
    write(QStringLiteral("conf/.file.quillvane-write-ZZZZZZ"), "x");

    // The user's own files, whatever they are called, and near misses of our form.
    QStringList kept{QStringLiteral("file"),
                     QStringLiteral("file.backup"),
                     QStringLiteral("file.Orig01"),
                     QStringLiteral("file.a1B2c3"),
                     QStringLiteral(".file.a1B2c3"),
                     QStringLiteral(".file.quillvane-write-a1B2c"),
                     QStringLiteral(".file.quillvane-write-a1B2c34"),
                     QStringLiteral(".file.quillvane-write-a1-2c3"),
                     QStringLiteral(".otherfile.quillvane-write-a1B2c3"),
                     QStringLiteral("file.quillvane-write-a1B2c3")};
    // mid(1) skips the file itself, whose contents are checked at the end and must not be
    // overwritten. The others each miss the form in one way or more: no prefix, no leading dot,
    // five or seven characters at the end instead of six, a dash among them, or another file's
    // name in front.
    for (const QString &name : kept.mid(1))
        write(QStringLiteral("conf/") + name, "x");
    // A link, a folder and a second name of a file elsewhere, of our form
    // and of the form earlier versions used: none is what a write leaves.
    write(QStringLiteral("outside/target"), "outside");
    write(QStringLiteral("outside/linked"), "linked");
    const QStringList notFiles{QStringLiteral(".file.quillvane-write-L1nk00"), QStringLiteral(".file.quillvane-write-D1r000"),
                               QStringLiteral(".file.quillvane-write-H4rd00"), QStringLiteral("file.H4rd00")};
    ASSERT_TRUE(QFile::link(path(QStringLiteral("outside/target")), path(QStringLiteral("conf/") + notFiles[0])));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("conf/") + notFiles[1])));
    for (const QString &name : notFiles.mid(2)) {
        // A hard link is a regular file like any other, so its type does not set it apart from a
        // leftover. What differs is its link count, 2 here, where a fresh temporary has 1.
        ASSERT_EQ(::link(QFile::encodeName(path(QStringLiteral("outside/linked"))).constData(),
                         QFile::encodeName(path(QStringLiteral("conf/") + name)).constData()),
                  0);
    }
    kept << notFiles;

    ASSERT_TRUE(files.removeWriteLeftovers(path(QStringLiteral("conf/file"))));
    // Hidden and System widen the listing to names with a dot and to special entries, so that
    // whatever was removed or left by mistake shows in the comparison. Both lists are then sorted
    // the same way, since the order of a listing is not that of the list built above.
    QStringList left = QDir(path(QStringLiteral("conf"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    left.sort();
    kept.sort();
    EXPECT_EQ(left, kept);
    EXPECT_EQ(read(QStringLiteral("conf/file")), "kept");
    EXPECT_EQ(read(QStringLiteral("outside/target")), "outside");
    EXPECT_EQ(read(QStringLiteral("outside/linked")), "linked");
    // A folder that does not exist holds no leftovers, which counts as success.
    EXPECT_TRUE(files.removeWriteLeftovers(path(QStringLiteral("none/file"))));
}

TEST_F(FileOperationsTest, FoldersAreMadeWholeAndRemovedOnlyWhenEmpty)
{
    ASSERT_TRUE(files.makeFolder(path(QStringLiteral("a/b/c"))));
    // Making a folder that is already there succeeds, so callers need not look first.
    EXPECT_TRUE(files.makeFolder(path(QStringLiteral("a/b/c"))));
    write(QStringLiteral("a/b/file"), "x");
    // The parent is a regular file, so no folder can be made under it, and the errno value says
    // so.
    EXPECT_EQ(files.makeFolder(path(QStringLiteral("a/b/file/d"))).error().code, ENOTDIR);

    // A folder that still holds something is left alone and the call reports success all the same;
    // a caller who needs to know whether it went must ask exists().
    EXPECT_TRUE(files.removeEmptyFolder(path(QStringLiteral("a/b"))));
    EXPECT_TRUE(files.exists(path(QStringLiteral("a/b/file"))));
    EXPECT_TRUE(files.removeEmptyFolder(path(QStringLiteral("a/b/c"))));
    EXPECT_FALSE(files.exists(path(QStringLiteral("a/b/c"))));
    // The second argument is the most bytes a file may have. One byte passes a limit of 1; over
    // the limit the answer is nullopt and not a shortened text.
    EXPECT_EQ(files.readFile(path(QStringLiteral("a/b/file")), 1), std::optional<QByteArray>("x"));
    EXPECT_EQ(files.readFile(path(QStringLiteral("a/b/file")), 0), std::nullopt);
}

// What another program may put where a file is expected: only a regular
// file is read, through a link too, and nothing waits for a pipe's writer.
TEST_F(FileOperationsTest, ReadsOnlyRegularFilesAndNeverWaitsOnAPipe)
{
    write(QStringLiteral("file"), "IBUS_ADDRESS=x");
    ASSERT_TRUE(QFile::link(path(QStringLiteral("file")), path(QStringLiteral("link"))));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(QStringLiteral("pipe"))).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(path(QStringLiteral("pipe")), path(QStringLiteral("link to pipe"))));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("folder"))));
    // A plain open of a pipe for reading waits until a writer comes, and /dev/zero has no end, so
    // an attempt to read either as a file could hang the caller.
    const struct {
        QString path;
        std::optional<QByteArray> bytes;
    } cases[] = {
        {path(QStringLiteral("file")), "IBUS_ADDRESS=x"},
        {path(QStringLiteral("link")), "IBUS_ADDRESS=x"},
        {path(QStringLiteral("pipe")), std::nullopt},
        {path(QStringLiteral("link to pipe")), std::nullopt},
        {path(QStringLiteral("folder")), std::nullopt},
        {QStringLiteral("/dev/zero"), std::nullopt},
        {path(QStringLiteral("missing")), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Two optionals are nested here: the outer one is empty when the call did not come back by
        // itself, the inner one is the answer of readFile. They are checked apart, so that a
        // refusal cannot pass for a wait.
        const auto read = test::readBesidePipe(path(QStringLiteral("pipe")), [&] { return files.readFile(c.path, 64); });
        ASSERT_TRUE(read) << "waited for a writer";
        EXPECT_EQ(*read, c.bytes);
    }
    // Files of the kernel's that give no size are read to their end.
    const std::optional<QByteArray> pidMax = readRegularFile(QStringLiteral("/proc/sys/kernel/pid_max"), 64);
    // Files under /proc give their size as 0 although they have contents, so a reader that went by
    // the size would return an empty text here. The number ends in a line break, which trimmed()
    // takes off before the conversion.
    ASSERT_TRUE(pidMax);
    EXPECT_GT(pidMax->trimmed().toLongLong(), 1);
}

} // namespace
} // namespace quill
