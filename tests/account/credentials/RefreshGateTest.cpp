/*
 * Tests the gate that lets one credential renewal run at a time, hands its result to callers who
 * arrive meanwhile, and holds the due-time path back for sixty seconds after a failure. Renewals
 * are coroutines that suspend until the test calls finish, which resumes them and the waiting
 * callers on the same stack. No event loop is needed, and results can be checked on the next line.
 * The clock moves only when a test sets it, so cool-down ends can be compared to the second.
 */
#include "shared/account/credentials/RefreshGate.h"
#include "platform/json/Json.h"
#include "shared/settings/KeychainItemStore.h"
#include "tests/support/clock/ManualClock.h"
#include "tests/support/keychain/FakeKeychainStore.h"

#include <gtest/gtest.h>

#include <coroutine>
#include <vector>

namespace quill::test {
namespace {

// A renewal the test finishes by hand, so that callers can arrive while it runs.
class ScriptedRenewals {
public:
    RefreshGate::Operation operation()
    {
        // The closure holds a raw pointer, so this object has to outlive every gate that was given
        // the operation.
        return [this] { return renewal(this); };
    }

    // Finishes the oldest running renewal with `result`.
    void finish(bool result)
    {
        // A fatal assertion returns from this function alone; the calling test carries on after
        // it.
        ASSERT_FALSE(m_waiting.empty()) << "no renewal is running";
        std::coroutine_handle<> handle = m_waiting.front();
        // The handle is removed and the result set before resuming, because resume runs the
        // renewal to its end and wakes its callers. Code running there reads m_result at once and
        // could start another renewal, which appends to m_waiting.
        m_waiting.erase(m_waiting.begin());
        m_result = result;
        handle.resume();
    }

    int started = 0;
    int running() const { return int(m_waiting.size()); }

private:
    struct Wait {
        ScriptedRenewals *owner;
        // Returning false makes the renewal suspend every time, so it stays running until finish
        // is called.
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { owner->m_waiting.push_back(handle); }
        bool await_resume() const { return owner->m_result; }
    };

    // The pointer is a parameter, which is copied into the coroutine frame. A lambda that was
    // itself the coroutine would reach it through its closure, which may be gone by the time the
    // renewal resumes.
    static QCoro::Task<bool> renewal(ScriptedRenewals *self)
    {
        // Tasks start running when called, so this counts a renewal before it suspends and tests
        // can check the number without finishing it.
        ++self->started;
        Wait wait{self};
        co_return co_await wait;
    }

    std::vector<std::coroutine_handle<>> m_waiting;
    bool m_result = false;
};

// Records what a caller got back, once it has.
QCoro::Task<void> collect(QCoro::Task<bool> task, std::vector<bool> *results)
{
    // Callers drop the returned task, and the coroutine runs on by itself. The vector must
    // therefore live until the renewal has been finished.
    results->push_back(co_await std::move(task));
}

QCoro::Task<void> collectVoid(QCoro::Task<void> task, int *finished)
{
    co_await std::move(task);
    ++*finished;
}

class RefreshGateTest : public ::testing::Test {
protected:
    QDateTime at(int hour, int minute, int second) const
    {
        return QDateTime(QDate(2026, 3, 1), QTime(hour, minute, second), Qt::UTC);
    }

    // Takes refresh-after first, whereas the credential below lists the expiry first. Both are
    // QDateTime, so swapping them would compile and silently change what a test means.
    void storeCredential(const QDateTime &refreshAfter, const QDateTime &expiresAt)
    {
        const ManagedInferenceCredential credential{QStringLiteral("https://gateway.example.test"), QStringLiteral("key"),
                                                    QStringLiteral("m"), expiresAt, refreshAfter, QStringLiteral("c1")};
        keychain.seed(KeychainItems::managedInference.query(),
                      json::encode(credential.toJson()));
    }

