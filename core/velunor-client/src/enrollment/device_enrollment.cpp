#include "velunor/client/enrollment/device_enrollment.hpp"

#include <utility>
#include <variant>

#include "velunor/client/signer/request_signer.hpp"

// GCC 12 pairs Asio's aligned coroutine-frame allocation with the frame's own
// operator delete when it inlines a long coroutine, and wrongly reports a
// mismatch; the frame is allocated and freed by the same Asio allocator.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace velunor::client::enrollment {

namespace asio = boost::asio;
namespace generated = protocol::generated;
using credentials::TeardownCause;
using error::ClientError;
using error::LocalFailure;
using protocol::runtime::NativeText;
using DeviceResult = DeviceEnrollment::DeviceResult;

namespace {

std::optional<generated::DeviceProofRejectedReason::Case> proof_refusal(const ClientError& failure) {
  const auto* api = failure.as<ClientError::Api>();
  if (api == nullptr) return std::nullopt;
  const auto* proof = std::get_if<generated::DeviceProofRejected>(&api->body.value());
  if (proof == nullptr) return std::nullopt;
  return proof->reason().value();
}

bool unknown_key(const ClientError& failure) {
  const auto reason = proof_refusal(failure);
  return reason == generated::DeviceProofRejectedReason::unknownDevice ||
         reason == generated::DeviceProofRejectedReason::principalMismatch;
}

bool already_enrolled(const ClientError& failure) {
  const auto* api = failure.as<ClientError::Api>();
  if (api == nullptr) return false;
  const auto* conflict = std::get_if<generated::Conflict>(&api->body.value());
  return conflict != nullptr && conflict->reason().value() == generated::ConflictReason::deviceAlreadyEnrolled;
}

// Whether a refresh failure shows that the sign-in or the device is gone.
bool shows_gone(const ClientError& failure) {
  if (const auto* identity = failure.as<ClientError::Identity>()) {
    return identity->failure == error::IdentityFailure::signedOut;
  }
  if (const auto* local = failure.as<ClientError::Local>()) return local->failure == LocalFailure::notEnrolled;
  if (error::is_device_invalid(failure)) return true;
  const auto* api = failure.as<ClientError::Api>();
  return api != nullptr && std::holds_alternative<generated::Unauthenticated>(api->body.value());
}

}  // namespace

asio::awaitable<DeviceResult> DeviceEnrollment::ensure_enrolled(NativeText name,
                                                                std::optional<NativeText> os_version) const {
  auto enrolling = control_.enroll_device(name, os_version);
  auto enrolled = co_await std::move(enrolling);
  if (enrolled || !(unknown_key(enrolled.error()) || already_enrolled(enrolled.error()))) co_return enrolled;
  auto destroying = credentials_.destroy(TeardownCause::deviceUnrecognized);
  if (auto destroyed = co_await std::move(destroying); !destroyed) co_return std::unexpected(destroyed.error());
  // The identity read of this attempt finds no key and makes a new one.
  auto enrolling_again = control_.enroll_device(std::move(name), std::move(os_version));
  co_return co_await std::move(enrolling_again);
}

asio::awaitable<DeviceResult> DeviceEnrollment::approve(NativeText name, std::optional<NativeText> os_version,
                                                        bool retry_with_new_key) const {
  auto enrolling = retry_with_new_key ? ensure_enrolled(std::move(name), std::move(os_version))
                                      : control_.enroll_device(std::move(name), std::move(os_version));
  auto enrolled = co_await std::move(enrolling);
  if (enrolled) co_return enrolled;
  if (!retry_with_new_key && already_enrolled(enrolled.error())) {
    auto destroying = credentials_.destroy(TeardownCause::deviceRevoked);
    const auto dropped = co_await std::move(destroying);
    static_cast<void>(dropped);
  } else {
    auto observing = credentials_.observe(enrolled.error());
    const auto dropped = co_await std::move(observing);
    static_cast<void>(dropped);
  }
  co_return enrolled;
}

asio::awaitable<DeviceEnrollment::ApprovalResult> DeviceEnrollment::approve_and_refresh(
    NativeText name, std::optional<NativeText> os_version, bool retry_with_new_key) const {
  auto approving = approve(std::move(name), std::move(os_version), retry_with_new_key);
  auto device = co_await std::move(approving);
  if (!device) co_return std::unexpected(std::move(device.error()));
  std::expected<snapshots::BootstrapSnapshot, ClientError> refreshed = std::unexpected(ClientError::cancelled());
  if (platform_) {
    auto refreshing = platform_->bootstrap(false);
    auto policy = co_await std::move(refreshing);
    if (policy) {
      refreshed = policy->bootstrap();
    } else {
      refreshed = std::unexpected(std::move(policy.error()));
    }
  } else {
    auto refreshing = control_.bootstrap();
    refreshed = co_await std::move(refreshing);
    if (!refreshed) {
      auto observing = credentials_.observe(refreshed.error());
      const auto dropped = co_await std::move(observing);
      static_cast<void>(dropped);
    }
  }
  if (!refreshed && shows_gone(refreshed.error())) co_return std::unexpected(std::move(refreshed.error()));
  std::optional<snapshots::BootstrapSnapshot> bootstrap;
  if (refreshed) bootstrap = std::move(*refreshed);
  co_return Approval{std::move(*device), std::move(bootstrap)};
}

asio::awaitable<std::expected<std::optional<generated::PlatformDevice>, ClientError>> DeviceEnrollment::checking(
    bool refresh) const {
  if (refresh && platform_) platform_->support().invalidate();
  auto reading = credentials_.key_store()->identity();
  auto identity = co_await std::move(reading);
  if (!identity) {
    const ClientError failure = signer::mapped(identity.error(), LocalFailure::signing);
    auto observing = credentials_.observe(failure);
    const auto dropped = co_await std::move(observing);
    static_cast<void>(dropped);
    co_return std::unexpected(failure);
  }
  if (!identity->device_id) co_return std::nullopt;

  std::expected<std::vector<generated::PlatformDevice>, ClientError> devices =
      std::unexpected(ClientError::protocol_violation());
  if (platform_) {
    auto bootstrapping = platform_->bootstrap(false);
    auto snapshot = co_await std::move(bootstrapping);
    if (snapshot) {
      devices = snapshot->bootstrap().devices();
    } else {
      devices = std::unexpected(std::move(snapshot.error()));
    }
  } else {
    auto bootstrapping = control_.bootstrap();
    auto snapshot = co_await std::move(bootstrapping);
    if (snapshot) {
      devices = snapshot->devices();
    } else {
      devices = std::unexpected(std::move(snapshot.error()));
    }
  }
  if (devices) {
    for (auto& device : *devices) {
      if (device.device_id() == *identity->device_id) co_return std::move(device);
    }
    co_return std::unexpected(ClientError::protocol_violation());
  }

  const ClientError failure = std::move(devices.error());
  const auto reason = proof_refusal(failure);
  if (unknown_key(failure) || (refresh && reason == generated::DeviceProofRejectedReason::deviceRevoked)) {
    auto destroying = credentials_.destroy(TeardownCause::deviceUnrecognized);
    if (auto destroyed = co_await std::move(destroying); !destroyed) co_return std::unexpected(destroyed.error());
    co_return std::nullopt;
  }
  auto observing = credentials_.observe(failure);
  const auto dropped = co_await std::move(observing);
  static_cast<void>(dropped);
  co_return std::unexpected(failure);
}

}  // namespace velunor::client::enrollment
