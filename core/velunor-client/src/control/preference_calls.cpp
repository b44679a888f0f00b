#include <utility>

#include "velunor/client/control/control_client.hpp"
#include "velunor/client/control/preferences_write_back.hpp"
#include "velunor/client/request_body/validated.hpp"

// GCC 12 pairs Asio's aligned coroutine-frame allocation with the frame's own
// operator delete when it inlines a long coroutine, and wrongly reports a
// mismatch; the frame is allocated and freed by the same Asio allocator.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace velunor::client::control {

namespace asio = boost::asio;
namespace generated = protocol::generated;
using error::ClientError;
using PreferencesResult = std::expected<generated::Preferences, ClientError>;
using operations::ControlOperation;
using request_body::validated;

namespace {

// The largest bodies the server takes for the two preference changes.
constexpr std::size_t kMaxUpdateBody = 131072;
constexpr std::size_t kMaxIntentBody = 4096;

}  // namespace

asio::awaitable<PreferencesResult> ControlClient::preference_write(ControlOperation operation,
                                                                   std::expected<std::string, ClientError> body,
                                                                   std::size_t max_body, std::int64_t revision,
                                                                   bool writing_tone_presets, RequestGate gate) const {
  if (!body) co_return std::unexpected(std::move(body.error()));
  if (body->size() > max_body) co_return std::unexpected(ClientError::local(error::LocalFailure::invalidInput));
  const auto query = selected_query(writing_tone_presets);
  auto write_target = target(operation, query);
  if (!write_target) co_return std::unexpected(std::move(write_target.error()));
  auto performing = perform(operation, *write_target, *body, never, std::move(gate));
  auto answer = co_await std::move(performing);
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  co_return saved_platform(*answer, revision, operation);
}

asio::awaitable<PreferencesResult> ControlClient::update_platform_preferences(
    const preferences::PreferencesPatch& patch, bool writing_tone_presets, RequestGate gate) const {
  auto request = patch.platform();
  if (!request) co_return std::unexpected(std::move(request.error()));
  auto writing = preference_write(ControlOperation::updatePreferences, validated(*request), kMaxUpdateBody,
                                  patch.revision, writing_tone_presets, std::move(gate));
  co_return co_await std::move(writing);
}

asio::awaitable<PreferencesResult> ControlClient::apply_preference_intent(
    const generated::PlatformPreferenceIntentRequest& request, bool writing_tone_presets, RequestGate gate) const {
  auto writing = preference_write(ControlOperation::applyPreferenceIntent, validated(request), kMaxIntentBody,
                                  request.revision().value(), writing_tone_presets, std::move(gate));
  co_return co_await std::move(writing);
}

asio::awaitable<ControlClient::PerformResult> ControlClient::policy_usage_summary() const {
  auto usage_target = target(ControlOperation::getUsageSummary);
  if (!usage_target) co_return std::unexpected(std::move(usage_target.error()));
  auto performing = perform(ControlOperation::getUsageSummary, *usage_target, {});
  co_return co_await std::move(performing);
}

}  // namespace velunor::client::control
