#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
  // The prefix followed by the counts, or nothing without a prefix.
  std::optional<std::string> label(std::optional<std::string> prefix, std::vector<std::uint16_t> counts) const;
  // The phase idle and the outcome applied; a request whose id is the
  // all-zero identifier fails with refused.
  AsyncWork<std::expected<generated::Report, generated::Failure>> report(generated::Request request);
  // Back to zero.
  AsyncWork<void> reset();

 private:
  std::uint64_t total_;
};

std::shared_ptr<SampleCounter> make_counter(std::uint32_t start);
// Refuses a start of 0.
std::expected<std::shared_ptr<SampleCounter>, generated::Failure> checked_counter(std::uint32_t start);
generated::Scalars echo(generated::Scalars value);
AsyncWork<bool> ready();
// The core's own SampleObserver: echoes what it is given, marked as its own.
std::shared_ptr<generated::SampleObserver> core_observer();
// A lease that renews for at most limit seconds at once.
std::shared_ptr<generated::SampleLease> make_lease(std::uint32_t limit);
std::uint32_t leases_alive();
// The label, then " renewed" when the grant's lease renewed for the seconds.
std::string grant_label(generated::Grant grant, std::uint32_t seconds);
// The core's own SampleHolder: gives back the last grant it took.
std::shared_ptr<generated::SampleHolder> core_holder();

}  // namespace velunor::ffi::sample
