// What a boundary call costs next to a plain call through a function
// pointer: a synchronous round trip with a scalar, one with 1 KiB each way,
// and an async call (poll, complete, free) finished on a core thread.

#include <benchmark/benchmark.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <cstdint>
#include <vector>

#include "VelunorCore/generated/sample_converters.hpp"
#include "VelunorCore/generated/sample_objects.hpp"

namespace {

std::uint64_t plainAdd(std::uint64_t total, std::uint32_t amount) { return total + amount; }

void PlainFunctionPointer(benchmark::State& state) {
  std::uint64_t (*volatile call)(std::uint64_t, std::uint32_t) = plainAdd;
  std::uint64_t total = 0;
  for (auto _ : state) benchmark::DoNotOptimize(total = call(total, 1));
}
BENCHMARK(PlainFunctionPointer);

void SyncRoundTripScalar(benchmark::State& state) {
  auto counter = VelunorCore::SampleCounter::make(0);
  for (auto _ : state) benchmark::DoNotOptimize(counter->add(1));
}
BENCHMARK(SyncRoundTripScalar);

void SyncRoundTripKibibyteEachWay(benchmark::State& state) {
  VelunorCore::Scalars value;
  value.blob.assign(1024, 0x5A);
  for (auto _ : state) benchmark::DoNotOptimize(VelunorCore::sampleEcho(value));
}
BENCHMARK(SyncRoundTripKibibyteEachWay);

void AsyncCallPollCompleteFree(benchmark::State& state) {
  boost::asio::io_context context;
  for (auto _ : state) {
    auto result = boost::asio::co_spawn(context, VelunorCore::sampleReady(), boost::asio::use_future);
    context.restart();
    context.run();
    benchmark::DoNotOptimize(result.get());
  }
}
BENCHMARK(AsyncCallPollCompleteFree);

}  // namespace
