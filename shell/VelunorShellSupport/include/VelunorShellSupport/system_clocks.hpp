#pragma once

#include <cstdint>

#include "VelunorPlatform/Threads/host_clock.hpp"
#include "VelunorShellSupport/client_clock.hpp"

namespace VelunorShellSupport {

// Monotonic time since this value was made, on the host clock.
class SystemClientClock final : public ClientClock {
 public:
  explicit SystemClientClock(VelunorPlatform::HostClock& host);

  std::chrono::nanoseconds now() const override;
  // A duration of zero or less does not wait, yet still fails in a task
  // that was cancelled already.
  boost::asio::awaitable<std::expected<void, CancellationError>> sleep(std::chrono::nanoseconds duration) override;

 private:
  VelunorPlatform::HostClock* host_;
  std::uint64_t origin_;
};

// The host's wall time, in whole milliseconds rounded towards negative
// infinity.
class SystemWallClock final : public WallClock {
 public:
  explicit SystemWallClock(VelunorPlatform::HostClock& host) : host_(&host) {}

  std::int64_t epochMilliseconds() const override;

 private:
  VelunorPlatform::HostClock* host_;
};

}  // namespace VelunorShellSupport
