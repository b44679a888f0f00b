#include "velunor/client/upload_queue/device_lookup.hpp"

#include "velunor/client/error/device_invalid.hpp"

namespace velunor::client::upload_queue {

namespace {

namespace asio = boost::asio;
using error::ClientError;
using error::LocalFailure;

}  // namespace

asio::awaitable<ClientError> observed(const std::optional<credentials::DeviceCredentials>& credentials,
                                      ClientError failure) {
  if (credentials && error::is_device_invalid(failure)) {
    auto reacting = credentials->observe(failure);
    (void)co_await std::move(reacting);  // its own failures are not the caller's to report
  }
  co_return failure;
}

asio::awaitable<std::expected<std::optional<std::string>, ClientError>> stored_device(
    const std::optional<credentials::DeviceCredentials>& credentials) {
  if (!credentials) co_return std::optional<std::string>();
  std::expected<std::optional<protocol::generated::DeviceId>, ClientError> stored =
      std::optional<protocol::generated::DeviceId>();
  if (const auto& reader = credentials->record_reading()) {
    auto reading = reader->stored_device_id();
    stored = co_await std::move(reading);
  } else {
    auto reading = credentials->recorded_device_id();
    stored = co_await std::move(reading);
  }
  if (stored) {
    if (!*stored) co_return std::optional<std::string>();
    co_return std::optional<std::string>((*stored)->text());
  }
  const ClientError& failure = stored.error();
  const auto* local = failure.as<ClientError::Local>();
  const bool passes = failure.is<ClientError::Cancelled>() || failure.is<ClientError::Identity>() ||
                      (local != nullptr && (local->failure == LocalFailure::notEnrolled ||
                                            local->failure == LocalFailure::deviceKeyLocked ||
                                            local->failure == LocalFailure::deviceKeyUnavailable));
  if (passes) co_return std::unexpected(failure);
  co_return std::unexpected(ClientError::local(LocalFailure::signing));
}

}  // namespace velunor::client::upload_queue
