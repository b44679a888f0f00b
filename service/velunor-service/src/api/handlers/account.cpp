// The account's own reads: the usage summary and the preferences.
#include "api/account_forms.hpp"
#include "velunor/protocol/generated/preferences.hpp"
#include "velunor/protocol/generated/usage.hpp"
#include "velunor/service/api/handlers.hpp"
#include "velunor/service/api/refusal.hpp"
#include "velunor/service/api/wire.hpp"

namespace velunor::service::api::handlers {

http::HttpAnswer get_usage_summary(Services& services, Call& call) {
  if (call.query.unknown({"contract"}) != nullptr) return refusal::validation_failed("query", "format");
  const auto* contract = call.query.get("contract");
  if (contract != nullptr && *contract != "api-policy-1") return refusal::validation_failed("contract", "enum");
  return wire::answer_as<protocol::generated::UsageSummaryResponse>(200, account_forms::usage(services.clock()));
}

http::HttpAnswer get_preferences(Services& services, Call& call) {
  if (call.query.unknown({"contract", "writingTonePresets"}) != nullptr) {
    return refusal::validation_failed("query", "format");
  }
  const auto* contract = call.query.get("contract");
  if (contract != nullptr && *contract != "api-policy-1" && *contract != "api-policy-2") {
    return refusal::validation_failed("contract", "enum");
  }
  auto preferences = account_forms::preferences(services, call.user_id);
  if (!preferences) return store_failed(services, preferences.error());
  if (contract != nullptr && *contract == "api-policy-2") {
    return wire::answer_as<protocol::generated::PlatformPreferencesResponse>(200, *preferences);
  }
  return wire::answer_as<protocol::generated::PreferencesResponse>(200, *preferences);
}

}  // namespace velunor::service::api::handlers
