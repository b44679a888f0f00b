#pragma once

#include <cstdint>
#include <expected>
#include <memory>

#include "velunor/ffi/generated/sample.hpp"

// The implementations the sample family's exported entries call.
namespace velunor::ffi {

template <typename R>
struct AsyncWork;

}  // namespace velunor::ffi

namespace velunor::ffi::sample {

// Counts up from its start; its report is async.
class SampleCounter {
 public:
  explicit SampleCounter(std::uint32_t start) noexcept : total_(start) {}

  std::uint64_t add(std::uint32_t amount);
  // The phase idle and the outcome applied; a request whose id is "refuse"
  // fails with refused.
  AsyncWork<std::expected<generated::Report, generated::Failure>> report(generated::Request request);

 private:
  std::uint64_t total_;
};

std::shared_ptr<SampleCounter> make_counter(std::uint32_t start);
generated::Scalars echo(generated::Scalars value);
AsyncWork<bool> ready();

}  // namespace velunor::ffi::sample
