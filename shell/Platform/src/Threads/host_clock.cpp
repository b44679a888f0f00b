#include "VelunorPlatform/Threads/host_clock.hpp"

#include <time.h>

#include <limits>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace VelunorPlatform {

namespace asio = boost::asio;

std::chrono::nanoseconds hostTime(const HostClock& clock) {
  constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  const std::uint64_t nanos = clock.hostNanoseconds();
  return std::chrono::nanoseconds(static_cast<std::int64_t>(nanos > largest ? largest : nanos));
}

std::uint64_t RealTimeHostClock::hostNanoseconds() const {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(now.tv_nsec);
}

std::int64_t RealTimeHostClock::wallMilliseconds() const {
  using namespace std::chrono;
  // Whole milliseconds towards negative infinity, before 1970 too.
  return floor<milliseconds>(system_clock::now().time_since_epoch()).count();
}

asio::awaitable<bool> RealTimeHostClock::sleep(asio::any_io_executor executor, std::chrono::nanoseconds duration) {
  asio::steady_timer timer(executor, duration);
  auto [error] = co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
  co_return !error;
}

}  // namespace VelunorPlatform
