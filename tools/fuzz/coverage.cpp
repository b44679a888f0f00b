// Edge coverage for libFuzzer from GCC's -fsanitize-coverage=trace-pc.
//
// The code under test needs std::expected, which the clang shipped here cannot
// compile against libstdc++, so the fuzz build uses GCC. GCC emits a call to
// __sanitizer_cov_trace_pc at every basic block; libFuzzer no longer reads
// those calls itself, so the link redirects them here (--wrap) and this file
// turns them into AFL-style edge counters that it registers with libFuzzer as
// inline 8-bit counters. Compare tracing (trace-cmp) goes to libFuzzer as is.
// This file itself is built without coverage instrumentation.
#include <cstddef>
#include <cstdint>

extern "C" void __sanitizer_cov_8bit_counters_init(std::uint8_t* start, std::uint8_t* stop);

namespace {

constexpr std::size_t counter_count = std::size_t{1} << 16;
alignas(64) std::uint8_t counters[counter_count];
thread_local std::uintptr_t previous_block = 0;

[[maybe_unused]] const bool registered = [] {
  __sanitizer_cov_8bit_counters_init(counters, counters + counter_count);
  return true;
}();

}  // namespace

extern "C" void __wrap___sanitizer_cov_trace_pc() {
  const auto pc = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  const std::uintptr_t block = ((pc ^ (pc >> 17)) * 0x9E3779B97F4A7C15u) >> 48;
  ++counters[(block ^ previous_block) & (counter_count - 1)];
  previous_block = block >> 1;
}

// GCC also traces floating-point comparisons; libFuzzer has no use for them.
extern "C" void __sanitizer_cov_trace_cmpf(float, float) {}
extern "C" void __sanitizer_cov_trace_cmpd(double, double) {}
