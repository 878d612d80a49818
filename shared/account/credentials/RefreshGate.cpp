#include "RefreshGate.h"

#include "shared/records/ManagedInferenceCredential.h"
#include "shared/settings/KeychainItemStore.h"

#include <coroutine>
#include <vector>

namespace quill {

namespace {

// One running renewal, awaited by its starter and by every caller that joins
// it. Waiters resume in the order they arrived, once the starter has settled
// the gate's fields.
class Flight {
public:
    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<Flight> flight) : m_flight(std::move(flight)) {}
        bool await_ready() const noexcept { return m_flight->m_result.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) { m_flight->m_waiters.push_back(handle); }
        bool await_resume() const { return *m_flight->m_result; }

    private:
        std::shared_ptr<Flight> m_flight;
    };

    void finish(bool result)
    {
        m_result = result;
        // Taken out first: a resumed waiter may join a new flight or drop the gate.
        std::vector<std::coroutine_handle<>> waiters = std::move(m_waiters);
        m_waiters.clear();
        for (std::coroutine_handle<> waiter : waiters)
            waiter.resume();
    }

private:
    std::optional<bool> m_result;
    std::vector<std::coroutine_handle<>> m_waiters;
};

} // namespace

struct RefreshGate::State {
    const Clock &clock;
    KeychainStore &keychain;
    Operation backgroundRenewal;
    std::shared_ptr<Flight> inFlight;
    std::optional<QDateTime> nextAttemptAfter;
    quint64 renewals = 0;
};

namespace {

using State = RefreshGate::State;

QCoro::Task<bool> runTask(std::shared_ptr<State> state, RefreshGate::Operation operation)
{
    if (std::shared_ptr<Flight> running = state->inFlight)
        co_return co_await Flight::Awaiter(std::move(running));

    auto flight = std::make_shared<Flight>();
    state->inFlight = flight;
    const bool renewed = co_await operation();
    state->inFlight.reset();
    if (renewed) {
        ++state->renewals;
        state->nextAttemptAfter.reset();
    } else {
        state->nextAttemptAfter = state->clock.now().addSecs(RefreshGate::kCoolDown.count());
    }
    flight->finish(renewed);
    co_return renewed;
}

bool isCoolingDown(const State &state)
{
    return state.nextAttemptAfter && state.clock.now() < *state.nextAttemptAfter;
}

QCoro::Task<void> refreshIfAllowedTask(std::shared_ptr<State> state)
{
    if (isCoolingDown(*state))
        co_return;
    // A renewal that fails between the check above and this call does not
    // stop this caller: it joins a running renewal or starts a new one.
    co_await runTask(state, state->backgroundRenewal);
}

void refreshIfDue(const std::shared_ptr<State> &state, const ManagedInferenceCredential &credential)
{
    if (credential.refreshAfter > state->clock.now())
        return;
    // Started, not awaited: the task runs on by itself once this returns.
    refreshIfAllowedTask(state);
}

QCoro::Task<void> readAndRefreshIfDue(std::shared_ptr<State> state)
{
    QList<KeychainItem> items{KeychainItems::managedInference};
    const QList<KeychainCopyResult> stored = co_await readKeychainItemsAsync(&state->keychain, std::move(items));
    if (stored.isEmpty())
        co_return;
    const KeychainRead<ManagedInferenceCredential> credential = keychainCodableOf<ManagedInferenceCredential>(stored.first());
    if (credential && *credential)
        refreshIfDue(state, **credential);
}

} // namespace

RefreshGate::RefreshGate(const Clock &clock, KeychainStore &keychain, Operation backgroundRenewal)
    : m_state(std::make_shared<State>(State{clock, keychain, std::move(backgroundRenewal), {}, {}}))
{
}

RefreshGate::~RefreshGate() = default;

void RefreshGate::refreshManagedCredentialIfDue()
{
    // Started, not awaited: the read answers from the event loop.
    readAndRefreshIfDue(m_state);
}

void RefreshGate::refreshManagedCredentialIfDue(const ManagedInferenceCredential &credential)
{
    refreshIfDue(m_state, credential);
}

QCoro::Task<bool> RefreshGate::run(Operation operation)
{
    return runTask(m_state, std::move(operation));
}

QCoro::Task<bool> RefreshGate::runBackgroundRenewal()
{
    return runTask(m_state, m_state->backgroundRenewal);
}

QCoro::Task<void> RefreshGate::refreshIfAllowed()
{
    return refreshIfAllowedTask(m_state);
}

bool RefreshGate::isRenewing() const
{
    return m_state->inFlight != nullptr;
}

std::optional<QDateTime> RefreshGate::nextAttemptAfter() const
{
    return m_state->nextAttemptAfter;
}

quint64 RefreshGate::renewals() const
{
    return m_state->renewals;
}

} // namespace quill
