// The input method's preference suites: writes stored by a writer thread,
// read back at once by this process, and seen by another program (here a
// suites object of its own, over connections of its own) once stored. The
// disk is held in the sync of a commit (SlowSyncVfs) to show that no write
// waits for it.
#include "platform/prefs/DeferredWritePreferenceSuites.h"
#include "platform/prefs/SqlitePreferenceSuites.h"
#include "tests/support/prefs/SlowSyncVfs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quill::test {
namespace {

using namespace std::chrono_literals;

const QString kDeferred = QStringLiteral("group.example.deferred");
const QString kStandard = QStringLiteral("com.example.standard");

QCoreApplication &application()
{
    static int argc = 1;
    static char name[] = "deferred_prefs_test";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

class DeferredWriteSuitesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        application();
        SlowSyncVfs::install();
        ASSERT_TRUE(folder.isValid());
    }
    void TearDown() override { SlowSyncVfs::release(); }

    std::unique_ptr<DeferredWritePreferenceSuites> makeSuites()
    {
        return std::make_unique<DeferredWritePreferenceSuites>(
            std::make_unique<SqlitePreferenceSuites>(folder.path(), kStandard),
            std::make_unique<SqlitePreferenceSuites>(folder.path(), kStandard), QStringList{kDeferred});
    }
    // What another program reads.
    std::shared_ptr<PreferenceSuite> other(const QString &name = kDeferred) { return others.open(name); }

    // Serves the event loop until `done` holds; false when it never does.
    static bool serveUntil(const std::function<bool()> &done)
    {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < 20'000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        return done();
    }

    QTemporaryDir folder;
    SqlitePreferenceSuites others{folder.path(), kStandard};
};

// The disk is held in a sync: the write returns, this process reads the new
// value (also through the change stamp its caches follow), the other program
// the stored one, and the notice that has it read comes once the disk let go.
TEST_F(DeferredWriteSuitesTest, AWriteReturnsWhileTheDiskHoldsItsSyncAndIsReadBackAtOnce)
{
    auto suites = makeSuites();
    const std::shared_ptr<PreferenceSuite> suite = suites->open(kDeferred);
    ASSERT_TRUE(suite);
    ASSERT_TRUE(suite->setInteger(QStringLiteral("status"), 1));
    suites->waitForWrites();
    ASSERT_EQ(other()->integer(QStringLiteral("status")).valueOr(0), 1);
    const std::optional<quint64> stampBefore = suite->changeStamp();
    ASSERT_TRUE(stampBefore);

    SlowSyncVfs::hold();
    EXPECT_TRUE(suite->setInteger(QStringLiteral("status"), 2));
    bool told = false;
    suite->whenWritten([&told] { told = true; });
    ASSERT_TRUE(SlowSyncVfs::awaitHeldSync(20s)) << "the write waited for the disk on the caller's thread";

    EXPECT_EQ(suite->integer(QStringLiteral("status")).valueOr(0), 2) << "this process reads what it wrote";
    EXPECT_NE(suite->changeStamp(), stampBefore);
    EXPECT_EQ(other()->integer(QStringLiteral("status")).valueOr(0), 1) << "not stored yet";
    QCoreApplication::processEvents();
    EXPECT_FALSE(told);

    SlowSyncVfs::release();
    ASSERT_TRUE(serveUntil([&told] { return told; }));
    EXPECT_EQ(other()->integer(QStringLiteral("status")).valueOr(0), 2) << "stored before the notice";
    EXPECT_EQ(suite->integer(QStringLiteral("status")).valueOr(0), 2);
}

// Writes made while the disk is held: the newest value of each key is what
// is stored, compare-and-set follows this process's own unstored writes (as
// the learned host records do), removal reads back as absent, and the
// whole is in the store once the notice comes.
TEST_F(DeferredWriteSuitesTest, WritesQueuedBehindAHeldDiskStoreTheNewestOfEachKey)
{
    auto suites = makeSuites();
    const std::shared_ptr<PreferenceSuite> suite = suites->open(kDeferred);
    ASSERT_TRUE(suite);
    other()->setString(QStringLiteral("gone"), QStringLiteral("old"));
    const QString records = QStringLiteral("records");

    SlowSyncVfs::hold();
    suite->setString(QStringLiteral("first"), QStringLiteral("held"));
    ASSERT_TRUE(SlowSyncVfs::awaitHeldSync(20s));
    for (int i = 1; i <= 3; ++i)
        suite->setInteger(QStringLiteral("count"), i);
    EXPECT_TRUE(suite->compareAndSet(records, std::nullopt, PreferenceValue(QByteArray("a"))));
    EXPECT_FALSE(suite->compareAndSet(records, std::nullopt, PreferenceValue(QByteArray("b"))))
        << "compared with the value this process wrote";
    EXPECT_TRUE(suite->compareAndSet(records, PreferenceValue(QByteArray("a")), PreferenceValue(QByteArray("ab"))));
    suite->remove(QStringLiteral("gone"));
    EXPECT_EQ(suite->data(records).valueOr({}), QByteArray("ab"));
    EXPECT_TRUE(suite->string(QStringLiteral("gone")).isAbsent());
    EXPECT_EQ(suite->integer(QStringLiteral("count")).valueOr(0), 3);
    bool told = false;
    suite->whenWritten([&told] { told = true; });

    SlowSyncVfs::release();
    ASSERT_TRUE(serveUntil([&told] { return told; }));
    EXPECT_EQ(other()->string(QStringLiteral("first")).valueOr({}), u"held");
    EXPECT_EQ(other()->integer(QStringLiteral("count")).valueOr(0), 3);
    EXPECT_EQ(other()->data(records).valueOr({}), QByteArray("ab"));
    EXPECT_TRUE(other()->string(QStringLiteral("gone")).isAbsent());
}

// Suites not named stay written before the call returns (the keyboard's
// record of the input method), and on a clean end every queued write is
// stored.
TEST_F(DeferredWriteSuitesTest, OtherSuitesWriteAtOnceAndTheEndStoresWhatIsQueued)
{
    auto suites = makeSuites();
    const std::shared_ptr<PreferenceSuite> own = suites->open(kStandard);
    const std::shared_ptr<PreferenceSuite> deferred = suites->open(kDeferred);
    ASSERT_TRUE(own && deferred);
    own->setString(QStringLiteral("record"), QStringLiteral("written"));
    EXPECT_EQ(other(kStandard)->string(QStringLiteral("record")).valueOr({}), u"written");

    for (int i = 0; i < 50; ++i)
        deferred->setInteger(QStringLiteral("key%1").arg(i), i);
    suites.reset();
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(other()->integer(QStringLiteral("key%1").arg(i)).valueOr(-1), i);
}

} // namespace
} // namespace quill::test
