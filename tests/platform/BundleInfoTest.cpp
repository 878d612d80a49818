/*
 * Checks how BundleInfo loads key/value settings from a JSON file. The tests write their input
 * into a temporary directory, load it by explicit path or by program name, then compare the
 * lookups and the captured log records. A file that can't be used must give an empty result and a
 * single log record, which names the file without its directory or contents.
 */
#include "platform/bundle/BundleInfo.h"

#include "tests/support/log/CapturingLogSink.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace quill::test {
namespace {

class BundleInfoTest : public ::testing::Test {
protected:
    // Returns the full path for the caller to load. The local QFile closes on return, so the bytes
    // are flushed before anything reads them.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QTemporaryDir m_dir;
    ScopedLogCapture m_log;
};

TEST_F(BundleInfoTest, ReadsStringKeysAndTreatsOthersAsAbsent)
{
    const BundleInfo info = BundleInfo::fromFile(write("Quill.info.json", R"({
        "InputMethodConnectionName": "com.halvoric.inputmethod.Quillvane.connection",
        "BuildNumber": 412,
        "AnalyticsHost": null,
        "Unknown": {"nested": true}
    })"));
    EXPECT_EQ(info.string("InputMethodConnectionName"), "com.halvoric.inputmethod.Quillvane.connection");
    EXPECT_EQ(info.string("MissingKey"), std::nullopt);
    EXPECT_EQ(info.string("BuildNumber"), std::nullopt); // present, but not a string
    EXPECT_EQ(info.value("BuildNumber"), QJsonValue(412));
    // A JSON null counts as absent even through value(), whereas the number above is hidden only
    // from string().
    EXPECT_EQ(info.value("AnalyticsHost"), std::nullopt);
    EXPECT_EQ(info.string("AnalyticsHost"), std::nullopt);
    EXPECT_TRUE(m_log->records().isEmpty());
}

TEST_F(BundleInfoTest, UnusableFilesReadAsEmptyAndLogTheFileNameAndReason)
{
    // Well-formed JSON of 1,048,584 bytes (6 + 1,048,576 + 2), so size is the only ground for
    // rejecting it.
    const QByteArray tooLarge = R"({"k":")" + QByteArray(1024 * 1024, 'x') + R"("})";
    const struct {
        const char *name;
        std::optional<QByteArray> bytes; // nullopt: the file does not exist
        const char *reasonStart;
    } cases[] = {
        {"absent.info.json", std::nullopt, "missing"},
        {"broken.info.json", QByteArray(R"({"AnalyticsToken": "SECRET-TOKEN")"), "invalid JSON"},
        {"list.info.json", QByteArray(R"(["SECRET-TOKEN"])"), "wrong type"},
        {"empty.info.json", QByteArray(), "invalid JSON"},
        {"large.info.json", tooLarge, "too large"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The capture is shared by all cases; without clearing it, the second case would find two
        // records instead of one.
        m_log->clear();
        const QString path = c.bytes ? write(c.name, *c.bytes) : m_dir.filePath(c.name);
        const BundleInfo info = BundleInfo::fromFile(path);
        EXPECT_TRUE(info.values().isEmpty());
        EXPECT_EQ(info.string("AnalyticsToken"), std::nullopt);

        const QList<LogRecord> records = m_log->withEvent("bundleInfoUnreadable");
        // Stops the test here on a mismatch, since the lines below index records[0].
        ASSERT_EQ(records.size(), 1);
        EXPECT_EQ(records[0].subsystem, "com.halvoric.inputmethod.Quillvane");
        EXPECT_EQ(records[0].category, "Bundle");
        EXPECT_EQ(records[0].value("file"), QString::fromLatin1(c.name));
        EXPECT_TRUE(records[0].value("reason").startsWith(QString::fromLatin1(c.reasonStart)))
            << records[0].value("reason").toStdString();
        // The broken and list inputs contain this text, so a reason that quoted the file's
        // contents would fail here.
        EXPECT_FALSE(m_log->mentions("SECRET"));
        EXPECT_FALSE(m_log->mentions(m_dir.path())); // never the full path
    }
}

TEST_F(BundleInfoTest, ForProgramReadsTheOverrideOrTheFileBesideTheBinary)
{
    const QString path = write("override.json", R"({"BuildNumber":"77"})");
    ASSERT_EQ(setenv("QUILL_BUNDLE_INFO", path.toLocal8Bit().constData(), 1), 0);
    EXPECT_EQ(BundleInfo::forProgram("QuillvaneMac").string("BuildNumber"), "77");

    // The environment belongs to the whole process, so the override must go before the lookup by
    // program name can be tested.
    ASSERT_EQ(unsetenv("QUILL_BUNDLE_INFO"), 0);
    const BundleInfo none = BundleInfo::forProgram("NoSuchQuillProgram");
    EXPECT_TRUE(none.values().isEmpty());
    const QList<LogRecord> records = m_log->withEvent("bundleInfoUnreadable");
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].value("file"), "NoSuchQuillProgram.info.json");
}

} // namespace
} // namespace quill::test
