#include "velunor/client/credentials/device_credentials.hpp"

#include <array>
#include <utility>

#include "velunor/client/error/device_invalid.hpp"
#include "velunor/client/signer/request_signer.hpp"

namespace velunor::client::credentials {

namespace generated = protocol::generated;
using error::ClientError;
using Outcome = std::expected<void, ClientError>;

namespace {

constexpr std::array<TeardownStep, 3> kWithSignOut = {TeardownStep::eraseCachedPolicy, TeardownStep::destroyDeviceKey,
                                                      TeardownStep::signOutIdentity};
constexpr std::array<TeardownStep, 2> kKeyOnly = {TeardownStep::eraseCachedPolicy, TeardownStep::destroyDeviceKey};

// Keeps the first failure of a run of steps.
void keep_first(std::optional<ClientError>& first, const Outcome& outcome) {
  if (!outcome && !first) first = outcome.error();
}

}  // namespace

std::string_view name(TeardownCause cause) noexcept {
  switch (cause) {
    case TeardownCause::deviceRevoked:
      return "deviceRevoked";
    case TeardownCause::revokedByThisDevice:
      return "revokedByThisDevice";
    case TeardownCause::deviceUnrecognized:
      return "deviceUnrecognized";
    case TeardownCause::accountDeletionPending:
      return "accountDeletionPending";
  }
  return "deviceRevoked";
}

std::string_view name(TeardownStep step) noexcept {
  switch (step) {
    case TeardownStep::eraseCachedPolicy:
      return "eraseCachedPolicy";
    case TeardownStep::destroyDeviceKey:
      return "destroyDeviceKey";
    case TeardownStep::signOutIdentity:
      return "signOutIdentity";
  }
  return "eraseCachedPolicy";
}

std::ostream& operator<<(std::ostream& out, TeardownCause cause) { return out << name(cause); }
std::ostream& operator<<(std::ostream& out, TeardownStep step) { return out << name(step); }

std::span<const TeardownStep> steps_of(TeardownCause cause) noexcept {
  switch (cause) {
    case TeardownCause::deviceRevoked:
    case TeardownCause::accountDeletionPending:
      return kWithSignOut;
    case TeardownCause::revokedByThisDevice:
    case TeardownCause::deviceUnrecognized:
      return kKeyOnly;
  }
  return kKeyOnly;
}

std::optional<TeardownCause> teardown_cause(const ClientError& failure) noexcept {
  if (!error::is_device_invalid(failure)) return std::nullopt;
  const auto& body = failure.as<ClientError::Api>()->body.value();
  if (const auto* proof = std::get_if<generated::DeviceProofRejected>(&body)) {
    return proof->reason().value() == generated::DeviceProofRejectedReason::deviceRevoked
               ? TeardownCause::deviceRevoked
               : TeardownCause::deviceUnrecognized;
  }
  return TeardownCause::accountDeletionPending;
}

boost::asio::awaitable<Outcome> signed_out(signer::IdentityProvider& provider) {
  auto signing_out = provider.sign_out();
  auto done = co_await std::move(signing_out);
  if (!done) co_return std::unexpected(ClientError::identity(done.error()));
  co_return Outcome();
}

DeviceCredentials::DeviceCredentials(std::shared_ptr<identity::DeviceKeyStore> key_store,
                                     std::shared_ptr<signer::IdentityProvider> identity_provider,
                                     std::optional<cache::SnapshotCache> cache)
    : key_store_(std::move(key_store)), identity_provider_(std::move(identity_provider)), cache_(std::move(cache)) {}

DeviceCredentials DeviceCredentials::with_record_reading(std::shared_ptr<identity::DeviceRecordReading> reading) && {
  record_reading_ = std::move(reading);
  return std::move(*this);
}

DeviceCredentials DeviceCredentials::with_platform_support(policy::PlatformSupportCoordinator support) && {
  support_ = std::move(support);
  return std::move(*this);
}

DeviceCredentials DeviceCredentials::with_application_policy(policy::ApplicationPolicyState state) && {
  policy_state_ = std::move(state);
  return std::move(*this);
}

boost::asio::awaitable<Observation> DeviceCredentials::observe(ClientError failure) const {
  const auto cause = teardown_cause(failure);
  if (!cause) co_return Observation(std::nullopt);
  auto destroying = destroy(*cause);
  auto destroyed = co_await std::move(destroying);
  if (!destroyed) co_return std::unexpected(std::move(destroyed.error()));
  co_return Observation(*cause);
}

boost::asio::awaitable<Outcome> DeviceCredentials::destroy(TeardownCause cause) const {
  if (support_) support_->invalidate();
  if (!policy_state_) {
    auto running = remaining_steps(cause, true);
    co_return co_await std::move(running);
  }
  // The key goes with its record, and the witness with it: none is kept.
  auto resetting =
      policy_state_->reset([credentials = *this, cause] { return credentials.remaining_steps(cause, false); }, false);
  auto failure = co_await std::move(resetting);
  if (failure) co_return std::unexpected(std::move(*failure));
  co_return Outcome();
}

boost::asio::awaitable<Outcome> DeviceCredentials::remaining_steps(TeardownCause cause, bool erase_enabled) const {
  std::optional<ClientError> first;
  for (const TeardownStep step : steps_of(cause)) {
    switch (step) {
      case TeardownStep::eraseCachedPolicy: {
        if (!cache_ || !erase_enabled) break;
        auto erasing = cache_->erase_policy_checked();
        const auto erased = co_await std::move(erasing);
        keep_first(first, erased);
        break;
      }
      case TeardownStep::destroyDeviceKey: {
        auto destroying = key_store_->destroy();
        const auto destroyed = co_await std::move(destroying);
        keep_first(first, destroyed);
        break;
      }
      case TeardownStep::signOutIdentity: {
        auto signing_out = signed_out(*identity_provider_);
        const auto done = co_await std::move(signing_out);
        keep_first(first, done);
        break;
      }
    }
  }
  if (first) co_return std::unexpected(std::move(*first));
  co_return Outcome();
}

boost::asio::awaitable<std::expected<std::optional<generated::DeviceId>, ClientError>>
DeviceCredentials::recorded_device_id() const {
  auto reading = key_store_->identity();
  auto identity = co_await std::move(reading);
  if (!identity) co_return std::unexpected(signer::mapped(identity.error(), error::LocalFailure::signing));
  co_return std::move(identity->device_id);
}

std::ostream& operator<<(std::ostream& out, const DeviceCredentials&) { return out << "DeviceCredentials { .. }"; }

}  // namespace velunor::client::credentials
