#include "sample_entries.hpp"

#include <utility>

#include "velunor/async/core_runtime.hpp"
#include "velunor/ffi/call_frame.hpp"

namespace velunor::ffi::sample {

namespace {

// The runtime the sample's async work runs on, for the whole test process.
const async::RuntimeHandle& sample_runtime() {
  static const auto runtime = async::CoreRuntime::with_workers(2, "velunor-core").value();
  return runtime->handle();
}

}  // namespace

std::uint64_t SampleCounter::add(std::uint32_t amount) { return total_ += amount; }

AsyncWork<std::expected<generated::Report, generated::Failure>> SampleCounter::report(generated::Request request) {
  auto work = [](generated::Request asked) -> boost::asio::awaitable<std::expected<generated::Report, generated::Failure>> {
    if (asked.id.text() == "refuse") co_return std::unexpected(generated::Failure{generated::Failure::refused{}});
    co_return generated::Report{generated::Phase{generated::Phase::idle{}}, generated::Outcome::applied};
  };
  return {sample_runtime(), work(std::move(request))};
}

std::shared_ptr<SampleCounter> make_counter(std::uint32_t start) { return std::make_shared<SampleCounter>(start); }

generated::Scalars echo(generated::Scalars value) { return value; }

AsyncWork<bool> ready() {
  auto work = []() -> boost::asio::awaitable<bool> { co_return true; };
  return {sample_runtime(), work()};
}

}  // namespace velunor::ffi::sample
