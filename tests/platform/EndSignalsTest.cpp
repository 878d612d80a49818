// The ending signals taken on a thread of their own: while they are taken
// the process lives on and the main thread hears of them; stopping them ends
// that thread also when it comes at once, as in the process that gives the
// keyboard back, which lives only for its few writes. An exit() while the
// input method serves runs its end before the process's static objects go.

#include "platform/process/EndSignals.h"
#include "platform/process/EndedByExit.h"

#include "tests/support/http/RunTask.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

namespace quill {
namespace {

TEST(EndSignalsTest, ATakenSignalEndsNothingAndReachesTheMainThread)
{
    test::ensureCoreApplication();
    int asked = 0;
    EndSignals endSignals([&asked] { ++asked; });
    ::kill(::getpid(), SIGTERM);
    QElapsedTimer waited;
    waited.start();
    while (asked == 0 && waited.elapsed() < 20'000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    EXPECT_EQ(asked, 1);
}

TEST(EndSignalsTest, StoppedRightAfterTheyStartTheyEnd)
{
    constexpr int kRounds = 200;
    struct Rounds {
        std::mutex mutex;
        std::condition_variable ended;
        int count = 0;
    };
    // On a thread of its own, so that a stop that never returns fails the
    // test instead of hanging it.
    const auto rounds = std::make_shared<Rounds>();
    std::thread([rounds] {
        for (int i = 0; i < kRounds; ++i) {
            EndSignals endSignals;
            endSignals.stop();
            const std::lock_guard lock(rounds->mutex);
            ++rounds->count;
            rounds->ended.notify_one();
        }
    }).detach();
    std::unique_lock lock(rounds->mutex);
    rounds->ended.wait_for(lock, std::chrono::seconds(20), [&] { return rounds->count == kRounds; });
    EXPECT_EQ(rounds->count, kRounds) << "a stop waited for a thread that never heard it";
}

// A function-local static made after the end was set up, as a logger first
// touched a second after the program started.
bool s_lateStaticGone = false;
struct LateStatic {
    ~LateStatic() { s_lateStaticGone = true; }
};
void makeLateStatic()
{
    static const LateStatic made;
    (void)made;
}

TEST(EndedByExitTest, AnExitRunsTheEndBeforeAnyStaticGoesHoweverLateItWasMade)
{
    // A process of its own (this binary run again for this test alone).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const EndedByExit ended([] { std::fputs(s_lateStaticGone ? "static gone\n" : "statics alive\n", stderr); });
            makeLateStatic();
            std::exit(3);
        },
        ::testing::ExitedWithCode(3), "statics alive");
}

} // namespace
} // namespace quill
