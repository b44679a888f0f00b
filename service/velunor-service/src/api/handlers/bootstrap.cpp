// The bootstrap: everything a signed-in device reads at start, in the
// contract its query selects.
#include "api/account_forms.hpp"
#include "api/device_form.hpp"
#include "velunor/protocol/generated/bootstrap.hpp"
#include "velunor/service/api/handlers.hpp"
#include "velunor/service/api/refusal.hpp"
#include "velunor/service/api/wire.hpp"
#include "velunor/service/store/devices.hpp"

namespace velunor::service::api::handlers {
namespace {

namespace generated = protocol::generated;
using protocol::json::JsonValue;

enum class Contract : std::uint8_t { legacy, policy, platform };

// The contract and, for the platform one, the scope of its policy: the
// query is empty, or names the contract and the client's agent version,
// platform and protocol version.
struct Selection {
  Contract contract = Contract::legacy;
  std::string platform;
  std::string agent_version;
};

std::expected<Selection, http::HttpAnswer> selection_of(const QueryPairs& query) {
  if (query.empty()) return Selection{};
  if (query.unknown({"contract", "agentVersion", "platform", "protocolVersion", "writingTonePresets"}) != nullptr) {
    return std::unexpected(refusal::validation_failed("query", "format"));
  }
  const auto* contract = query.get("contract");
  if (contract == nullptr) return std::unexpected(refusal::validation_failed("contract", "required"));
  Selection out;
  if (*contract == "api-policy-1") {
    out.contract = Contract::policy;
  } else if (*contract == "api-policy-2") {
    out.contract = Contract::platform;
  } else {
    return std::unexpected(refusal::validation_failed("contract", "enum"));
  }
  for (std::string_view key : {"agentVersion", "platform", "protocolVersion"}) {
    if (query.get(key) == nullptr) return std::unexpected(refusal::validation_failed(key, "required"));
  }
  out.platform = *query.get("platform");
  out.agent_version = *query.get("agentVersion");
  if (out.platform != "macos" && out.platform != "windows" && out.platform != "ios") {
    return std::unexpected(refusal::validation_failed("platform", "enum"));
  }
  if (!generated::AgentVersion::make(protocol::runtime::NativeText::from_text(out.agent_version))) {
    return std::unexpected(refusal::validation_failed("agentVersion", "format"));
  }
  const auto& version = *query.get("protocolVersion");
  if (version.empty() || version.size() > 3 || version.find_first_not_of("0123456789") != std::string::npos ||
      version.front() == '0') {
    return std::unexpected(refusal::validation_failed("protocolVersion", "format"));
  }
  return out;
}

// The configured denials of the scope's platform.
JsonValue application_policy(const PolicySource& policy, const Selection& selection) {
  protocol::json::JsonArray rules;
  for (const auto& rule : policy.rules) {
    auto json = rule.canonical_json();
    const auto* application = json.get("application");
    if (application != nullptr && wire::text_of(*application, "platform") == selection.platform) {
      rules.push_back(std::move(json));
    }
  }
  return JsonValue::ordered({
      {"revision", JsonValue::integer(policy.revision)},
      {"sourceDigest", JsonValue::string(policy.source_digest)},
      {"scope", JsonValue::ordered({{"platform", JsonValue::string(selection.platform)},
                                    {"agentVersion", JsonValue::string(selection.agent_version)}})},
      {"rules", JsonValue::array(std::move(rules))},
  });
}

}  // namespace

http::HttpAnswer get_bootstrap(Services& services, Call& call) {
  auto selection = selection_of(call.query);
  if (!selection) return selection.error();
  auto preferences = account_forms::preferences(services, call.user_id);
  if (!preferences) return store_failed(services, preferences.error());
  auto devices = store::devices::of_user(services.db, call.user_id);
  if (!devices) return store_failed(services, devices.error());
  const std::int64_t now = services.clock();
  const bool platform = selection->contract == Contract::platform;
  std::vector<protocol::json::OrderedPair> members{
      {"userId", JsonValue::string(call.user_id)},
      {"preferences", platform ? std::move(*preferences) : account_forms::legacy_preferences(*preferences)},
      {"devices", device_form::list(*devices, platform)},
      {"usage", account_forms::usage(now)},
      {"protocol", account_forms::protocol_requirements()},
      {"notices", JsonValue::array()},
      {"serverTime", JsonValue::string(wire::timestamp(now))},
      {"accountDeletion", JsonValue::string("available")},
      {"snippets", JsonValue::string("available")},
      // No account overview is served, so the preview stands alone.
      {"deletionPreview", account_forms::deletion_preview(call.user_id, *devices)},
      // Each preference changes by an intent of its own. The writing tones
      // that rephrase what was said (formal, friendly, concise) are not
      // offered: no rewrite this service has keeps the meaning of every
      // word, so the app shows them unavailable.
      {"accountCapabilities", JsonValue::ordered({{"preferenceIntents", JsonValue::boolean(true)}})},
  };
  switch (selection->contract) {
    case Contract::legacy:
      return wire::answer_as<generated::BootstrapResponse>(200, JsonValue::ordered(members));
    case Contract::policy:
      members.emplace_back("policyContract", JsonValue::string("api-policy-1"));
      return wire::answer_as<generated::BootstrapResponse>(200, JsonValue::ordered(members));
    case Contract::platform:
      members.emplace_back("policyContract", JsonValue::string("api-policy-2"));
      members.emplace_back("applicationPolicy", application_policy(services.policy, *selection));
      return wire::answer_as<generated::PlatformBootstrapResponse>(200, JsonValue::ordered(members));
  }
  return refusal::internal_error();
}

}  // namespace velunor::service::api::handlers
