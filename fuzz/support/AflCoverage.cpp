// Edge coverage for AFL++ from GCC's own instrumentation: the fuzz build
// compiles the project with -fsanitize-coverage=trace-pc, which calls this
// function at every basic block; it records the edge (previous block, this
// block) in AFL++'s shared map, as AFL's classic instrumentation does.
#include <cstdint>

extern "C" unsigned char *__afl_area_ptr;
extern "C" std::uint32_t __afl_map_size;

namespace {
thread_local std::uintptr_t previousBlock;
}

extern "C" __attribute__((no_sanitize_coverage)) void __sanitizer_cov_trace_pc()
{
    const auto pc = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
    const std::uintptr_t block = (pc ^ (pc >> 15)) & 0xFFFF;
    __afl_area_ptr[(block ^ previousBlock) % __afl_map_size]++;
    previousBlock = block >> 1;
}
