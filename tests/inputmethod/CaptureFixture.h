#pragma once

#include "inputmethod/capture/TextCapture.h"

#include "tests/inputmethod/InputMethodPrinters.h"
#include "tests/support/clock/ManualClock.h"
#include "tests/support/ime/FakeTextClient.h"
#include "tests/support/log/CapturingLogSink.h"
#include "tests/support/prefs/FakePreferenceSuites.h"

#include <gtest/gtest.h>

namespace quill::test {

// One input context over a scripted client: the window the client reports,
// the context's state record and the learned host records.
class CaptureFixture : public ::testing::Test {
protected:
    TextCapture capture() { return TextCapture(client, state, policies); }

    // The mirror holds exactly `typed` (as if typed since the last reset).
    void setMirror(const QString &typed)
    {
        state.typing.clear(QStringLiteral("test"));
        if (!typed.isEmpty())
            state.typing.track(InputEvent{InputEventKind::keyDown, VirtualKey::noKey, 0, typed}, false);
    }
    // A window of `text` with the caret (or selection) given by "|" marks:
    // "ab|cd" puts the caret at 2, "a|bc|d" selects "bc".
    void show(QString text)
    {
        const qsizetype first = text.indexOf(u'|');
        text.remove(first, 1);
        const qsizetype second = text.indexOf(u'|');
        if (second >= 0)
            text.remove(second, 1);
        client.setDocument(text, second >= 0 ? second : first, first);
    }
    // Every read the capture asked the client for, as "location:length".
    QStringList reads() const { return client.calls().filter(QStringLiteral("substring(")); }

    ManualClock clock;
    FakeTextClient client{clock, QStringLiteral("/ic/1")};
    InputContextState state;
    FakePreferenceSuites suites;
    HostPolicyStore policies{suites, clock};
    ScopedLogCapture log;
};

} // namespace quill::test
