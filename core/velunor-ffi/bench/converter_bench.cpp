// Writing and lifting a large nested value, beside copying the same number
// of bytes into a vector.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "velunor/ffi/converter.hpp"
#include "velunor/ffi/generated/sample_more_converters.hpp"
#include "velunor/ffi/generated/velunor_core.h"

namespace {

namespace g = velunor::ffi::generated;

g::Bundle large_bundle() {
  g::MenuNode tree{"root", {}};
  for (int i = 0; i < 64; ++i) {
    g::MenuNode branch{"branch with a longer title", {}};
    for (int k = 0; k < 16; ++k) branch.children.push_back(g::MenuNode{"leaf", {}});
    tree.children.push_back(std::move(branch));
  }
  g::Scalars scalars{true,
                     1,
                     2,
                     3,
                     4,
                     -5,
                     -6,
                     1.5F,
                     2.5,
                     std::string(256, 'x'),
                     std::vector<std::uint8_t>(512, 7),
                     velunor::async::Duration::of(3, 4)};
  return g::Bundle{g::Phase{g::Phase::finished{scalars, {g::Fieldless::first, g::Fieldless::second}}},
                   {tree, tree, tree},
                   g::Failure{g::Failure::unexpected{"reason"}}};
}

void WriteAndLift(benchmark::State& state) {
  const g::Bundle bundle = large_bundle();
  std::size_t size = 0;
  for (auto _ : state) {
    CoreBuffer buffer = velunor::ffi::lower(bundle);
    size = buffer.len;
    auto lifted = velunor::ffi::try_lift<g::Bundle>(buffer);
    benchmark::DoNotOptimize(lifted);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(WriteAndLift);

void CopyTheSameBytes(benchmark::State& state) {
  CoreBuffer written = velunor::ffi::lower(large_bundle());
  const std::vector<std::uint8_t> bytes(written.data, written.data + written.len);
  CoreCallStatus status{};
  velunor_ffi_buffer_free(written, &status);
  for (auto _ : state) {
    std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(CopyTheSameBytes);

}  // namespace
