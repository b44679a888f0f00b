#include "velunor/client/caching_control/caching_control.hpp"

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>

#include <utility>
#include <variant>

#include "velunor/client/credentials/observed.hpp"
#include "velunor/client/error/revision_conflict.hpp"
#include "velunor/client/request_body/validated.hpp"
#include "velunor/protocol/runtime/schema.hpp"
#include "velunor/protocol/views/preferences.hpp"

// GCC 12 pairs Asio's aligned coroutine-frame allocation with the frame's own
// operator delete when it inlines a long coroutine, and wrongly reports a
// mismatch; the frame is allocated and freed by the same Asio allocator.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace velunor::client::caching_control {

namespace asio = boost::asio;
namespace generated = protocol::generated;
using cache::SnapshotCache;
using error::ClientError;
using operations::ControlOperation;
using PolicyResult = CachingControlClient::PolicyResult;
using PreferencesResult = CachingControlClient::PreferencesResult;
using Outcome = CachingControlClient::Outcome;

namespace {

// Withdraws the cached preferences unless disarmed: an operation abandoned
// while it changes preferences leaves them in doubt.
class WithdrawOnDrop {
 public:
  explicit WithdrawOnDrop(SnapshotCache cache) : cache_(std::move(cache)) {}
  WithdrawOnDrop(const WithdrawOnDrop&) = delete;
  WithdrawOnDrop& operator=(const WithdrawOnDrop&) = delete;
  ~WithdrawOnDrop() {
    if (armed_) cache_.withdraw_preferences();
  }
  void disarm() noexcept { armed_ = false; }

 private:
  SnapshotCache cache_;
  bool armed_ = true;
};

// The stored preferences of a legacy answer; one that does not convert is
// `unconvertible`.
PreferencesResult stored_or(const generated::PreferencesResponse& answer, ClientError unconvertible) {
  auto stored = protocol::views::preferences::stored(answer);
  if (!stored) return std::unexpected(std::move(unconvertible));
  return std::move(*stored);
}

}  // namespace

bool CachingControlClient::withdraws(const ClientError& failure, ControlOperation operation) noexcept {
  if (const auto* lost = failure.as<ClientError::Indeterminate>()) return lost->operation == operation;
  const bool change =
      operation == ControlOperation::updatePreferences || operation == ControlOperation::applyPreferenceIntent;
  if (change && error::is_revision_conflict(failure)) return true;
  return operation == ControlOperation::applyPreferenceIntent && failure.is<ClientError::ProtocolViolation>();
}

asio::awaitable<PolicyResult> CachingControlClient::recorded(PolicyResult result, std::uint64_t stamp) const {
  if (result) {
    auto recording = cache_.record_bootstrap(result->bootstrap(), stamp, result->usage_display());
    auto stored = co_await std::move(recording);
    if (!stored) result = std::unexpected(std::move(stored.error()));
  }
  auto settling = settled(std::move(result));
  co_return co_await std::move(settling);
}

asio::awaitable<PreferencesResult> CachingControlClient::settled_change(PreferencesResult result, std::uint64_t stamp,
                                                                        ControlOperation operation) const {
  if (result) {
    auto recording = cache_.record_preferences(*result, stamp);
    co_await std::move(recording);
  }
  auto settling = settled(std::move(result));
  auto settled_result = co_await std::move(settling);
  if (!settled_result && withdraws(settled_result.error(), operation)) {
    // The change's own failure is the answer: a drop whose turn failed
    // leaves it as it is (an abort still ends the call).
    try {
      auto dropping = cache_.drop_preferences();
      co_await std::move(dropping);
    } catch (const boost::system::system_error& failure) {
      if (failure.code() == asio::error::operation_aborted) throw;
    } catch (...) {
    }
  }
  co_return settled_result;
}

asio::awaitable<PolicyResult> CachingControlClient::policy_bootstrap(snapshots::PolicyClientMetadata metadata) const {
  const auto stamp = cache_.issue();
  auto reading = control_.policy_bootstrap(std::move(metadata));
  auto result = co_await std::move(reading);
  auto recording = recorded(std::move(result), stamp);
  co_return co_await std::move(recording);
}

asio::awaitable<PolicyResult> CachingControlClient::platform_bootstrap(policy::PlatformSupportCoordinator support,
                                                                       bool retry) const {
  const auto stamp = cache_.issue();
  auto reading = retry ? support.retry() : support.read();
  auto result = co_await std::move(reading);
  auto recording = recorded(std::move(result), stamp);
  co_return co_await std::move(recording);
}

asio::awaitable<PreferencesResult> CachingControlClient::preferences() const {
  const auto stamp = cache_.issue();
  PreferencesResult result = std::unexpected(ClientError::protocol_violation());
  if (auto read_target = control::ControlClient::target(ControlOperation::getPreferences); !read_target) {
    result = std::unexpected(std::move(read_target.error()));
  } else {
    auto reading = control_.typed<generated::PreferencesResponse>(ControlOperation::getPreferences, *read_target);
    auto answer = co_await std::move(reading);
    if (!answer) {
      result = std::unexpected(std::move(answer.error()));
    } else {
      result = stored_or(*answer, ClientError::protocol_violation());
    }
  }
  if (result) {
    auto recording = cache_.record_preferences(*result, stamp);
    co_await std::move(recording);
  }
  auto settling = settled(std::move(result));
  co_return co_await std::move(settling);
}

