// One property over fields that behave as applications were seen to: after
// a conversion, the field shows the result in place of exactly the captured
// text, or exactly what it showed before with a status that says why (5, 6
// or 7). Among them fields that report their text only while they handle a
// key of their own (GTK 3), never after our writes and keys. The one
// accepted exception is a readable field that ignores deletions around the
// caret: it keeps both texts once, with status 7, and is never written
// again.

#include "tests/inputmethod/replacement/ReplacementFixture.h"

namespace quill::test {
namespace {

using WriteMode = FakeTextClient::WriteMode;
using KeyMode = FakeTextClient::KeyMode;
using ReportMode = FakeTextClient::ReportMode;

enum class Host {
    synchronous,
    lateReports,
    ignoresDeletions,
    ignoresKeys,
    takesNoKeys,
    deletesOnRelease,
    deletesTwicePerKey,
    queuesKeysCommitsAtOnce,
    noSurroundingText,
    appendsCommitsWithoutText,
    clickedBeforeTheWrite,
    clickedUnseenWithoutText,
    focusLostDuringTheJob,
    reportsOnlyWithItsOwnKeys,
    appliesKeysSilently,
};

struct HostCase {
    const char *name;
    Host host;
    const char *clientName;
    bool readable;
};

const HostCase kHosts[] = {
    {"synchronous", Host::synchronous, "gtk3-im:gedit", true},
    {"late reports", Host::lateReports, "qt:kwrite", true},
    {"ignores delete-surrounding", Host::ignoresDeletions, "gtk3-im:chromium-readable", true},
    {"ignores keys", Host::ignoresKeys, "gtk3-im:keyless", true},
    {"takes no forwarded keys (GTK 4)", Host::takesNoKeys, "gtk4-im:org.gnome.TextEditor", true},
    {"deletes on press and release (kitty)", Host::deletesOnRelease, "GLFW_Application", false},
    {"deletes two per key, readable", Host::deletesTwicePerKey, "gtk3-im:doubler", true},
    {"queues keys, commits at once (GTK 3)", Host::queuesKeysCommitsAtOnce, "gtk3-im:firefox", true},
    {"no surrounding text", Host::noSurroundingText, "gtk3-im:gnome-terminal", false},
    {"no text, appends commits (Chromium)", Host::appendsCommitsWithoutText, "gtk3-im:chromium", false},
    {"caret moved by a click", Host::clickedBeforeTheWrite, "gtk3-im:mousepad", true},
    {"caret moved by an unseen click", Host::clickedUnseenWithoutText, "xim:xterm", false},
    {"focus lost during the job", Host::focusLostDuringTheJob, "gtk3-im:focus", true},
    // GTK 3 as seen: its report comes with each key it handles (before the
    // key), none after our keys or writes.
    {"reports only with its own keys (GTK 3)", Host::reportsOnlyWithItsOwnKeys, "gtk3-im:gedit", true},
    {"applies keys, reports nothing after them", Host::appliesKeysSilently, "gtk3-im:silent", true},
};

// What the user typed or selected, with text around it in the field.
const char *const kSources[] = {"nihao", "你好", "\U0001F44D\U0001F3FD\U0001F1E8\U0001F1F3", "cafe\u0301", "ni hao ma"};
const char *const kBefore[] = {"", "say ", "a\r\nb "};
const char *const kAfter[] = {"", " ok"};

struct Scenario {
    const HostCase *host;
    QString before;
    QString source;
    QString after;
    bool typed;
};

QString describe(const Scenario &s)
{
    return QStringLiteral("%1: [%2|%3|%4]%5")
        .arg(QString::fromLatin1(s.host->name), s.before, s.source, s.after,
             s.typed ? QStringLiteral(" typed") : QString());
}

class ReplacementPropertyTest : public ::testing::Test {
protected:
    void TearDown() override { clock.advance(60s); }

    enum class Ended { nothingCaptured, converted, leftAsItWas, keptBoth };

