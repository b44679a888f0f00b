// The account's own reads: the usage summary.
#include "api/account_forms.hpp"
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

}  // namespace velunor::service::api::handlers
