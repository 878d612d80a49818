#pragma once

#include "tests/support/clock/ManualClock.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <type_traits>

namespace quill::test {

namespace detail {

template<class T>
struct FlowOutcome {
    bool done = false;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
};

template<class T>
QCoro::Task<void> finishFlow(QCoro::Task<T> task, FlowOutcome<T> *outcome)
{
    if constexpr (std::is_void_v<T>)
        co_await std::move(task);
    else
        outcome->value = co_await std::move(task);
    outcome->done = true;
}

} // namespace detail

// Runs a flow to its end: the main loop serves the network, and whenever the
// flow waits on the scheduler alone, virtual time moves on a second at a
// time. `afterStep` runs after each second, once the flow has done what that
// second set off (it waits on the scheduler again, or it ended).
template<class T>
T driveFlow(ManualClock &clock, QCoro::Task<T> task, const std::function<void()> &afterStep = {})
{
    detail::FlowOutcome<T> outcome;
    detail::finishFlow(std::move(task), &outcome);
    QElapsedTimer waited;
    waited.start();
    const auto settled = [&] { return outcome.done || clock.pendingCount() > 0; };
    const auto serve = [&] {
        while (!settled() && waited.elapsed() < 30'000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    };
    for (serve(); !outcome.done && waited.elapsed() < 30'000; serve()) {
        clock.advance(std::chrono::seconds(1));
        serve();
        if (afterStep)
            afterStep();
    }
    EXPECT_TRUE(outcome.done) << "the flow did not finish";
    if constexpr (!std::is_void_v<T>)
        return outcome.value.value_or(T{});
}

} // namespace quill::test
