#include "ActionSettingsCache.h"

#include <coroutine>
#include <utility>
#include <vector>

namespace quill {

namespace {

// One read under way, awaited by the action that needs it and by every one
// that arrives meanwhile.
class Flight {
public:
    Flight(quint64 generation, quint64 renewals) : generation(generation), renewals(renewals) {}

    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<Flight> flight) : m_flight(std::move(flight)) {}
        bool await_ready() const noexcept { return m_flight->m_result.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) { m_flight->m_waiters.push_back(handle); }
        AIActionSettings await_resume() const { return *m_flight->m_result; }

    private:
        std::shared_ptr<Flight> m_flight;
    };

    void finish(AIActionSettings result)
    {
        m_result = std::move(result);
        // Taken out first: a resumed waiter may start another read.
        std::vector<std::coroutine_handle<>> waiters = std::move(m_waiters);
        m_waiters.clear();
        for (std::coroutine_handle<> waiter : waiters)
            waiter.resume();
    }

    // What the cache had seen when the read started.
    const quint64 generation;
    const quint64 renewals;

private:
    std::optional<AIActionSettings> m_result;
    std::vector<std::coroutine_handle<>> m_waiters;
};

} // namespace

struct ActionSettingsCache::State {
    struct Kept {
        AIActionSettings settings;
        quint64 generation = 0;
        quint64 renewals = 0;
    };

    SettingsContext context;
    const RefreshGate &refreshGate;
    // Moves at every refresh and change: a read from before serves no more.
    quint64 generation = 0;
    std::optional<Kept> kept;
    // The newest read under way.
    std::shared_ptr<Flight> reading;
    // The read due at the end of the focus period, awaited before it starts.
    std::shared_ptr<Flight> dueFocusRead;
    std::function<void(const AIActionSettings &)> readAfterChange;

    bool isCurrent(quint64 readGeneration, quint64 readRenewals) const
    {
        return readGeneration == generation && readRenewals == refreshGate.renewals();
    }
    bool serves(const Kept &read) const
    {
        return isCurrent(read.generation, read.renewals) &&
               read.settings.settings.isConfigured(context, read.settings.managedCredential);
    }
};

namespace {

using State = ActionSettingsCache::State;

// `due`: a flight awaited before this read started, which it answers too.
QCoro::Task<AIActionSettings> readTask(std::shared_ptr<State> state, std::shared_ptr<Flight> due = nullptr)
{
    auto flight = std::make_shared<Flight>(state->generation, state->refreshGate.renewals());
    state->reading = flight;
    AIActionSettings settings = co_await AISettings::loadForAction(state->context);
    if (state->reading == flight)
        state->reading.reset();
    // An older read that ends late never replaces a newer one.
    if (!state->kept || state->kept->generation <= flight->generation)
        state->kept = State::Kept{settings, flight->generation, flight->renewals};
    flight->finish(settings);
    if (due)
        due->finish(settings);
    co_return settings;
}

QCoro::Task<void> readAfterChangeTask(std::shared_ptr<State> state)
{
    QCoro::Task<AIActionSettings> read = readTask(state);
    const AIActionSettings settings = co_await read;
    if (state->readAfterChange)
        state->readAfterChange(settings);
}

QCoro::Task<AIActionSettings> currentTask(std::shared_ptr<State> state)
{
    // A copy: QCoro 0.8 moves from an lvalue handed to co_return, which would
    // empty the kept settings for the next action.
    if (state->kept && state->serves(*state->kept))
        co_return AIActionSettings(state->kept->settings);
    if (std::shared_ptr<Flight> flight = state->reading; flight && state->isCurrent(flight->generation, flight->renewals))
        co_return co_await Flight::Awaiter(std::move(flight));
    co_return co_await readTask(std::move(state));
}

QCoro::Task<AIActionSettings> focusReadTask(std::shared_ptr<State> state)
{
    if (std::shared_ptr<Flight> due = state->dueFocusRead)
        co_return co_await Flight::Awaiter(std::move(due));
    co_return co_await currentTask(std::move(state));
}

} // namespace

ActionSettingsCache::ActionSettingsCache(SettingsContext context, Scheduler &scheduler, const RefreshGate &refreshGate,
                                         DistributedNotificationCenter &notifications)
    : m_state(std::make_shared<State>(State{std::move(context), refreshGate, 0, std::nullopt, nullptr, nullptr, {}})),
      m_readAfterChange(scheduler, kQuietPeriod, [this] {
          ++m_state->generation;
          // Started, not awaited: it answers from the event loop.
          readAfterChangeTask(m_state);
      }),
      m_focusWindow(scheduler, kQuietPeriod, [this] {
          // The focus changes since the last read: one read for them all.
          if (std::shared_ptr<Flight> due = std::exchange(m_state->dueFocusRead, nullptr)) {
              m_focusWindow.request();
              readTask(m_state, std::move(due));
          }
      })
{
    m_observation = notifications.observe(kSettingsDidChangeNotificationName, [this] { invalidate(); });
}

// A read under way outlives the cache, and its handler's owner with it.
ActionSettingsCache::~ActionSettingsCache()
{
    m_state->readAfterChange = nullptr;
}

void ActionSettingsCache::refresh()
{
    ++m_state->generation;
    // An application that moves the focus about (a flood of focus changes)
    // costs one keyring read per period: the first at once, then one at the
    // end of the period for all the others.
    if (m_focusWindow.isArmed()) {
        if (!m_state->dueFocusRead)
            m_state->dueFocusRead = std::make_shared<Flight>(m_state->generation, m_state->refreshGate.renewals());
        return;
    }
    m_focusWindow.request();
    // Started, not awaited: it answers from the event loop.
    readTask(m_state);
}

void ActionSettingsCache::invalidate()
{
    ++m_state->generation;
    m_readAfterChange.request();
}

QCoro::Task<AIActionSettings> ActionSettingsCache::current()
{
    return currentTask(m_state);
}

QCoro::Task<AIActionSettings> ActionSettingsCache::focusRead()
{
    return focusReadTask(m_state);
}

void ActionSettingsCache::setReadAfterChangeHandler(std::function<void(const AIActionSettings &)> handler)
{
    m_state->readAfterChange = std::move(handler);
}

std::optional<AIActionSettings> ActionSettingsCache::kept() const
{
    if (m_state->kept && m_state->serves(*m_state->kept))
        return m_state->kept->settings;
    return std::nullopt;
}

} // namespace quill
