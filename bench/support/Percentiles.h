#pragma once

// Timing and order statistics for benchmarks that report a median and p99
// beside Google Benchmark's mean.

#include <algorithm>
#include <chrono>
#include <cstddef>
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

} // namespace quill::bench
