#pragma once

#include <cstdint>
#include <functional>
#include <variant>

#include "velunor/async/duration.hpp"
#include "velunor/client/operations/control_operation.hpp"
#include "velunor/client/error/client_error.hpp"

namespace velunor::client::retry {

using async::Duration;

// Full jitter: a uniform draw from zero to `d` inclusive, from the operating
// system's random source. Gives `d` back when it cannot draw, and when `d` in
// nanoseconds does not fit in 64 bits.
Duration system_jitter(Duration d);

// What to do after a failed attempt.
struct RetryVerdict {
  // Give up with this error.
  struct Fail {
    error::ClientError error;
    friend bool operator==(const Fail&, const Fail&) = default;
  };
  // Wait this long on the client clock, then try again.
  struct Retry {
    Duration delay;
    friend bool operator==(const Retry&, const Retry&) = default;
  };
  // Try again at once with a refreshed bearer token.
  struct RefreshToken {
    friend bool operator==(const RefreshToken&, const RefreshToken&) = default;
  };

  std::variant<Fail, Retry, RefreshToken> value;
  friend bool operator==(const RetryVerdict&, const RetryVerdict&) = default;
};

// Decides whether a failed call is tried again. Pure: it reads only its
// fields and arguments and calls only `jitter`; waiting is the caller's job.
// It never repeats an operation that is not safe to repeat after a failure
// that leaves its outcome open: that ends in Indeterminate.
struct RetryPolicy {
  Duration base_delay = Duration::from_millis(250);
  Duration max_delay = Duration::from_seconds(4);
  // Cap of a delay the server advises (retryAfterMs).
  Duration max_server_delay = Duration::from_seconds(30);
  // Total time, from the first attempt, within which a retry may end.
  Duration budget = Duration::from_seconds(30);
  std::function<Duration(Duration)> jitter = system_jitter;
  std::uint32_t max_attempts = 3;

  // `attempt` is the failed attempt's number, from 1; `token_refreshed` says a
  // refreshed token was already asked for in this call; `elapsed` is the
  // client-clock time since the first attempt began.
  RetryVerdict decide(const error::ClientError& failure, operations::ControlOperation operation, std::uint32_t attempt,
                      bool token_refreshed, Duration elapsed) const;

  // After a failed live upgrade. `budget` is the opener's own or the
  // configuration's upgrade retry budget; zero turns retries off.
  RetryVerdict decide_upgrade(const error::ClientError& failure, std::uint32_t attempt, Duration elapsed,
                              Duration budget) const;

  // The delay before the attempt after attempt n, before jitter: doubling from
  // base_delay up to max_delay.
  Duration backoff(std::uint32_t attempt) const noexcept;
};

}  // namespace velunor::client::retry
