#include "velunor/ffi/handles/account.hpp"

#include <utility>

#include "velunor/client/caching_control/platform_control.hpp"
#include "velunor/ffi/cancel/cancellable.hpp"

// GCC 12 pairs Asio's aligned coroutine-frame allocation with the frame's own
// operator delete when it inlines a long coroutine, and wrongly reports a
// mismatch; the frame is allocated and freed by the same Asio allocator.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace velunor::ffi::handles {

namespace {

namespace asio = boost::asio;
using client::caching_control::PlatformControlClient;
using client::error::ClientError;
using protocol::generated::PlatformDevice;
using protocol::runtime::NativeText;

std::optional<NativeText> native(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return NativeText::from_text(*text);
}

asio::awaitable<ClientResult<generated::AccountBootstrap>> converted(
    asio::awaitable<ClientResult<client::snapshots::PolicySnapshot>> reading) {
  auto snapshot = co_await std::move(reading);
  if (!snapshot) co_return std::unexpected(std::move(snapshot.error()));
  co_return account_bootstrap_from(*snapshot);
}

asio::awaitable<ClientResult<client::snapshots::PolicySnapshot>> platform_bootstrap(PlatformControlClient platform,
                                                                                    bool retry) {
  auto reading = platform.bootstrap(retry);
  co_return co_await std::move(reading);
}

asio::awaitable<ClientResult<client::snapshots::PolicySnapshot>> legacy_bootstrap(
    client::caching_control::CachingControlClient caching, client::snapshots::PolicyClientMetadata metadata) {
  auto reading = caching.policy_bootstrap(std::move(metadata));
  co_return co_await std::move(reading);
}

asio::awaitable<ClientResult<PlatformDevice>> enrolled_once(client::control::ControlClient control, NativeText name,
                                                            std::optional<NativeText> os_version) {
  auto enrolling = control.enroll_device(std::move(name), std::move(os_version));
  co_return co_await std::move(enrolling);
}

asio::awaitable<ClientResult<PlatformDevice>> enrolled_with_repair(client::enrollment::DeviceEnrollment enrollment,
                                                                   NativeText name,
                                                                   std::optional<NativeText> os_version) {
  auto enrolling = enrollment.ensure_enrolled(std::move(name), std::move(os_version));
  co_return co_await std::move(enrolling);
}

asio::awaitable<ClientResult<void>> signed_out(client::credentials::AccountSignOut sign_out) {
  auto signing_out = sign_out.sign_out();
  co_return co_await std::move(signing_out);
}

}  // namespace

client::enrollment::DeviceEnrollment enrollment_of(const core::ClientParts& parts) {
  return client::enrollment::DeviceEnrollment(
      parts.control, PlatformControlClient(parts.caching, parts.platform_support), parts.credentials);
}

generated::AccountBootstrap account_bootstrap_from(const client::snapshots::PolicySnapshot& snapshot) {
  const auto& bootstrap = snapshot.bootstrap();
  return {bootstrap.devices(), bootstrap.platform_answer() != nullptr && !bootstrap.management_read_only()};
}

AsyncWork<ClientResult<generated::AccountBootstrap>> CoreAccount::bootstrap(bool retry, Token cancel) const {
  PlatformControlClient platform(parts_.caching, parts_.platform_support);
  return handle_call(runtime_,
                     converted(cancel::cancellable(std::move(cancel), platform_bootstrap(std::move(platform), retry))));
}

AsyncWork<ClientResult<generated::AccountBootstrap>> CoreAccount::policy_bootstrap(Token cancel) const {
  return handle_call(
      runtime_, converted(cancel::cancellable(std::move(cancel), legacy_bootstrap(parts_.caching, parts_.metadata))));
}

AsyncWork<ClientResult<PlatformDevice>> CoreAccount::enroll_device(protocol::generated::DeviceName name,
                                                                   std::optional<std::string> os_version,
                                                                   Token cancel) const {
  return handle_call(runtime_, cancel::cancellable(std::move(cancel),
                                                   enrolled_once(parts_.control, name.value(), native(os_version))));
}

AsyncWork<ClientResult<PlatformDevice>> CoreAccount::ensure_enrolled(protocol::generated::DeviceName name,
                                                                     std::optional<std::string> os_version,
                                                                     Token cancel) const {
  return handle_call(
      runtime_, cancel::cancellable(std::move(cancel),
                                    enrolled_with_repair(enrollment_of(parts_), name.value(), native(os_version))));
}

AsyncWork<ClientResult<void>> CoreAccount::sign_out() const {
  return handle_call(runtime_, signed_out(parts_.sign_out));
}

}  // namespace velunor::ffi::handles
