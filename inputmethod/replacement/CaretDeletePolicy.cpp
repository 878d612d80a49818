/*
 * Decides, from plain numbers and states, how long a caret-delete job polls and when it may
 * commit. The caller counts polls, feeds each result of stuckPolls into the next call, and passes
 * both to decidePoll, which answers wait, settle or cancel. Nothing is kept here between calls.
 */
#include "CaretDeletePolicy.h"

#include <algorithm>

namespace quill::CaretDeletePolicy {

using TextCapturePolicy::CaretDeletionState;
using TextCapturePolicy::SourcePresence;

// Half the delete count, held between 3 and 20: 5 gives 3, 15 gives 7, 40 gives 20.
int minimumPolls(qsizetype deleteCount)
{
    if (deleteCount > 39)
        return 20;
    if (deleteCount < 6)
        return 3;
    return int(deleteCount / 2);
}

milliseconds watchdogDelay(qsizetype deleteCount)
{
    // 100 deletes come to 400 + 1000 ms and are raised to 2000; 300 deletes get 2200.
    return std::max<milliseconds>(kKeyInterval * deleteCount + milliseconds(1000), milliseconds(2000));
}

int stuckPolls(int polls, int previousStuck, bool moved)
{
    // A caret that never moves counts 0, 1, 2 and so on, reaching 8 at the ninth poll.
    return moved || polls == 0 ? 0 : previousStuck + 1;
}

namespace {

PollDecision wait()
{
    return {PollDecision::Kind::wait, {}};
}

PollDecision settle(const char *evidence)
{
    return {PollDecision::Kind::settle, QString::fromLatin1(evidence)};
}

PollDecision cancel(const char *reason)
{
    return {PollDecision::Kind::cancel, QString::fromLatin1(reason)};
}

} // namespace

PollDecision decidePoll(const PollObservation &o)
{
    const bool polledOut = o.polls >= kMaximumPolls;
    const bool stuck = !o.moved && o.stuck >= kStuckPollsToSettle;
    switch (o.caret) {
    // A caret already in place does not wait for minPolls; only a source still shown holds it
    // back.
    case CaretDeletionState::ready:
        if (o.source == SourcePresence::absent)
            return settle("contentDeleted");
        if (o.source == SourcePresence::unknown)
            return settle("caretReady");
        return polledOut ? cancel("caretReadySourceStillPresent") : wait();
    case CaretDeletionState::waiting:
        if (o.polls < o.minPolls)
            return wait();
        if (o.source == SourcePresence::present)
            return polledOut ? cancel("caretWaitingSourceStillPresent") : wait();
        // The source is absent or unknown here, so a caret at rest for 8 polls is enough to
        // settle.
        if (stuck)
            return settle(polledOut ? "queueSettled" : "queueSettledStuck");
        return polledOut ? settle("queueSettled") : wait();
    case CaretDeletionState::invalid:
        if (o.source == SourcePresence::present)
            return polledOut ? cancel("caretInvalidSourceStillPresent") : wait();
        if (o.source == SourcePresence::absent)
            return settle("contentDeleted");
        // With neither caret nor source to go by, it takes minPolls and then either 8 polls
        // without movement or all 100.
        if (o.polls < o.minPolls || (o.stuck < kStuckPollsToSettle && !polledOut))
            return wait();
        return settle("queueSettledSelectionInvalid");
    }
    return wait();
}

} // namespace quill::CaretDeletePolicy
