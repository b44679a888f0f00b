#include "VelunorShellSupport/system_clocks.hpp"

#include <boost/asio/this_coro.hpp>

namespace VelunorShellSupport {

namespace asio = boost::asio;

SystemClientClock::SystemClientClock(VelunorPlatform::HostClock& host)
    : host_(&host), origin_(host.hostNanoseconds()) {}

std::chrono::nanoseconds SystemClientClock::now() const {
  return std::chrono::nanoseconds(static_cast<std::int64_t>(host_->hostNanoseconds() - origin_));
}

asio::awaitable<std::expected<void, CancellationError>> SystemClientClock::sleep(std::chrono::nanoseconds duration) {
  const auto state = co_await asio::this_coro::cancellation_state;
  if (state.cancelled() != asio::cancellation_type::none) co_return std::unexpected(CancellationError{});
  if (duration.count() <= 0) co_return std::expected<void, CancellationError>();
  const auto executor = co_await asio::this_coro::executor;
  if (!co_await host_->sleep(executor, duration)) co_return std::unexpected(CancellationError{});
  co_return std::expected<void, CancellationError>();
}

std::int64_t SystemWallClock::epochMilliseconds() const { return host_->wallMilliseconds(); }

}  // namespace VelunorShellSupport
