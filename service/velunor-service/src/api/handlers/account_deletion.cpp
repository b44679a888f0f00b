// The account's deletion: asked for once, then readable with the bearer
// token alone while every other operation is refused. The service records
// the request and its state; it carries no stage of it out, so a recorded
// deletion stays pending with each stage still to come.
#include "api/account_forms.hpp"
#include "velunor/protocol/generated/account_deletion.hpp"
#include "velunor/service/api/handlers.hpp"
#include "velunor/service/api/refusal.hpp"
#include "velunor/service/api/wire.hpp"
#include "velunor/service/identity/random.hpp"
#include "velunor/service/store/deletions.hpp"
#include "velunor/service/store/devices.hpp"

namespace velunor::service::api::handlers {
namespace {

namespace generated = protocol::generated;
using protocol::json::JsonValue;

constexpr std::string_view kPending = "pending";

// Whether the query selects the policy contract; only that one may be
// named.
std::expected<bool, http::HttpAnswer> policy_contract_of(const QueryPairs& query) {
  if (query.unknown({"contract"}) != nullptr) return std::unexpected(refusal::validation_failed("query", "format"));
  const auto* contract = query.get("contract");
  if (contract == nullptr) return false;
  if (*contract != "api-policy-1") return std::unexpected(refusal::validation_failed("contract", "enum"));
  return true;
}

http::HttpAnswer status_answer(unsigned status, const store::deletions::DeletionRequest& request) {
  protocol::json::JsonArray steps;
  for (const char* step : {"devicesRevoked", "userDataRemoved", "accountRemoved"}) {
    steps.push_back(JsonValue::ordered({{"step", JsonValue::string(step)}, {"state", JsonValue::string(kPending)}}));
  }
  return wire::answer_as<generated::AccountDeletionStatusResponse>(
      status, JsonValue::ordered({
                  {"deletionId", JsonValue::string(request.id)},
                  {"status", JsonValue::string(request.status)},
                  {"requestedAt", JsonValue::string(wire::timestamp(request.requested_at))},
                  {"steps", JsonValue::array(std::move(steps))},
              }));
}

// The preview token the request names, if it names one.
std::expected<std::optional<std::string>, http::HttpAnswer> named_preview(const Call& call, bool policy) {
  if (policy) {
    auto request = wire::decode_request<generated::RequestPolicyAccountDeletionRequest>(call.request.body);
    if (!request) return std::unexpected(request.error());
    return request->preview_token().text();
  }
  auto request = wire::decode_request<generated::RequestAccountDeletionRequest>(call.request.body);
  if (!request) return std::unexpected(request.error());
  if (!request->preview_token()) return std::nullopt;
  return request->preview_token()->text();
}

}  // namespace

http::HttpAnswer request_account_deletion(Services& services, Call& call) {
  auto policy = policy_contract_of(call.query);
  if (!policy) return policy.error();
  auto preview = named_preview(call, *policy);
  if (!preview) return preview.error();
  std::optional<http::HttpAnswer> refused;
  store::deletions::DeletionRequest request{identity::random::uuid(), call.user_id, services.clock(),
                                            std::string(kPending)};
  auto done = services.db.transaction<void>([&]() -> store::Stored<void> {
    if (*preview) {
      auto devices = store::devices::of_user(services.db, call.user_id);
      if (!devices) return std::unexpected(devices.error());
      // The preview the user saw named other devices than the account has
      // now.
      if (**preview != account_forms::deletion_preview_token(call.user_id, *devices)) {
        refused = refusal::conflict("revisionMismatch");
        return {};
      }
    }
    auto recorded = store::deletions::record(services.db, request);
    if (!recorded) return std::unexpected(recorded.error());
    if (!*recorded) refused = refusal::conflict("deletionInProgress");
    return {};
  });
  if (!done) return store_failed(services, done.error());
  if (refused) return *refused;
  return status_answer(202, request);
}

http::HttpAnswer get_account_deletion(Services& services, Call& call) {
  if (auto policy = policy_contract_of(call.query); !policy) return policy.error();
  auto request = store::deletions::of_user(services.db, call.user_id);
  if (!request) return store_failed(services, request.error());
  if (!*request) return refusal::not_found("accountDeletion");
  return status_answer(200, **request);
}

}  // namespace velunor::service::api::handlers
