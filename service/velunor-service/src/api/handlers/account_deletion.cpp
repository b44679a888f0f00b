// The account's deletion: asked for once, then carried out by the service
// step by step (AccountDeletions) while every other operation is refused,
// its status readable with the bearer token alone; once the account is
// removed, by the access tokens it had, until one of them has read how it
// ended.
#include "api/account_forms.hpp"
#include "velunor/protocol/generated/account_deletion.hpp"
#include "velunor/service/api/account_deletions.hpp"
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
  const auto done = request.steps_done();
  for (std::size_t i = 0; i < store::deletions::kSteps.size(); ++i) {
    // The step after the last one done is under way once the deletion is.
    const char* state = i < done ? "done" : (i == done && request.status() == "running" ? "active" : "pending");
    steps.push_back(
        JsonValue::ordered({{"step", JsonValue::string(store::deletions::name(store::deletions::kSteps[i]))},
                            {"state", JsonValue::string(state)}}));
  }
  std::optional<JsonValue> completed_at;
  if (request.completed_at) completed_at = JsonValue::string(wire::timestamp(*request.completed_at));
  return wire::answer_as<generated::AccountDeletionStatusResponse>(
      status, JsonValue::ordered({
                  {"deletionId", JsonValue::string(request.id)},
                  {"status", JsonValue::string(request.status())},
                  {"requestedAt", JsonValue::string(wire::timestamp(request.requested_at))},
                  {"steps", JsonValue::array(std::move(steps))},
                  {"completedAt", std::move(completed_at)},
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
  store::deletions::DeletionRequest request;
  request.id = identity::random::uuid();
  request.user_id = call.user_id;
  request.requested_at = services.clock();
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
  if (services.deletions != nullptr) services.deletions->wake();
  return status_answer(202, request);
}

http::HttpAnswer get_account_deletion(Services& services, Call& call) {
  if (auto policy = policy_contract_of(call.query); !policy) return policy.error();
  // A token of an account already removed reads how its deletion ended,
  // once: then nothing of the account is left.
  if (call.user_id.empty()) {
    auto ended = store::deletions::ended_for_reader(services.db, identity::random::digest(call.bearer_token.view()),
                                                    services.clock());
    if (!ended) return store_failed(services, ended.error());
    if (!*ended) return refusal::not_found("accountDeletion");
    auto answer = status_answer(200, **ended);
    if (auto forgotten = store::deletions::forget(services.db, (*ended)->id); !forgotten) {
      return store_failed(services, forgotten.error());
    }
    AccountDeletions::leave_no_trace(services.db, services.log);
    return answer;
  }
  auto request = store::deletions::of_user(services.db, call.user_id);
  if (!request) return store_failed(services, request.error());
  if (!*request) return refusal::not_found("accountDeletion");
  return status_answer(200, **request);
}

}  // namespace velunor::service::api::handlers
