#pragma once

#include "inputmethod/capture/CapturedText.h"
#include "inputmethod/controller/InputContextState.h"
#include "inputmethod/hostpolicy/HostCapabilitySnapshot.h"
#include "inputmethod/hostpolicy/HostPolicyRecord.h"
#include "inputmethod/hostpolicy/HostPolicyStore.h"
#include "platform/clock/Clock.h"
#include "platform/clock/Scheduler.h"
#include "platform/ime/SurroundingText.h"
#include "platform/ime/TextClient.h"

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quill {

class ReplacementCore;

// What a write strategy tells the action that asked for it.
enum class ReplacementOutcome : quint8 {
    succeeded = 0, // handed to the host: verified, sent without proof, or proof deferred
    failed = 1, // written, but the host shows something else
    blocked = 2, // nothing written
    pending = 3, // a caret-delete replacement was queued and finishes later
};

// The action status codes the replacement raises (the badge of each is the
// status badge's to decide).
namespace ReplacementStatus {
inline constexpr quint8 delivered = 1;
inline constexpr quint8 unchanged = 2;
inline constexpr quint8 hostRefuses = 3;
inline constexpr quint8 hostTextChanged = 5;
inline constexpr quint8 evidenceMissing = 6;
inline constexpr quint8 notReplaced = 7;
inline constexpr quint8 unverified = 8;
} // namespace ReplacementStatus

// What the controller does for the replacement.
class ReplacementObserver {
public:
    virtual ~ReplacementObserver() = default;
    // Places the status badge for `status` at the caret of `range` (none: the
    // current selection).
    virtual void showActionStatus(quint8 status, std::optional<TextRange> range) = 0;
    // Every write that reached the host takes the lock badge away.
    virtual void orderLockBadgeOut() = 0;
};

// One result to write back: the capture it replaces, the action's result,
// and what the controller knew when it captured.
struct ReplacementRequest {
    CapturedText captured;
    QString result;
    // The caret rectangle when the text was captured: a host without readable
    // text shows a click only there.
    std::optional<CaretRectangle> caretAtCapture;
    // ReplacementEngine::hostInterruptions() when the text was captured.
    quint64 interruptionsAtCapture = 0;
    // Called once when a queued caret-delete replacement ends, with
    // "succeeded", "failed" or "blocked" (the action records its end then).
    std::function<void(const QString &outcome)> caretReplacementFinished;
};

// A queued caret-delete replacement: BackSpaces out, then polls until the
// host shows them applied, then the commit.
struct PendingTypedBufferReplacement {
    quint64 token = 0;
    TextClientIdentity clientID;
    QString bundleIdentifier;
    CapturedText captured;
    QString replacement;
    qint64 generationAtQueue = 0;
    // One BackSpace per character (grapheme cluster) of the source.
    qsizetype deleteCount = 0;
    int deletionPollCount = 0;
    std::optional<qint64> lastSelectionLocation;
    int consecutiveStuckPolls = 0;
    // The field's window when the job was queued; none where the client
    // reports no text, which is then never read for evidence.
    std::optional<SurroundingText> windowAtQueue;
    int keysSent = 0;
    std::function<void(const QString &outcome)> finished;
};

// The write side of one input context's controller: it writes an action's
// result back in place of exactly the captured text, verifies what the host
// shows afterwards and teaches the learned host records what worked. Every
// path ends with the result in place, or with the user's text as it was and
// a status that says why (5 host text changed, 6 evidence missing, 7 not
// replaced).
//
// Strategies: a range write (deletion around the caret and a commit, read
// back), a commit over the host's own selection (read back), or a
// caret-delete replacement (BackSpaces, polls, then a commit at the caret).
// Timers and waits run on the scheduler; all on the main thread.
class ReplacementEngine {
public:
    // The window after a write is awaited this long before judging it.
    static constexpr std::chrono::milliseconds kReadBackDeadline{300};
    // Before a write the client is asked for its text; one with nothing new
    // answers nothing, so this is how long we listen.
    static constexpr std::chrono::milliseconds kGracePeriod{50};

    // The client and the state outlive the engine.
    struct Services {
        TextClient &client;
        InputContextState &state;
        HostPolicyStore &policies;
        const Clock &clock;
        Scheduler &scheduler;
        ReplacementObserver &observer;
    };

    explicit ReplacementEngine(Services services);
    ~ReplacementEngine();
    ReplacementEngine(const ReplacementEngine &) = delete;
    ReplacementEngine &operator=(const ReplacementEngine &) = delete;

    // Writes one result back: checks that the host still shows the capture,
    // asks the learned policy how, and writes. `pending` means a caret-delete
    // replacement runs on and reports through the request's callback.
    QCoro::Task<ReplacementOutcome> applyReplacement(ReplacementRequest request);
    // Whether the field can be written for `captured` at all, decided before
    // the request is sent: nothing when it can; otherwise the refusal's
    // status, already shown and recorded (7: a field that reports no text
    // and takes no keys, as GTK 4 without surrounding text; 6: a range the
    // field cannot replace around its caret).
    std::optional<quint8> refusalBeforeRequest(const CapturedText &captured);
    // The range write alone: `replacement` over the captured range, read
    // back. Succeeded (verified, sent without proof, or proof deferred) or
    // blocked.
    QCoro::Task<ReplacementOutcome> writeRangeReplacement(CapturedText captured, QString replacement);

    // The controller's hooks. A host reset (the framework's stand-in for a
    // pointer press) while our keys are in flight or settling is the host's
    // echo of them: true, and the controller ignores it.
    bool absorbsHostReset() const;
    // A reset that was not ours, or a focus change: a capture taken before it
    // no longer says what the host shows.
    void noteHostInterruption();
    quint64 hostInterruptions() const;
    const std::optional<PendingTypedBufferReplacement> &pendingTypedBufferReplacement() const;
    // Ends a queued caret-delete replacement from outside ("serverDeactivated").
    void cancelPendingTypedReplacement(const QString &reason);

private:
    std::shared_ptr<ReplacementCore> m_core;
};

} // namespace quill
