#pragma once

#include <boost/asio/awaitable.hpp>

#include <iosfwd>

#include "velunor/async/duration.hpp"

namespace velunor::async {

// Monotonic time as a duration since the clock's own origin. Every wait in
// the core goes through a clock, so that tests can drive time by hand.
class ClientClock {
 public:
  virtual ~ClientClock() = default;

  // Never decreases.
  virtual Duration now() const = 0;
  // Completes once now() has advanced by at least `duration`. The awaitable
  // owns what it needs; abandoning it abandons the wait.
  virtual boost::asio::awaitable<void> sleep(Duration duration) const = 0;
  virtual void write_debug(std::ostream& out) const = 0;
};

std::ostream& operator<<(std::ostream& out, const ClientClock& clock);

// The production clock over the operating system's boot-time clock, which
// keeps counting while the computer sleeps.
class SystemClientClock final : public ClientClock {
 public:
  SystemClientClock();

  Duration origin() const noexcept { return origin_; }
  Duration now() const override;
  // Waits in slices of at most one second and rereads the clock after each,
  // so a wait ends on time by this clock even across a system sleep (which the
  // runtime's timer alone does not count). A zero wait completes at once.
  boost::asio::awaitable<void> sleep(Duration duration) const override;
  // SystemClientClock { origin: <duration> }
  void write_debug(std::ostream& out) const override;

 private:
  Duration origin_;
};

}  // namespace velunor::async
