#include "velunor/async/client_clock.hpp"

#include <time.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <cstdlib>
#include <ostream>

#include "sleep_slices.hpp"

namespace velunor::async {

namespace {

Duration read_boot_time() {
  timespec ts{};
  // The boot-time clock cannot fail on the platforms we run on; a failure is a
  // broken platform, not a result.
  if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0) std::abort();
  return Duration::of(static_cast<std::uint64_t>(ts.tv_sec), static_cast<std::uint64_t>(ts.tv_nsec));
}

boost::asio::awaitable<void> sleep_until(Duration origin, Duration duration) {
  if (duration.is_zero()) co_return;
  const auto now = [origin] { return read_boot_time().saturating_sub(origin); };
  const Duration target = now().saturating_add(duration);
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
  while (auto slice = detail::next_slice(now(), target)) {
    timer.expires_after(slice->to_chrono());
    co_await timer.async_wait(boost::asio::use_awaitable);
  }
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const ClientClock& clock) {
  clock.write_debug(out);
  return out;
}

namespace detail {

std::optional<Duration> next_slice(Duration now, Duration target) {
  if (now >= target) return std::nullopt;
  return std::min(target.saturating_sub(now), Duration::from_seconds(1));
}

}  // namespace detail

SystemClientClock::SystemClientClock() : origin_(read_boot_time()) {}

Duration SystemClientClock::now() const { return read_boot_time().saturating_sub(origin_); }

boost::asio::awaitable<void> SystemClientClock::sleep(Duration duration) const {
  return sleep_until(origin_, duration);
}

void SystemClientClock::write_debug(std::ostream& out) const {
  out << "SystemClientClock { origin: " << origin_ << " }";
}

}  // namespace velunor::async
