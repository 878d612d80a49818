#pragma once

// The state one ReplacementEngine shares with its own waits and timers, and
// the book-keeping every strategy does. Waits hold it weakly: once the
// engine is gone they stop without touching anything.

#include "inputmethod/capture/TextCapture.h"
#include "inputmethod/replacement/ReplacementEngine.h"

#include "platform/ime/FieldLedger.h"
#include "platform/log/Log.h"

#include <QCoroTask>

namespace quill {

// The first read-back of a write: the host's first answer, or its silence
// (a host with nothing new answers nothing).
inline constexpr std::chrono::milliseconds kFirstReadBack =
    FieldLedger::kSilenceMeansUnchanged + std::chrono::milliseconds(10);

class ReplacementCore : public std::enable_shared_from_this<ReplacementCore> {
public:
    explicit ReplacementCore(ReplacementEngine::Services services) : m(std::move(services)) { }

    ReplacementEngine::Services m;
    quint64 interruptions = 0;
    quint64 nextToken = 0;
    std::optional<PendingTypedBufferReplacement> pending;
    // The last key we sent, and whether a job is still sending its keys.
    std::optional<std::chrono::nanoseconds> lastKeyAt;
    bool sendingKeys = false;

    TextClient &client() const { return m.client; }
    // The key of the host's learned record and the client named in the logs.
    QString bundleIdentifier() const { return m.client.surfaceKey(); }
    // The read side, for the reads and the snapshot a decision rests on.
    TextCapture reader() const { return TextCapture(m.client, m.state, m.policies); }
    // The field as the client last reported it, whole.
    std::optional<SurroundingText> window() const;
    bool isPendingJob(quint64 token) const { return pending && pending->token == token; }
    std::chrono::nanoseconds now() const { return m.clock.uptime(); }

    void record(std::optional<HostReplaceMode> mode, HostReplacementOutcome outcome, const QString &word);
    // Nothing was written, for `word`.
    void recordRefusal(const QString &word) { record(HostReplaceMode::none, HostReplacementOutcome::notWritten, word); }
    void showStatus(quint8 status, std::optional<TextRange> range) { m.observer.showActionStatus(status, range); }
    void clearCommittedTyping(const QString &reason) { m.state.typing.clear(reason); }
    void markAcceptedParagraph(const CapturedText &captured, const QString &replacement);
    bool postKey(quint16 keyCode, quint32 modifierFlags);
};

// The field after the client's next report, or as it stands at `until` when
// none came before (`reported` false). Nothing at all once the engine is gone.
struct ReadBack {
    std::optional<SurroundingText> window;
    bool reported = false;
};
QCoro::Task<ReadBack> nextReadBack(std::weak_ptr<ReplacementCore> weak, std::chrono::nanoseconds until);

// The engine's log lines: an event word and key=value pairs, never the text.
namespace ReplacementLog {
inline const QString status = QStringLiteral("status");
inline const QString mode = QStringLiteral("mode");
inline const QString reason = QStringLiteral("reason");
inline const QString client = QStringLiteral("client");
inline const QString range = QStringLiteral("range");
inline const QString caretDelete = QStringLiteral("caretDelete");
} // namespace ReplacementLog
void logReplacement(LogLevel level, const QString &event, const LogFields &fields);
// "replacementVerification status=... mode=..." and more.
void logVerification(LogLevel level, const QString &status, const QString &mode, LogFields more = {});
QString number(qint64 value);

// Writes the result over the captured range and reads it back.
struct RangeWriteResult {
    ReplacementOutcome outcome = ReplacementOutcome::blocked;
    // Blocked because the range could not be read at all (as opposed to
    // reading something else, or a range the client cannot replace).
    bool sourceUnreadable = false;
};
QCoro::Task<RangeWriteResult> writeRangeReplacement(std::weak_ptr<ReplacementCore> weak, CapturedText captured,
                                                    QString replacement);
QCoro::Task<ReplacementOutcome> writeRangeReplacementOutcome(std::weak_ptr<ReplacementCore> weak, CapturedText captured,
                                                             QString replacement);
// Reads back a result committed over the host's selection; where the field
// as it was (`before`) shows that selection, only that field with the result
// in place of it counts as written.
QCoro::Task<ReplacementOutcome> verifySelectionReplacement(std::weak_ptr<ReplacementCore> weak, CapturedText captured,
                                                           QString replacement, std::optional<SurroundingText> before);
// Queues a caret-delete replacement; `pending`, or `failed`/`blocked` when
// it cannot start.
ReplacementOutcome queueCaretDeleteReplacement(const std::shared_ptr<ReplacementCore> &core,
                                               const ReplacementRequest &request, const QString &replacement);
// Ends the queued job with `token` for `reason`: the typing mirror's
// canceller, so every way a job is cancelled goes through the mirror.
void caretReplacementCancelled(const std::shared_ptr<ReplacementCore> &core, quint64 token, const QString &reason);

} // namespace quill
