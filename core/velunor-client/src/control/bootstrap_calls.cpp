#include <utility>

#include "velunor/client/control/bootstrap_contract.hpp"
#include "velunor/client/control/control_client.hpp"
#include "velunor/protocol/generated/bootstrap.hpp"
#include "velunor/protocol/runtime/schema.hpp"

// GCC 12 pairs Asio's aligned coroutine-frame allocation with the frame's own
// operator delete when it inlines a long coroutine, and wrongly reports a
// mismatch; the frame is allocated and freed by the same Asio allocator.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace velunor::client::control {

namespace asio = boost::asio;
namespace generated = protocol::generated;
using error::ClientError;
using operations::ControlOperation;
using snapshots::BootstrapSnapshot;

namespace {

bool names_platform_contract(const protocol::json::JsonValue& root) {
  const auto* contract = root.get("policyContract");
  if (contract == nullptr) return false;
  const auto* text = contract->if_string();
  return text != nullptr && *text == u"api-policy-2";
}

}  // namespace

std::expected<BootstrapSnapshot, ClientError> platform_contract_answer(const protocol::json::JsonValue& root) {
  if (names_platform_contract(root)) {
    auto answer = protocol::runtime::schema::from_json<generated::PlatformBootstrapResponse>(root);
    if (!answer) return std::unexpected(ClientError::protocol_violation());
    return BootstrapSnapshot::from_platform(std::move(*answer));
  }
  auto answer = protocol::runtime::schema::from_json<generated::BootstrapResponse>(root);
  if (!answer) return std::unexpected(ClientError::protocol_violation());
  auto snapshot = BootstrapSnapshot::from_legacy(std::move(*answer));
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  return snapshot->as_management_read_only();
}

asio::awaitable<ControlClient::BootstrapResult> ControlClient::bootstrap() const {
  auto bootstrap_target = target(ControlOperation::getBootstrap);
  if (!bootstrap_target) co_return std::unexpected(std::move(bootstrap_target.error()));
  auto reading = typed<generated::BootstrapResponse>(ControlOperation::getBootstrap, *bootstrap_target);
  auto answer = co_await std::move(reading);
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  auto snapshot = BootstrapSnapshot::from_legacy(std::move(*answer));
  co_return offered(std::move(snapshot));
}

asio::awaitable<ControlClient::PolicyResult> ControlClient::policy_bootstrap(
    snapshots::PolicyClientMetadata metadata) const {
  const auto query = metadata_query({kContractKey, kLegacyPolicyContract}, metadata, false);
  auto bootstrap_target = target(ControlOperation::getBootstrap, query);
  if (!bootstrap_target) co_return std::unexpected(std::move(bootstrap_target.error()));
  auto reading = typed<generated::BootstrapResponse>(ControlOperation::getBootstrap, *bootstrap_target);
  auto answer = co_await std::move(reading);
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  auto snapshot = offered(BootstrapSnapshot::from_legacy(std::move(*answer)));
  if (!snapshot) co_return std::unexpected(std::move(snapshot.error()));
  co_return snapshots::PolicySnapshot::make(std::move(*snapshot));
}

asio::awaitable<ControlClient::BootstrapResult> ControlClient::platform_bootstrap(
    snapshots::PolicyClientMetadata metadata, bool writing_tone_presets) const {
  const auto query = metadata_query({kContractKey, kPlatformContract}, metadata, writing_tone_presets);
  auto bootstrap_target = target(ControlOperation::getBootstrap, query);
  if (!bootstrap_target) co_return std::unexpected(std::move(bootstrap_target.error()));
  auto performing = perform(ControlOperation::getBootstrap, *bootstrap_target, {});
  auto body = co_await std::move(performing);
  if (!body) co_return std::unexpected(std::move(body.error()));

  const auto root = protocol::runtime::schema::parse(*body);
  if (!root) co_return std::unexpected(ClientError::protocol_violation());
  co_return offered(platform_contract_answer(*root));
}

}  // namespace velunor::client::control
