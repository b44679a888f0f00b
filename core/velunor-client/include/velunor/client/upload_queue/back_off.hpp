#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "velunor/async/duration.hpp"
#include "velunor/client/error/client_error.hpp"

// Waits that both upload queues take after a failed upload.
namespace velunor::client::upload_queue {

// Maps (low, high) in seconds to a value between them; tests pass fixed
// fractions.
using Jitter = std::function<double(double low, double high)>;

// low + (high - low) times 8 random bytes of the system read as a fraction
// of 2^64; low when the random source fails.
double system_jitter(double low, double high);

// The exponential wait after `streak` failures in a row: base times 2 to the
// power min(streak, 16), at most `cap`, then jittered between half of that
// and all of it and truncated to whole milliseconds.
async::Duration back_off_delay(std::uint32_t streak, async::Duration base, async::Duration cap, const Jitter& jitter);

// The wait a server imposes: its retry-after in milliseconds (60000 when it
// gives none, 0 when negative), clamped to [minimum, maximum].
async::Duration server_wait(std::optional<std::int64_t> retry_after_ms, async::Duration minimum,
                            async::Duration maximum);

// The retry-after of a RateLimited answer; none for any other failure or
// when the server gave none.
std::optional<std::int64_t> retry_after_of(const error::ClientError& error);

// The streak grows by one up to 16.
inline std::uint32_t next_streak(std::uint32_t streak) noexcept { return streak >= 16 ? 16 : streak + 1; }

}  // namespace velunor::client::upload_queue
