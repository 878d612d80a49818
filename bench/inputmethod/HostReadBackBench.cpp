// Reading a written result back: where the host shows a result of n
// characters, stored decomposed as some hosts keep it. The cost grows with
// n alone (the fitted complexity should read N).

#include "inputmethod/replacement/HostReadBack.h"

#include <benchmark/benchmark.h>

namespace {

using namespace quill;

void BM_ShownLength(benchmark::State &state)
{
    const qsizetype characters = state.range(0);
    const QString host = QStringLiteral("e\u0301").repeated(characters) + QStringLiteral(" ok");
    const QString result(characters, QChar(0x00e9));
    for (auto _ : state)
        benchmark::DoNotOptimize(HostReadBack::shownLength(host, 0, result));
    state.SetComplexityN(characters);
}
BENCHMARK(BM_ShownLength)->RangeMultiplier(4)->Range(1 << 10, 80000)->Unit(benchmark::kMicrosecond)->Complexity();

} // namespace

BENCHMARK_MAIN();
