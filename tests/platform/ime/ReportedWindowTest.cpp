#include "platform/ime/ReportedWindow.h"

#include "tests/support/clock/ManualClock.h"

#include <QCoroTask>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace quill::test {
namespace {

SurroundingText window(const QString &text)
{
    return *SurroundingText::fromUtf16(text, text.size(), text.size());
}

QString shown(const ReportedWindow &reported)
{
    return reported.current() ? reported.current()->text() : QStringLiteral("<unknown>");
}

// Each step is what happened on the wire; the window after each, as reads see it.
TEST(ReportedWindowTest, ReadsNeverAnswerFromBeforeOurLatestWrite)
{
    enum Step { write, request, report };
    const struct {
        const char *name;
        std::vector<std::pair<Step, const char *>> steps;
        const char *shownAtEnd;
    } cases[] = {
        {"a report after the write's request", {{report, "abc"}, {write, ""}, {request, ""}, {report, "ab"}}, "ab"},
        {"the write not answered yet", {{report, "abc"}, {write, ""}, {request, ""}}, "<unknown>"},
        {"an answer to a request from before the write",
         {{report, "abc"}, {request, ""}, {write, ""}, {request, ""}, {report, "abc"}},
         "<unknown>"},
        {"then the answer after it",
         {{request, ""}, {write, ""}, {request, ""}, {report, "abc"}, {report, "ab"}},
         "ab"},
        // GTK 3: three keys and a commit, one request after them, one report.
        {"a batch answered by one report",
         {{report, "nihao"}, {write, ""}, {write, ""}, {write, ""}, {write, ""}, {request, ""}, {report, "ni你"}},
         "ni你"},
        {"a report nobody asked for", {{report, "abc"}, {report, "abcd"}}, "abcd"},
    };
    for (const auto &c : cases) {
        ManualClock clock;
        ReportedWindow reported(clock);
        for (const auto &[step, text] : c.steps) {
            switch (step) {
            case write: reported.wrote(); break;
            case request: reported.requested(); break;
            case report: reported.reported(window(QString::fromUtf8(text))); break;
            }
        }
        EXPECT_EQ(shown(reported), QString::fromUtf8(c.shownAtEnd)) << c.name;
    }
}

TEST(ReportedWindowTest, SilenceAfterOurWriteOrAPassedKeyLeavesTheFieldUnknown)
{
    ManualClock clock;
    ReportedWindow reported(clock);
    EXPECT_FALSE(reported.offersText());
    reported.reported(window(QStringLiteral("abc")));
    EXPECT_TRUE(reported.offersText());
    // Forwarded keys a GTK 3 field applies without a word: its last report
    // no longer says what it shows, however long it stays silent.
    reported.wrote();
    reported.requested();
    clock.advance(ReportedWindow::kSilenceMeansUnchanged - 10ms);
    reported.requested(); // asking again does not put the silence off
    clock.advance(1s);
    EXPECT_EQ(shown(reported), QStringLiteral("<unknown>"));

    // The requests that went unanswered no longer hold later reports back.
    reported.reported(window(QStringLiteral("ab")));
    EXPECT_EQ(shown(reported), QStringLiteral("ab"));

    // A key of the user's went on to the field: only a report after it shows
    // the field, not the one that came before it.
    reported.keyPassed(true);
    clock.advance(1s);
    EXPECT_EQ(shown(reported), QStringLiteral("<unknown>"));
    reported.reported(window(QStringLiteral("abd")));
    EXPECT_EQ(shown(reported), QStringLiteral("abd"));

    // A report that answered a request from before our write but arrived
    // after it stands once the client stays silent: the answer it did not
    // send after the write was equal to it.
    reported.requested();
    reported.wrote();
    reported.reported(window(QStringLiteral("a")));
    reported.requested();
    EXPECT_EQ(shown(reported), QStringLiteral("<unknown>"));
    clock.advance(ReportedWindow::kSilenceMeansUnchanged);
    EXPECT_EQ(shown(reported), QStringLiteral("a"));
    EXPECT_TRUE(reported.offersText());
    reported.forget();
    EXPECT_FALSE(reported.offersText());
}

TEST(ReportedWindowTest, AFocusChangeForgetsEverythingAndEndsTheWaits)
{
    ManualClock clock;
    ReportedWindow reported(clock);
    reported.reported(window(QStringLiteral("secret")));
    reported.requested();
    std::optional<bool> outcome;
    [](ReportedWindow *window) -> QCoro::Task<bool> { co_return co_await window->nextReport(300ms); }(&reported).then(
                                   [&outcome](bool changed) { outcome = changed; });

    reported.forget();
    clock.advance(ReportedWindow::kSilenceMeansUnchanged);
    EXPECT_EQ(shown(reported), QStringLiteral("<unknown>")) << "the silence of the old field brings nothing back";
    EXPECT_EQ(outcome, false);
}

} // namespace
} // namespace quill::test
