#pragma once

#include "inputmethod/replacement/CaretDeletePolicy.h"
#include "inputmethod/replacement/ReplacementEngine.h"

#include "tests/inputmethod/CaptureFixture.h"

#include <chrono>
#include <functional>

namespace quill {

inline void PrintTo(ReplacementOutcome outcome, std::ostream *out)
{
    *out << int(outcome);
}

namespace test {

using namespace std::chrono_literals;

// The badges a replacement asked for, in order.
class RecordingObserver final : public ReplacementObserver {
public:
    void showActionStatus(quint8 status, std::optional<TextRange> range) override
    {
        statuses.append(status);
        ranges.append(range);
    }
    void orderLockBadgeOut() override { ++lockBadgeOrderedOut; }

    QList<quint8> statuses;
    QList<std::optional<TextRange>> ranges;
    int lockBadgeOrderedOut = 0;
};

// One input context's write side over a scripted field, on virtual time.
class ReplacementFixture : public CaptureFixture {
protected:
    // Whatever a test left running ends: its waits and timers all resume.
    void TearDown() override { clock.advance(60s); }

    // The typed text right before the caret, captured from the mirror.
    CapturedText typedCapture(const QString &before, const QString &typed, const QString &after = {})
    {
        show(before + typed + u'|' + after);
        setMirror(typed);
        const TextCapture reader = capture();
        const std::optional<CapturedText> captured = reader.captureTypedBuffer(reader.selection());
        EXPECT_TRUE(captured) << "a capture of the typed text";
        return captured.value_or(CapturedText{});
    }
    QString field() const { return client.document() ? client.document()->text() : QString(); }
    std::optional<CapturedText> captureForConvert() { return capture().captureText(TextAction::convert); }

    // A request for `result` over `captured`, taken now.
    ReplacementRequest request(const CapturedText &captured, const QString &result)
    {
        ReplacementRequest request;
        request.captured = captured;
        request.result = result;
        request.interruptionsAtCapture = engine.hostInterruptions();
        request.caretAtCapture = client.caretRectangle();
        request.caretReplacementFinished = [this](const QString &outcome) { finished.append(outcome); };
        return request;
    }
    // Starts the replacement; its outcome lands in `outcome` once it returns.
    void start(ReplacementRequest request)
    {
        outcome.reset();
        engine.applyReplacement(std::move(request)).then([this](ReplacementOutcome value) { outcome = value; });
    }
    // Runs the replacement and everything it left running to the end.
    std::optional<ReplacementOutcome> replace(ReplacementRequest request, std::chrono::milliseconds time = 15s)
    {
        start(std::move(request));
        clock.advance(time);
        return outcome;
    }
    int keysPosted() const { return client.calls().filter(QStringLiteral("postKeyPair(51,")).size(); }
    QStringList commits() const { return client.calls().filter(QStringLiteral("insertText(")); }
    HostPolicyRecord record() const { return policies.lookup(client.hostIdentifier().surfaceKey()); }
    QStringList events(const QString &event, const QString &key)
    {
        QStringList values;
        for (const LogRecord &line : log->withEvent(event))
            values.append(line.value(key));
        return values;
    }

    RecordingObserver observer;
    ReplacementEngine engine{{client, state, policies, clock, clock, observer}};
    std::optional<ReplacementOutcome> outcome;
    QStringList finished;
};

} // namespace test
} // namespace quill
