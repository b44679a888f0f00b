#pragma once

#include <atomic>
#include <cstdint>
#include <ostream>

#include "velunor/async/test_clock.hpp"

namespace velunor::client::testing {

// A clock whose reading the test can move past a deadline without waking
// the deadline's sleeper: a certificate verdict is then late although the
// timer has not fired yet (as when a slow check holds the thread).
class SkewedClock final : public async::ClientClock {
 public:
  async::Duration now() const override {
    return timers_.now().saturating_add(async::Duration::from_nanos(skew_.load()));
  }
  boost::asio::awaitable<void> sleep(async::Duration duration) const override { return timers_.sleep(duration); }
  void write_debug(std::ostream& out) const override { out << "SkewedClock"; }
  void skew(async::Duration by) { skew_.store(static_cast<std::uint64_t>(by.to_chrono().count())); }

 private:
  async::TestClock timers_;
  std::atomic<std::uint64_t> skew_{0};
};

}  // namespace velunor::client::testing
