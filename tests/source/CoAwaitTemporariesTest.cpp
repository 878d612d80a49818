// The check for what g++ 12 miscompiles around a co_await: its cases, then
// the whole tree.

#include "tests/source/CoAwaitTemporaries.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

namespace quill::test {

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it has to stand
// in the namespace of CoAwaitFinding; inside the unnamed namespace below it would not be found,
// and failures would print raw bytes instead. A QList is printed element by element, so each
// finding of a mismatched list goes through here.
void PrintTo(const CoAwaitFinding &finding, std::ostream *out)
{
    *out << "line " << finding.line << ": " << finding.description().toStdString();
}

namespace {

using Kind = CoAwaitFinding::Kind;

// One snippet and what the scan must report for it. QList compares size and order too, so
// `expected` lists the findings in the order the scan returns them, and an empty list means the
// snippet must pass unreported.
struct Case {
    const char *name;
    const char *source;
    QList<CoAwaitFinding> expected;
};

TEST(CoAwaitTemporariesTest, FindsWhatTheStatementOfACoAwaitBuilds)
{
    const QList<Case> cases{
        {"the installer's wait as it was",
         R"(QCoro::Task<bool> waitUntilEnabled(Services services, QString engine)
{
    const Services *s = &services;
    co_return co_await pollUntil(&services.scheduler, [s, engine] { return isEnabled(*s, engine); });
})",
         {{Kind::capturingLambda, 4, 4}}},
        {"a statement over several lines, the lambda on the last",
         R"(    co_await pollUntil(&services.scheduler,
                       [s, &sources] {
        sources = inputSources(*s);
        return !sources.isEmpty();
    });)",
         {{Kind::capturingLambda, 2, 1}}},
        {"the lambda before the co_await, in a condition",
         R"(if (std::ranges::any_of(names, [engine](const QString &n) { return n == engine; }) && co_await ready())
    done();)",
         {{Kind::capturingLambda, 1, 1}}},
        {"every form of capture",
         R"(auto a = co_await f([=] { return x; });
auto b = co_await f([&] { return x; });
auto c = co_await f([this] { return m_x; });
auto d = co_await f([name = std::move(name)]() mutable { return name; });)",
         {{Kind::capturingLambda, 1, 1}, {Kind::capturingLambda, 2, 2}, {Kind::capturingLambda, 3, 3}, {Kind::capturingLambda, 4, 4}}},
        {"an aggregate awaiter built in the co_await", "co_return co_await Wait{self};", {{Kind::bracedTemporary, 1, 1}}},
        {"braced arguments",
         R"(const CompletionResult result = co_await client->complete({instructions, input});
co_return co_await send(std::move(client), Request{path, QJsonObject{}});)",
         {{Kind::bracedTemporary, 1, 1}, {Kind::bracedTemporary, 2, 2}, {Kind::bracedTemporary, 2, 2}}},
        {"a co_await as an operand of a conditional",
         "const QString text = chinese ? co_await readChinese() : QString();",
         {{Kind::conditionalExpression, 1, 1}}},
        {"named first",
         R"(std::function<bool()> enabled = [s, engine] { return isEnabled(*s, engine); };
QCoro::Task<bool> polling = pollUntil(&services.scheduler, std::move(enabled));
const QStringList items{first, second};
Wait wait{self};
co_await std::move(polling);
co_await store(items);
co_return co_await wait;)",
         {}},
        {"a captureless lambda, and captures inside a lambda's own statements",
         R"(co_await pollUntil(&scheduler, [] { return true; });
auto run = [](Flow *flow) -> QCoro::Task<> {
    const auto check = [flow] { return flow->done(); };
    co_await flow->next();
};)",
         {}},
        {"a block apart from the statement before and after it",
         R"(if (co_await ready()) {
    std::ranges::sort(names, [&](const QString &a, const QString &b) { return a < b; });
} else if (const auto found = find([engine] { return engine; }); found) {
    run();
}
(void)co_await next();
apply([engine] { return engine; });)",
         {}},
        {"subscripts, attributes, structured bindings, operator co_await",
         R"([[maybe_unused]] const int n = co_await count(values[i], table[key]);
const auto [first, second] = co_await pair();
Awaiter operator co_await() noexcept { return Awaiter{*this}; })",
         {}},
        {"a co_return of what a pointer reaches",
         R"(co_return state->kept->settings;
co_return *found;
co_return self -> value;
co_return written.outcome;
co_return AIActionSettings(state->kept->settings);
co_return co_await state->next();
co_return m_value;)",
         {{Kind::returnedThroughPointer, 1, 1},
          {Kind::returnedThroughPointer, 2, 2},
          {Kind::returnedThroughPointer, 3, 3},
          {Kind::returnedThroughPointer, 7, 7}}},
        {"comments, literals and conditions of arguments",
         R"(co_await log(QStringLiteral("[engine] { ? }"), u'[', 1'000); // [engine] { }
/* co_await f([engine] {}); */
co_await scheduler->sleep(last ? kQuietPeriod : kKeyInterval, token);
co_await parse(R"x([s] { return a ? b : c; })x");
#define WAIT(x) co_await f([x] { return x; })
)",
         {}},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run shows every failing case, told
    // apart by the streamed name.
    for (const Case &c : cases)
        EXPECT_EQ(findCoAwaitTemporaries(QString::fromUtf8(c.source)), c.expected) << c.name;
}

// Runs the same scan over the sources on disk. This test file lies under "tests" and is read as
// well; its snippets do not count against it because they sit in string literals, which the scan
// leaves aside.
TEST(CoAwaitTemporariesTest, NoStatementOfTheTreeBuildsATemporaryBesideACoAwait)
{
    // QStringLiteral needs a literal, so the build has to define QUILL_SOURCE_DIR as a quoted
    // string.
    const QDir root(QStringLiteral(QUILL_SOURCE_DIR));
    QStringList found;
    int files = 0;
    // Only these top-level folders are searched; a new one has to be added here to be covered. A
    // folder that does not exist gives an iterator without entries, not an error.
    for (const char *folder : {"inputmethod", "platform", "shared", "app", "tests", "bench", "fuzz"}) {
        QDirIterator it(root.filePath(QLatin1String(folder)), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            // An unreadable file ends the test at once, since skipping it would look the same as a
            // file without findings.
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
            ++files;
            for (const CoAwaitFinding &finding : findCoAwaitTemporaries(QString::fromUtf8(file.readAll())))
                found.append(QStringLiteral("%1:%2: %3").arg(root.relativeFilePath(path)).arg(finding.line).arg(finding.description()));
        }
    }
    // Without this an empty search would pass, as no files means no findings. Exactly 100 files
    // still fail, 101 pass.
    EXPECT_GT(files, 100) << "the tree was not found under " << QUILL_SOURCE_DIR;
    EXPECT_TRUE(found.isEmpty()) << "name these in a statement of their own before the co_await:\n"
                                 << found.join(u'\n').toStdString();
}

} // namespace
} // namespace quill::test
