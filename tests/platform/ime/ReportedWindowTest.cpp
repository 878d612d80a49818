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

TEST(ReportedWindowTest, ASilentClientHadNothingNewAndItsLatestReportStands)
{
    ManualClock clock;
    ReportedWindow reported(clock);
    reported.reported(window(QStringLiteral("abc")));
    // A key the client queued: the request after it finds nothing new, and
    // libibus drops the repeated report.
    reported.wrote();
    reported.requested();
    clock.advance(ReportedWindow::kSilenceMeansUnchanged - 10ms);
    reported.requested(); // asking again does not put the silence off
    clock.advance(9ms);
    EXPECT_EQ(shown(reported), QStringLiteral("<unknown>"));
    clock.advance(1ms);
    EXPECT_EQ(shown(reported), QStringLiteral("abc"));

    // The requests that went unanswered no longer hold later reports back.
    reported.wrote();
    reported.requested();
    reported.reported(window(QStringLiteral("ab")));
    EXPECT_EQ(shown(reported), QStringLiteral("ab"));

    // A report that came in before our latest write stands once the client
    // stays silent after it.
    reported.requested();
    reported.wrote();
    reported.reported(window(QStringLiteral("a")));
    EXPECT_EQ(shown(reported), QStringLiteral("<unknown>"));
    reported.requested();
    clock.advance(ReportedWindow::kSilenceMeansUnchanged);
    EXPECT_EQ(shown(reported), QStringLiteral("a"));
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
