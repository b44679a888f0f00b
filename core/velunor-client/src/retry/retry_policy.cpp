#include "velunor/client/retry/retry_policy.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

#include "velunor/client/ports/os_random.hpp"
#include "velunor/protocol/errors/api_error_code.hpp"

namespace velunor::client::retry {

namespace {

namespace generated = protocol::generated;
using error::ClientError;
using protocol::errors::ApiErrorCode;
using Fail = RetryVerdict::Fail;

RetryVerdict fail(const ClientError& error) { return {Fail{error}}; }

std::optional<std::uint64_t> nanoseconds_of(Duration d) noexcept {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  if (d.seconds() > (kMax - d.subsec_nanos()) / Duration::nanos_per_second) return std::nullopt;
  return d.seconds() * Duration::nanos_per_second + d.subsec_nanos();
}

// The retryAfterMs of the body, when it carries one.
std::optional<std::int64_t> retry_after_ms(const generated::ApiError& body) {
  return std::visit(
      [](const auto& member) -> std::optional<std::int64_t> {
        if constexpr (requires { member.retry_after_ms(); }) {
          return member.retry_after_ms();
        } else {
          return std::nullopt;
        }
      },
      body.value());
}

bool is_reason(const generated::ApiError& body, generated::UnauthenticatedReason::Case reason) {
  const auto* member = std::get_if<generated::Unauthenticated>(&body.value());
  return member != nullptr && member->reason().value() == reason;
}

bool is_reason(const generated::ApiError& body, generated::ServiceUnavailableReason::Case reason) {
  const auto* member = std::get_if<generated::ServiceUnavailable>(&body.value());
  return member != nullptr && member->reason().value() == reason;
}

}  // namespace

Duration RetryPolicy::backoff(std::uint32_t attempt) const noexcept {
  Duration value = base_delay;
  // Once at max_delay nothing changes, so the loop stops early.
  for (std::uint32_t i = 1; i < attempt && value < max_delay; ++i) {
    value = value.saturating_add(value);
  }
  return std::min(value, max_delay);
}

RetryVerdict RetryPolicy::decide(const ClientError& failure, operations::ControlOperation operation,
                                 std::uint32_t attempt, bool token_refreshed, Duration elapsed) const {
  const bool safe = operations::is_safe_to_repeat(operation);
  const bool limit_reached = attempt >= max_attempts;
  const auto within_budget = [&](Duration wait) -> RetryVerdict {
    if (elapsed.saturating_add(wait) > budget) return fail(failure);
    return {RetryVerdict::Retry{wait}};
  };
  const auto advised_or_backoff = [&](const generated::ApiError& body) {
    if (const auto ms = retry_after_ms(body)) {
      const auto advised = Duration::from_millis(static_cast<std::uint64_t>(std::max<std::int64_t>(*ms, 0)));
      return std::min(advised, max_server_delay);
    }
    return jitter(backoff(attempt));
  };

  if (failure.is<ClientError::Transport>()) {
    // The request may have reached the server: its work is in doubt.
    if (!safe) return fail(ClientError::indeterminate(operation));
    if (limit_reached) return fail(failure);
    return within_budget(jitter(backoff(attempt)));
  }
  const auto* api = failure.as<ClientError::Api>();
  if (api == nullptr) return fail(failure);
  const auto& body = api->body;
  switch (protocol::errors::code(body)) {
    case ApiErrorCode::Unauthenticated:
      if (!token_refreshed && is_reason(body, generated::UnauthenticatedReason::expiredCredentials)) {
        return {RetryVerdict::RefreshToken{}};
      }
      return fail(failure);
    case ApiErrorCode::RateLimited:
    case ApiErrorCode::ServerOverloaded:
      // These say the server did not do the work, so even operations that are
      // not safe to repeat are retried; reading an example is not worth it.
      if (operation == operations::ControlOperation::readTemplateExample || limit_reached) return fail(failure);
      return within_budget(advised_or_backoff(body));
    case ApiErrorCode::ServiceUnavailable:
      if (is_reason(body, generated::ServiceUnavailableReason::accountDeletionUnavailable)) return fail(failure);
      if (!safe) return fail(ClientError::indeterminate(operation));
      if (limit_reached) return fail(failure);
      return within_budget(advised_or_backoff(body));
    case ApiErrorCode::SessionLimitExceeded:
      if (operation == operations::ControlOperation::readTemplateExample || limit_reached) return fail(failure);
      return within_budget(jitter(backoff(attempt)));
    default:
      return fail(failure);
  }
}

RetryVerdict RetryPolicy::decide_upgrade(const ClientError& failure, std::uint32_t attempt, Duration elapsed,
                                         Duration upgrade_budget) const {
  bool retryable = false;
  if (failure.is<ClientError::Transport>()) {
    retryable = attempt == 1;
  } else if (const auto* refused = failure.as<ClientError::UpgradeRefused>()) {
    retryable = refused->retryable;
  } else if (const auto* api = failure.as<ClientError::Api>()) {
    switch (protocol::errors::code(api->body)) {
      case ApiErrorCode::Conflict:
      case ApiErrorCode::LimitExceeded:
      case ApiErrorCode::SessionLimitExceeded:
      case ApiErrorCode::ServiceUnavailable:
      case ApiErrorCode::ServerOverloaded:
        retryable = true;
        break;
      default:
        break;
    }
  }
  if (!retryable || upgrade_budget.is_zero() || attempt >= max_attempts) return fail(failure);
  const Duration wait = jitter(backoff(attempt));
  if (elapsed.saturating_add(wait) > upgrade_budget) return fail(failure);
  return {RetryVerdict::Retry{wait}};
}

Duration system_jitter(Duration d) {
  const auto nanos = nanoseconds_of(d);
  if (!nanos) return d;
  if (*nanos == 0) return Duration::zero();
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t range = *nanos == kMax ? kMax : *nanos + 1;
  // Draws at or above the largest multiple of the range are rejected so that
  // every value of the range is equally likely.
  const std::uint64_t acceptance_limit = (kMax / range) * range;
  const ports::OsRandom random;
  for (int draw = 0; draw < 64; ++draw) {
    std::array<std::uint8_t, 8> bytes{};
    if (!random.fill(bytes)) return d;
    std::uint64_t value = 0;
    for (const auto byte : bytes) value = (value << 8) | byte;
    if (value < acceptance_limit) return Duration::from_nanos(value % range);
  }
  return d;
}

}  // namespace velunor::client::retry