    ManualClock clock{QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC)};
    FakeKeychainStore keychain;
    ScriptedRenewals renewals;
    // Declared last because it is built from the three members above and keeps using them: built
    // after them, destroyed before them.
    RefreshGate gate{clock, keychain, renewals.operation()};
};

TEST_F(RefreshGateTest, CallersThatArriveWhileARenewalRunsJoinItAndChangeNothing)
{
    std::vector<bool> results;
    collect(gate.run(renewals.operation()), &results);
    ASSERT_TRUE(gate.isRenewing());

    // A previous cool-down stays as it was while the joiners wait.
    collect(gate.runBackgroundRenewal(), &results);
    int allowedFinished = 0;
    // Joining works through each entry point: a direct run, a background renewal and the due-time
    // path all wait on the one operation already started.
    collectVoid(gate.refreshIfAllowed(), &allowedFinished);
    EXPECT_EQ(renewals.started, 1);
    EXPECT_EQ(gate.nextAttemptAfter(), std::nullopt);

    renewals.finish(true);
    EXPECT_EQ(results, (std::vector<bool>{true, true}));
    EXPECT_EQ(allowedFinished, 1);
    EXPECT_FALSE(gate.isRenewing());
    EXPECT_EQ(gate.nextAttemptAfter(), std::nullopt);
}

TEST_F(RefreshGateTest, JoinersGetTheStartersFailureAndTheCoolDownStartsOnce)
{
    std::vector<bool> results;
    for (int i = 0; i < 3; ++i)
        collect(gate.runBackgroundRenewal(), &results);
    renewals.finish(false);
    EXPECT_EQ(results, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(renewals.started, 1);
    // Sixty seconds after the failure at 12:00:00. Three callers received it, but there was one
    // renewal and so one cool-down.
    EXPECT_EQ(gate.nextAttemptAfter(), at(12, 1, 0));
}

TEST_F(RefreshGateTest, AfterAFailureTheDueTimePathWaitsSixtySecondsToTheSecond)
{
    std::vector<bool> results;
    collect(gate.runBackgroundRenewal(), &results);
    renewals.finish(false);

    int finished = 0;
    clock.setWallTime(at(12, 0, 59));
    collectVoid(gate.refreshIfAllowed(), &finished);
    // A call held back by the cool-down completes at once without waiting for it to end.
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(renewals.started, 1) << "a renewal started during the cool-down";

    // The end of the cool-down is inclusive: 12:00:59 is still held back, 12:01:00 starts a
    // renewal.
    clock.setWallTime(at(12, 1, 0));
    collectVoid(gate.refreshIfAllowed(), &finished);
    EXPECT_EQ(renewals.started, 2);
    renewals.finish(true);
    EXPECT_EQ(finished, 2);
    EXPECT_EQ(gate.nextAttemptAfter(), std::nullopt);
}

TEST_F(RefreshGateTest, ADirectRunIgnoresTheCoolDownAndSettlesItAgain)
{
    std::vector<bool> results;
    collect(gate.runBackgroundRenewal(), &results);
    renewals.finish(false);

    // Failing again during the cool-down restarts it from the new failure.
    clock.setWallTime(at(12, 0, 30));
    collect(gate.runBackgroundRenewal(), &results);
    EXPECT_EQ(gate.nextAttemptAfter(), at(12, 1, 0)) << "a running renewal keeps the old cool-down";
    clock.setWallTime(at(12, 0, 40));
    renewals.finish(false);
    // Counted from when the renewal failed, 12:00:40, and not from when it started at 12:00:30,
    // which would have given 12:01:30.
    EXPECT_EQ(gate.nextAttemptAfter(), at(12, 1, 40));

    // The clock still reads 12:00:40, well inside the cool-down, yet a direct run starts. Its
    // success then clears the cool-down.
    collect(gate.runBackgroundRenewal(), &results);
    renewals.finish(true);
    EXPECT_EQ(results, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(gate.nextAttemptAfter(), std::nullopt);
}

TEST_F(RefreshGateTest, ADueCheckStartsARenewalOnlyWhenRefreshAfterHasCome)
{
    struct Case {
        const char *name;
        std::optional<QDateTime> refreshAfter; // none: no item
        QDateTime expiresAt;
        int expectedRenewals;
    };
    const QDateTime now = at(12, 0, 0);
    // One second either side of now fixes the boundary. The fourth case shows that refresh-after
    // alone decides: a credential that expired a minute ago starts nothing while its refresh-after
    // lies ahead.
    const Case cases[] = {
        {"refresh-after is now", now, now.addSecs(600), 1},
        {"refresh-after has passed", now.addSecs(-1), now.addSecs(600), 1},
        {"refresh-after to come", now.addSecs(1), now.addSecs(600), 0},
        {"expired but not yet due", now.addSecs(60), now.addSecs(-60), 0},
        {"no credential", std::nullopt, now, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Separate objects keep a cool-down or a stored credential from leaking into the next
        // case.
        FakeKeychainStore store;
        ScriptedRenewals scripted;
        RefreshGate fresh(clock, store, scripted.operation());
        if (c.refreshAfter) {
            const ManagedInferenceCredential credential{QStringLiteral("https://gw.example.test"), QStringLiteral("k"),
                                                        QStringLiteral("m"), c.expiresAt, *c.refreshAfter,
                                                        QStringLiteral("c")};
            store.seed(KeychainItems::managedInference.query(),
                       json::encode(credential.toJson()));
        }
        fresh.refreshManagedCredentialIfDue();
        EXPECT_EQ(scripted.started, c.expectedRenewals);
        // Lets the suspended coroutine end while the objects it points to still exist; they go out
        // of scope with this iteration.
        if (scripted.running() > 0)
            scripted.finish(true);
    }
}

TEST_F(RefreshGateTest, AnUnreadableCredentialSchedulesNothing)
{
    // Refresh-after is an hour in the past, so this credential would start a renewal if it could
    // be read.
    storeCredential(at(11, 0, 0), at(13, 0, 0));
    keychain.failNext(FakeKeychainStore::Operation::copyData, KeychainStatus::interactionNotAllowed);
    gate.refreshManagedCredentialIfDue();

    // A date with a fraction does not decode.
    keychain.seed(KeychainItems::managedInference.query(),
                  R"({"base_url":"https://gw.example.test","api_key":"k","model":"m","credential_id":"c",)"
                  R"("expires_at":"2026-03-01T13:00:00.5Z","refresh_after":"2026-03-01T11:00:00Z"})");
    gate.refreshManagedCredentialIfDue();
    EXPECT_EQ(renewals.started, 0);
}

TEST_F(RefreshGateTest, DueChecksInQuickSuccessionShareOneRenewal)
{
    storeCredential(at(11, 0, 0), at(13, 0, 0));
    // The first check starts the renewal and the other nine find it running. The scripted renewal
    // stores no new credential, so the item stays due and the later checks depend on the gate's
    // state alone.
    for (int i = 0; i < 10; ++i)
        gate.refreshManagedCredentialIfDue();
    EXPECT_EQ(renewals.started, 1);
    renewals.finish(true);

    // After a success nothing holds the next due check back...
    gate.refreshManagedCredentialIfDue();
    EXPECT_EQ(renewals.started, 2);
    renewals.finish(false);
    // ...after a failure the cool-down does.
    gate.refreshManagedCredentialIfDue();
    EXPECT_EQ(renewals.started, 2);
}

} // namespace
} // namespace quill::test