    // One conversion, judged.
    Ended convert(const Scenario &s, InputContextState &state, ReplacementEngine &engine, FakeTextClient &client,
                  HostPolicyStore &policies)
    {
        const QString original = s.before + s.source + s.after;
        const qint64 caret = s.before.size() + s.source.size();
        const bool ownKeyReports =
            s.host->host == Host::reportsOnlyWithItsOwnKeys || s.host->host == Host::appliesKeysSilently;
        state.typing.clear(QStringLiteral("test"));
        if (ownKeyReports && s.typed) {
            // Typed key by key: each report comes before its key lands, and
            // the trigger's own report shows the typed text.
            client.setDocument(s.before + s.after, s.before.size());
            client.typeByUser(s.source);
            client.handlesOwnKey();
        } else {
            client.setDocument(original, caret);
        }
        if (!s.host->readable)
            client.clearDocument();
        if (s.typed)
            state.typing.track(InputEvent{InputEventKind::keyDown, VirtualKey::noKey, 0, s.source}, false);
        const std::optional<CapturedText> captured =
            TextCapture(client, state, policies).captureText(TextAction::convert);
        if (!captured)
            return Ended::nothingCaptured;

        ReplacementRequest request;
        request.captured = *captured;
        request.result = QStringLiteral("[") + captured->conversionTarget + QStringLiteral("]");
        request.interruptionsAtCapture = engine.hostInterruptions();
        request.caretAtCapture = client.caretRectangle();
        const QString replacement = captured->preservedPrefix + request.result + captured->preservedSuffix;
        const TextRange range = captured->replacementRange;

        // What happens in the field while the result is on its way.
        switch (s.host->host) {
        case Host::clickedBeforeTheWrite:
            client.setDocument(original, 0);
            engine.noteHostInterruption(); // the reset the click caused
            state.typing.reset(QStringLiteral("pointer input"));
            break;
        case Host::clickedUnseenWithoutText: client.setCaretRectangle(QRect(10, 40, 2, 16)); break;
        default: break;
        }
        const int statuses = observer.statuses.size();
        engine.applyReplacement(request);
        clock.advance(15s);

        // Where the capture stands in the field: a field without readable
        // text is captured from the mirror, as an empty field of its own.
        const qint64 location = s.host->readable ? range.location : s.before.size();
        const QString shown = client.document()->text();
        const QString converted = original.left(location) + replacement + original.mid(location + range.length);
        const QList<quint8> raised = observer.statuses.mid(statuses);
        const quint8 last = raised.isEmpty() ? 0 : raised.last();
        EXPECT_TRUE(client.calls().filter(QStringLiteral("insertText(0,")).isEmpty()) << "an empty commit";
        if (shown == converted)
            return Ended::converted;
        if (s.host->host == Host::ignoresDeletions
            && shown == original.left(caret) + replacement + original.mid(caret)) {
            EXPECT_EQ(last, 7);
            EXPECT_EQ(policies.lookup(client.hostIdentifier().surfaceKey()).rangeWriteLikely, false);
            return Ended::keptBoth;
        }
        EXPECT_EQ(shown.toStdString(), original.toStdString()) << "neither converted in place nor left as it was";
        EXPECT_TRUE(last == 5 || last == 6 || last == 7) << "status " << int(last);
        return Ended::leftAsItWas;
    }

    ManualClock clock;
    RecordingObserver observer;
    ScopedLogCapture log;
};

TEST_F(ReplacementPropertyTest, TheResultStandsInPlaceOfTheCaptureOrTheFieldIsAsItWas)
{
    QMap<Ended, int> ended;
    for (const HostCase &host : kHosts) {
        for (const char *source : kSources) {
            for (const char *before : kBefore) {
                for (const char *after : kAfter) {
                    for (const bool typed : {true, false}) {
                        const Scenario s{&host, QString::fromUtf8(before), QString::fromUtf8(source),
                                         QString::fromUtf8(after), typed};
                        SCOPED_TRACE(describe(s).toStdString());
                        // Nothing learned yet: the defaults decide.
                        FakePreferenceSuites suites;
                        HostPolicyStore policies(suites, clock);
                        FakeTextClient client(clock, QStringLiteral("/ic/property"));
                        InputContextState state;
                        ReplacementEngine engine({client, state, policies, clock, clock, observer});
                        client.setBundleIdentifier(QString::fromLatin1(host.clientName));
                        client.setCaretRectangle(QRect(100, 40, 2, 16));
                        // The controller's part: a reset that is not our keys' echo
                        // is a click.
                        client.setOnKeyApplied([&] {
                            if (host.host == Host::focusLostDuringTheJob && client.keyEventsReceived() == 2) {
                                client.setFocused(false);
                                engine.noteHostInterruption();
                                engine.cancelPendingTypedReplacement(QStringLiteral("serverDeactivated"));
                                clock.postAfter(1s, [&] { client.setFocused(true); });
                            }
                            if (host.host == Host::queuesKeysCommitsAtOnce && !engine.absorbsHostReset()) {
                                engine.noteHostInterruption();
                                state.typing.reset(QStringLiteral("pointer input"));
                            }
                        });
                        switch (host.host) {
                        case Host::lateReports: client.setReportMode(ReportMode::onChange, 30ms); break;
                        case Host::ignoresDeletions: client.setWriteMode(WriteMode::commitOnly); break;
                        case Host::ignoresKeys: client.setKeyMode(KeyMode::ignore); break;
                        case Host::deletesOnRelease:
                        case Host::deletesTwicePerKey: client.setActsOnRelease(true); break;
                        case Host::queuesKeysCommitsAtOnce:
                            client.setKeyMode(KeyMode::queue, 150ms); // a busy application
                            client.setReportMode(ReportMode::onRequest);
                            break;
                        case Host::appendsCommitsWithoutText: client.setWriteMode(WriteMode::commitOnly); break;
                        case Host::reportsOnlyWithItsOwnKeys:
                            client.setKeyMode(KeyMode::queue, 150ms);
                            client.setReportMode(ReportMode::onOwnKey);
                            break;
                        case Host::appliesKeysSilently: client.setReportMode(ReportMode::onOwnKey); break;
                        default: break;
                        }
                        const Ended first = convert(s, state, engine, client, policies);
                        ++ended[first];
                        if (first == Ended::keptBoth) {
                            EXPECT_NE(convert(s, state, engine, client, policies), Ended::keptBoth)
                                << "a host that kept both texts once is not written again";
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(ended[Ended::converted], 200);
    EXPECT_GT(ended[Ended::leftAsItWas], 20);
    EXPECT_GT(ended[Ended::keptBoth], 0);
}

} // namespace
} // namespace quill::test
