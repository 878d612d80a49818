/*
 * Runs the URL opener against a small shell script in place of the real program and looks at what
 * reaches it. The fixture writes the script into a temporary folder, the opener under test starts
 * it, and the script leaves its arguments in a file in the same folder. receivedArguments then
 * waits for that file and reads it back. Refused addresses and a program that does not exist are
 * judged by the result of open.
 */
#include "platform/workspace/UrlOpener.h"
#include "tests/support/http/RunTask.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quill::test {
namespace {

// A stand-in for xdg-open that writes the number of its arguments and each
// argument on a line of its own, then moves the file into place.
class UrlOpenerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureCoreApplication();
        ASSERT_TRUE(dir.isValid());
        QFile script(dir.filePath(QStringLiteral("fake-open")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        const QByteArray out = QFile::encodeName(dir.filePath(QStringLiteral("args")));
        // The file is written under another name and then renamed, so it appears under its final
        // name already complete. receivedArguments waits for nothing but its existence and would
        // otherwise read half of it.
        script.write("#!/bin/sh\n{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" + out
                     + ".part'\nmv '" + out + ".part' '" + out + "'\n");
        // Closed before it is run: this writes out the buffered text, and Linux refuses to execute
        // a file that is still open for writing.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // What the stand-in received, once it has run.
    QStringList receivedArguments() const
    {
        QFile file(dir.filePath(QStringLiteral("args")));
        QElapsedTimer waited;
        waited.start();
        while (!file.exists() && waited.elapsed() < 10'000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // Each line ends in a newline, so the split leaves an empty piece at the end: "1\nurl\n"
        // gives "1", "url" and "". The last one is dropped.
        QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        lines.removeLast();
        return lines;
    }

    // Must stay above opener, whose initializer uses the folder's path. Members are initialized in
    // the order they are declared.
    QTemporaryDir dir;
    XdgUrlOpener opener{dir.filePath(QStringLiteral("fake-open"))};
};

TEST_F(UrlOpenerTest, AWebAddressArrivesAsOneArgumentWithNothingInterpreted)
{
    // The semicolon, ampersand and $( ) would mean something to a shell. One argument equal to the
    // fully encoded address shows that none of them was acted on.
    const QUrl url(QStringLiteral("https://example.test/device?user_code=AB%20CD;touch%20x&x=$(id)"), QUrl::StrictMode);
    ASSERT_TRUE(opener.open(url));
    EXPECT_EQ(receivedArguments(), (QStringList{QStringLiteral("1"), url.toString(QUrl::FullyEncoded)}));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("x"))));
}

TEST_F(UrlOpenerTest, AnythingButAWebAddressIsRefusedWithoutStartingAProgram)
{
    for (const char *text : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.test/", "mailto:a@example.test",
                             "/relative/path", "", "https://", "x-scheme-handler://example.test"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(opener.open(QUrl(QString::fromUtf8(text))));
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("args"))));
}

TEST_F(UrlOpenerTest, AMissingOpenerProgramIsReported)
{
    XdgUrlOpener missing(dir.filePath(QStringLiteral("no-such-program")));
    EXPECT_FALSE(missing.open(QUrl(QStringLiteral("https://example.test/"))));
}

} // namespace
} // namespace quill::test
