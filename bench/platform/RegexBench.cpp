// How long a runaway pattern runs before its budget stops it, on a 64 KB
// subject, next to an ordinary pattern reading the same amount of text.
#include "platform/text/Regex.h"

#include <benchmark/benchmark.h>

namespace quill {
namespace {

struct Runaway {
    const char *name;
    const char *pattern;
    int options;
    QString (*subject)(qsizetype length);
};

QString tail(const QString &head, const QString &unit, const QString &end, qsizetype length)
{
    QString text = head;
    while (text.size() + end.size() < length)
        text += unit;
    return text + end;
}

const Runaway kRunaways[] = {
    {"nested plus", "(a+)+$", Regex::none, [](qsizetype n) { return tail({}, "a", "!", n); }},
    {"reasoning tag", "<\\s*/?\\s*(?:think|analysis|reasoning)[A-Za-z0-9_-]*\\b", Regex::caseInsensitive,
     [](qsizetype n) { return tail("<", " ", {}, n); }},
    {"brace block", "\\{[^}]*\\}", Regex::none, [](qsizetype n) { return tail({}, "{", {}, n); }},
    {"empty loop", "(|a)++", Regex::none, [](qsizetype n) { return tail({}, "a", {}, n); }},
    // The baseline: a pattern that reads the whole subject once and finds nothing.
    {"linear scan", "a!", Regex::none, [](qsizetype n) { return tail({}, "a", {}, n); }},
};

void BM_RunawayPattern(benchmark::State &state)
{
    const Runaway &r = kRunaways[state.range(0)];
    const Regex regex(QString::fromLatin1(r.pattern), r.options);
    const QString subject = r.subject(state.range(1));
    state.SetLabel(r.name);
    for (auto _ : state)
        benchmark::DoNotOptimize(regex.allMatches(subject));
}
BENCHMARK(BM_RunawayPattern)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {4096, 65536}})
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace quill

BENCHMARK_MAIN();
