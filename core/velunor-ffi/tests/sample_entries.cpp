#include "sample_entries.hpp"

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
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

class CoreObserver final : public generated::SampleObserver {
 public:
  void changed(const generated::Phase&) override {}
  std::expected<std::optional<std::string>, generated::Failure> fetch(const std::string& key) override {
    return key + "?";
  }
  std::expected<std::vector<std::uint8_t>, generated::Failure> send(const std::vector<std::uint8_t>& request) override {
    return request;
  }
  bool ready() override { return true; }
  std::int32_t count(bool flag, std::uint32_t limit) override {
    return flag ? static_cast<std::int32_t>(limit) * 2 : 0;
  }
  generated::Pair pair(const std::string& label) override { return {static_cast<std::int32_t>(label.size()), label}; }
  std::string title() override { return "core"; }
  std::expected<void, generated::Failure> store(const generated::Scalars&) override { return {}; }
  std::shared_ptr<generated::SampleObserver> partner(const std::shared_ptr<generated::SampleObserver>& other) override {
    return other;
  }
  void answer(const std::shared_ptr<SampleReply>&,
              const std::optional<std::shared_ptr<generated::SampleToken>>&) override {}
  generated::Pair swap(const generated::Pair& value) override { return {value.left + 1, value.right}; }
};

std::atomic<std::uint32_t> live_leases{0};

class Lease final : public generated::SampleLease {
 public:
  explicit Lease(std::uint32_t limit) noexcept : limit_(limit) { ++live_leases; }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  ~Lease() override { --live_leases; }
  bool renew(std::uint32_t seconds) override { return seconds <= limit_; }

 private:
  std::uint32_t limit_;
};

class CoreHolder final : public generated::SampleHolder {
 public:
  void take(const generated::Grant& grant) override {
    std::lock_guard lock(mutex_);
    last_ = grant;
  }
  generated::Grant give() override {
    std::lock_guard lock(mutex_);
    if (!last_) throw std::logic_error("nothing taken yet");
    return *last_;
  }
  generated::Holding choose(const generated::Holding& holding) override { return holding; }

 private:
  std::mutex mutex_;
  std::optional<generated::Grant> last_;
};

}  // namespace

std::shared_ptr<generated::SampleLease> make_lease(std::uint32_t limit) { return std::make_shared<Lease>(limit); }

std::uint32_t leases_alive() { return live_leases.load(); }

std::string grant_label(generated::Grant grant, std::uint32_t seconds) {
  return grant.label + (grant.lease->renew(seconds) ? " renewed" : "");
}

std::shared_ptr<generated::SampleHolder> core_holder() { return std::make_shared<CoreHolder>(); }

std::shared_ptr<generated::SampleObserver> core_observer() { return std::make_shared<CoreObserver>(); }

std::uint64_t SampleCounter::add(std::uint32_t amount) { return total_ += amount; }

AsyncWork<std::expected<generated::Report, generated::Failure>> SampleCounter::report(generated::Request request) {
  auto work =
      [](generated::Request asked) -> boost::asio::awaitable<std::expected<generated::Report, generated::Failure>> {
    if (asked.id.text() == "00000000-0000-4000-8000-000000000000")
      co_return std::unexpected(generated::Failure{generated::Failure::refused{}});
    co_return generated::Report{generated::Phase{generated::Phase::idle{}}, generated::Outcome::applied};
  };
  return {sample_runtime(), work(std::move(request))};
}

std::optional<std::string> SampleCounter::label(std::optional<std::string> prefix,
                                                std::vector<std::uint16_t> counts) const {
  if (!prefix) return std::nullopt;
  for (const auto count : counts) *prefix += " " + std::to_string(count);
  return prefix;
}

AsyncWork<void> SampleCounter::reset() {
  auto work = [](SampleCounter* counter) -> boost::asio::awaitable<void> {
    counter->total_ = 0;
    co_return;
  };
  return {sample_runtime(), work(this)};
}

std::shared_ptr<SampleCounter> make_counter(std::uint32_t start) { return std::make_shared<SampleCounter>(start); }

std::expected<std::shared_ptr<SampleCounter>, generated::Failure> checked_counter(std::uint32_t start) {
  if (start == 0) return std::unexpected(generated::Failure{generated::Failure::refused{}});
  return std::make_shared<SampleCounter>(start);
}

generated::Scalars echo(generated::Scalars value) { return value; }

AsyncWork<bool> ready() {
  auto work = []() -> boost::asio::awaitable<bool> { co_return true; };
  return {sample_runtime(), work()};
}

}  // namespace velunor::ffi::sample
