// The reasoning-block strip on the worst answer of its size: nothing but
// empty blocks and one word. Up to 1M UTF-16 units, fitted to a linear cost.
// Up to 64K units the earlier way (a search in a fresh copy of the rest after
// every block) runs beside it, alternating, as the baseline.
#include "bench/support/Percentiles.h"
#include "platform/text/Regex.h"
#include "platform/text/Text.h"
#include "shared/engine/ReasoningBlockStrip.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace quill;

const QString kWord = QStringLiteral("word");

QString blocksAndWord(qsizetype units)
{
    const QString block = QStringLiteral("<think></think>");
    return block.repeated(units / block.size()) + kWord;
}

// The strip as it was before it walked offsets: after each block the rest is
// copied and searched again.
RegexResult<QString> stripCopyingTheRest(const QString &text)
{
    static const Regex pattern(
        QStringLiteral(R"(\A[\t\r\n ]*<((?:think|analysis|reasoning)[A-Za-z0-9_-]*)\b[^>]*>[\s\S]*?</\1>[\t ]*)"),
        Regex::caseInsensitive);
    QString current = text;
    for (;;) {
        const RegexResult<std::optional<RegexMatch>> match = pattern.firstMatch(current);
        if (!match)
            return std::unexpected(match.error());
        if (!*match || (*match)->range.start != 0)
            return current;
        QStringView rest = QStringView(current).sliced((*match)->range.length);
        if (rest.startsWith(u"\r\n"))
            rest = rest.sliced(2);
        else if (rest.startsWith(u'\n') || rest.startsWith(u'\r'))
            rest = rest.sliced(1);
        QString remainder = rest.toString();
        if (text::isBlank(remainder))
            return current;
        current = std::move(remainder);
    }
}

void BM_StripLeadingReasoningBlocks(benchmark::State &state)
{
    const QString text = blocksAndWord(state.range(0));
    for (auto _ : state) {
        const RegexResult<QString> stripped = stripLeadingReasoningBlocks(text);
        if (!stripped || *stripped != kWord)
            state.SkipWithError("the blocks were not stripped");
        benchmark::DoNotOptimize(stripped);
    }
    state.SetComplexityN(text.size());
    state.counters["units"] = double(text.size());
}
BENCHMARK(BM_StripLeadingReasoningBlocks)
    ->RangeMultiplier(4)
    ->Range(1 << 12, 1 << 20)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void BM_StripBesideCopyingTheRest(benchmark::State &state)
{
    const QString text = blocksAndWord(state.range(0));
    std::vector<double> walking, copying;
    for (auto _ : state) {
        RegexResult<QString> a, b;
        walking.push_back(bench::microsecondsOf([&] { a = stripLeadingReasoningBlocks(text); }));
        copying.push_back(bench::microsecondsOf([&] { b = stripCopyingTheRest(text); }));
        if (!a || !b || *a != kWord || *b != kWord)
            state.SkipWithError("the two ways disagree");
    }
    bench::reportSideBySide(state, "walking", walking, "copying", copying);
    state.counters["units"] = double(text.size());
}
BENCHMARK(BM_StripBesideCopyingTheRest)->RangeMultiplier(4)->Range(1 << 12, 1 << 16)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