asio::awaitable<PreferencesResult> CachingControlClient::update_preferences(preferences::PreferencesPatch patch) const {
  const auto stamp = cache_.issue();
  constexpr auto operation = ControlOperation::updatePreferences;
  PreferencesResult result = std::unexpected(ClientError::protocol_violation());
  auto request = patch.legacy();
  auto body = request ? request_body::validated(*request)
                      : std::expected<std::string, ClientError>(std::unexpected(std::move(request.error())));
  auto write_target = control::ControlClient::target(operation);
  if (!body) {
    result = std::unexpected(std::move(body.error()));
  } else if (!write_target) {
    result = std::unexpected(std::move(write_target.error()));
  } else {
    auto writing = control_.typed<generated::PreferencesResponse>(operation, *write_target, *body);
    auto answer = co_await std::move(writing);
    if (!answer) {
      result = std::unexpected(std::move(answer.error()));
    } else {
      // The server took the change; an answer that does not convert hides
      // what it stored.
      result = stored_or(*answer, ClientError::indeterminate(operation));
    }
  }
  auto settling = settled_change(std::move(result), stamp, operation);
  co_return co_await std::move(settling);
}

asio::awaitable<PreferencesResult> CachingControlClient::platform_update_preferences(
    policy::PlatformSupportCoordinator support, preferences::PreferencesPatch patch) const {
  const auto stamp = cache_.issue();
  auto updating = support.update_preferences(patch);
  auto result = co_await std::move(updating);
  auto settling = settled_change(std::move(result), stamp, ControlOperation::updatePreferences);
  co_return co_await std::move(settling);
}

asio::awaitable<PreferencesResult> CachingControlClient::platform_preference_intent(
    policy::PlatformSupportCoordinator support, generated::PlatformPreferenceIntentRequest request) const {
  WithdrawOnDrop guard(cache_);
  const auto stamp = cache_.issue();
  auto applying = support.apply_preference_intent(request);
  auto result = co_await std::move(applying);
  auto settling = settled_change(std::move(result), stamp, ControlOperation::applyPreferenceIntent);
  auto settled_result = co_await std::move(settling);
  guard.disarm();
  co_return settled_result;
}

asio::awaitable<Outcome> CachingControlClient::revoke_device(generated::DeviceId device_id) const {
  auto reading = own_device();
  const auto own = co_await std::move(reading);
  auto revoking = control_.revoke_device(device_id);
  auto result = co_await std::move(revoking);
  auto finishing = revocation_settled(std::move(result), own, std::move(device_id));
  co_return co_await std::move(finishing);
}

asio::awaitable<Outcome> CachingControlClient::platform_revoke_device(policy::PlatformSupportCoordinator support,
                                                                      generated::DeviceId device_id) const {
  auto reading = own_device();
  const auto own = co_await std::move(reading);
  auto revoking = support.revoke_device(device_id);
  auto result = co_await std::move(revoking);
  auto finishing = revocation_settled(std::move(result), own, std::move(device_id));
  co_return co_await std::move(finishing);
}

asio::awaitable<Outcome> CachingControlClient::revocation_settled(Outcome result,
                                                                  std::optional<generated::DeviceId> own,
                                                                  generated::DeviceId device_id) const {
  if (result) {
    auto forgetting = cache_.revoked(device_id);
    co_await std::move(forgetting);
  }
  auto settling = settled(std::move(result));
  auto settled_result = co_await std::move(settling);
  if (settled_result) {
    auto destroying = destroy_if_own(own, std::move(device_id));
    co_await std::move(destroying);
  }
  co_return settled_result;
}

asio::awaitable<CachingControlClient::Result<generated::UsageSummaryResponse>>
CachingControlClient::policy_usage_summary() const {
  const auto stamp = cache_.issue();
  auto reading = control_.policy_usage_summary();
  auto body = co_await std::move(reading);
  Result<generated::UsageSummaryResponse> result = std::unexpected(ClientError::protocol_violation());
  if (!body) {
    result = std::unexpected(std::move(body.error()));
  } else if (auto summary = protocol::runtime::schema::decode_canonical<generated::UsageSummaryResponse>(*body)) {
    auto recording = cache_.record_usage(*summary, summary->display(), stamp);
    auto stored = co_await std::move(recording);
    if (stored) {
      result = std::move(*summary);
    } else {
      result = std::unexpected(std::move(stored.error()));
    }
  }
  auto settling = settled(std::move(result));
  co_return co_await std::move(settling);
}

asio::awaitable<std::optional<generated::DeviceId>> CachingControlClient::own_device() const {
  if (!credentials_) co_return std::nullopt;
  auto reading = credentials_->key_store()->identity();
  auto identity = co_await std::move(reading);
  if (!identity) co_return std::nullopt;
  co_return std::move(identity->device_id);
}

asio::awaitable<void> CachingControlClient::destroy_if_own(std::optional<generated::DeviceId> own,
                                                           generated::DeviceId revoked) const {
  if (!credentials_ || !own || !(*own == revoked)) co_return;
  auto destroying = credentials_->destroy(credentials::TeardownCause::revokedByThisDevice);
  const auto dropped = co_await std::move(destroying);
  static_cast<void>(dropped);
}

std::ostream& operator<<(std::ostream& out, const CachingControlClient& client) {
  using identity::operator<<;
  return out << "CachingControlClient { control: " << client.control_ << ", cache: " << client.cache_
             << ", credentials: " << client.credentials_ << " }";
}

}  // namespace velunor::client::caching_control
