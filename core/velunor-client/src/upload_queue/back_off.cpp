#include "velunor/client/upload_queue/back_off.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "velunor/client/ports/os_random.hpp"

namespace velunor::client::upload_queue {

double system_jitter(double low, double high) {
  std::array<std::uint8_t, 8> bytes{};
  if (!ports::OsRandom{}.fill(bytes)) return low;
  std::uint64_t value = 0;
  for (const std::uint8_t b : bytes) value = (value << 8) | b;
  return low + (high - low) * (static_cast<double>(value) * 0x1p-64);
}

async::Duration back_off_delay(std::uint32_t streak, async::Duration base, async::Duration cap, const Jitter& jitter) {
  async::Duration d = base;
  for (std::uint32_t e = std::min<std::uint32_t>(streak, 16); e > 0; --e) d = d.saturating_add(d);
  d = std::min(d, cap);
  const double seconds = static_cast<double>(d.seconds()) + static_cast<double>(d.subsec_nanos()) * 1e-9;
  const double jittered = jitter ? jitter(seconds / 2, seconds) : seconds;
  const double millis = std::trunc(jittered * 1000);
  if (!std::isfinite(millis) || millis < 0 || millis >= 0x1p64) return async::Duration::zero();
  return async::Duration::from_millis(static_cast<std::uint64_t>(millis));
}

async::Duration server_wait(std::optional<std::int64_t> retry_after_ms, async::Duration minimum,
                            async::Duration maximum) {
  const std::int64_t ms = std::max<std::int64_t>(retry_after_ms.value_or(60000), 0);
  return std::clamp(async::Duration::from_millis(static_cast<std::uint64_t>(ms)), minimum, maximum);
}

std::optional<std::int64_t> retry_after_of(const error::ClientError& error) {
  const auto* api = error.as<error::ClientError::Api>();
  if (api == nullptr) return std::nullopt;
  const auto* limited = std::get_if<protocol::generated::RateLimited>(&api->body.value());
  if (limited == nullptr) return std::nullopt;
  return limited->retry_after_ms();
}

}  // namespace velunor::client::upload_queue
