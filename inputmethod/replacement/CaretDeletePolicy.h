#pragma once

#include "inputmethod/capture/TextCapturePolicy.h"

#include <QString>

#include <chrono>

// The pacing and the evidence rules of a caret-delete replacement: BackSpace
// keys go out one per character of the source, then the host is polled until
// its caret and text show that the deletes landed, or that they never will.
namespace quill::CaretDeletePolicy {

using std::chrono::milliseconds;

inline constexpr milliseconds kKeyInterval{4};
inline constexpr milliseconds kFirstPollDelay{20};
inline constexpr milliseconds kPollInterval{10};
inline constexpr int kMaximumPolls = 100;
inline constexpr int kStuckPollsToSettle = 8;
// A host without readable text may queue forwarded keys and still apply a
// commit at once (GTK 3 does): the commit waits this long after the last key.
inline constexpr milliseconds kQuietPeriod{200};

// Polls to wait at least before a caret still on its way is taken as settled.
int minimumPolls(qsizetype deleteCount);
// The longest a job may hold the host before it is cancelled.
milliseconds watchdogDelay(qsizetype deleteCount);

// Polls in a row in which the caret did not move left: none on the first
// poll or when it moved (a delete landed since the previous poll).
int stuckPolls(int polls, int previousStuck, bool moved);

struct PollObservation {
    TextCapturePolicy::CaretDeletionState caret = TextCapturePolicy::CaretDeletionState::invalid;
    TextCapturePolicy::SourcePresence source = TextCapturePolicy::SourcePresence::unknown;
    int polls = 0; // polls before this one
    int minPolls = 3;
    bool moved = false;
    int stuck = 0;
};

struct PollDecision {
    enum class Kind { wait, settle, cancel };
    Kind kind = Kind::wait;
    // The evidence of a settle, or the reason of a cancel.
    QString word;

    bool operator==(const PollDecision &) const = default;
};

PollDecision decidePoll(const PollObservation &observation);

} // namespace quill::CaretDeletePolicy
