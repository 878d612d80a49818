#pragma once

// Timing and order statistics for benchmarks that report a median and p99
// beside Google Benchmark's mean.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace quill::bench {

// The sample at `fraction` of the sorted samples (0.5: the median); 0 for none.
inline double percentile(std::vector<double> samples, double fraction)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    return samples[static_cast<std::size_t>(fraction * static_cast<double>(samples.size() - 1))];
}

// The microseconds `call` takes.
template<class Call>
double microsecondsOf(Call &&call)
{
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

// Two paths timed side by side: the median and p99 of each as
// "<name>_median_us" and "<name>_p99_us", and "median_ratio", the first
// median over the second.
inline void reportSideBySide(benchmark::State &state, const std::string &first, const std::vector<double> &firstTimes,
                             const std::string &second, const std::vector<double> &secondTimes)
{
    const double firstMedian = percentile(firstTimes, 0.5);
    const double secondMedian = percentile(secondTimes, 0.5);
    state.counters[first + "_median_us"] = firstMedian;
    state.counters[first + "_p99_us"] = percentile(firstTimes, 0.99);
    state.counters[second + "_median_us"] = secondMedian;
    state.counters[second + "_p99_us"] = percentile(secondTimes, 0.99);
    state.counters["median_ratio"] = secondMedian > 0 ? firstMedian / secondMedian : 0;
}

} // namespace quill::bench
