// A call through a callback proxy, with a record going to the shell and a
// record coming back through a registered C table, beside a direct virtual
// call of the same implementation.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "velunor/ffi/generated/sample_converters.hpp"
#include "velunor/ffi/generated/velunor_core.h"

namespace {

namespace g = velunor::ffi::generated;

// The shell's side of swap: reads the record's bytes and answers them back
// in a new buffer, as a shell would after converting them.
void shell_swap(std::uint64_t, CoreBuffer value, CoreBuffer* result, CoreCallStatus* status) {
  CoreCallStatus ignored{};
  *result = velunor_ffi_buffer_from_bytes(ForeignBytes{static_cast<std::int32_t>(value.len), value.data}, &ignored);
  velunor_ffi_buffer_free(value, &ignored);
  status->code = 0;
}

void shell_free(std::uint64_t) {}
std::uint64_t shell_clone(std::uint64_t handle) { return handle; }

SampleObserverCallbackTable shell_table() {
  SampleObserverCallbackTable table{};
  table.free = shell_free;
  table.clone = shell_clone;
  table.swap = shell_swap;
  return table;
}

// The same work done inside the core.
struct Direct final : g::SampleObserver {
  void changed(const g::Phase&) override {}
  std::expected<std::optional<std::string>, g::Failure> fetch(const std::string&) override { return {}; }
  std::expected<std::vector<std::uint8_t>, g::Failure> send(const std::vector<std::uint8_t>&) override { return {}; }
  bool ready() override { return true; }
  std::int32_t count(bool, std::uint32_t) override { return 0; }
  g::Pair pair(const std::string&) override { return {}; }
  std::string title() override { return {}; }
  std::expected<void, g::Failure> store(const g::Scalars&) override { return {}; }
  std::shared_ptr<g::SampleObserver> partner(const std::shared_ptr<g::SampleObserver>& other) override { return other; }
  void answer(const std::shared_ptr<velunor::ffi::sample::SampleReply>&,
              const std::optional<std::shared_ptr<g::SampleToken>>&) override {}
  g::Pair swap(const g::Pair& value) override { return value; }
};

const g::Pair pair{42, std::string("a label of some length")};

void ProxyCall(benchmark::State& state) {
  static const SampleObserverCallbackTable table = shell_table();
  velunor_ffi_fn_init_callback_vtable_sampleobserver(&table);
  const auto proxy = velunor::ffi::Converter<std::shared_ptr<g::SampleObserver>>::lift(1);
  for (auto _ : state) benchmark::DoNotOptimize(proxy->swap(pair));
}

void DirectVirtualCall(benchmark::State& state) {
  const std::shared_ptr<g::SampleObserver> direct = std::make_shared<Direct>();
  for (auto _ : state) benchmark::DoNotOptimize(direct->swap(pair));
}

}  // namespace

BENCHMARK(ProxyCall);
BENCHMARK(DirectVirtualCall);
