#include <fmt/format.h>

#include "velunor/protocol/bundled/application_policy.hpp"
#include "velunor/protocol/json/canonical.hpp"
#include "velunor/protocol/runtime/schema.hpp"
#include "velunor/protocol/text/measures.hpp"
#include "velunor/service/api/services.hpp"

namespace velunor::service::api {
namespace {

using protocol::json::JsonValue;

std::string digest_of(const std::vector<protocol::generated::ApplicationDenial>& rules) {
  protocol::json::JsonArray items;
  for (const auto& rule : rules) items.push_back(rule.canonical_json());
  return protocol::text::sha256_hex(protocol::json::canonical::serialize(JsonValue::array(std::move(items))));
}

}  // namespace

PolicySource PolicySource::floor() {
  PolicySource out;
  // The floor's rows are fixed; they always decode.
  out.rules = protocol::bundled::BundledApplicationPolicy::denials().value_or(
      std::vector<protocol::generated::ApplicationDenial>{});
  out.source_digest = digest_of(out.rules);
  return out;
}

std::expected<PolicySource, std::string> PolicySource::from_file_text(std::string_view text) {
  auto value = protocol::runtime::schema::parse(text);
  if (!value || value->if_object() == nullptr) return std::unexpected(std::string("it is not a JSON object"));
  for (const auto& entry : *value->if_object()) {
    const auto key = entry.key();
    if (key != "revision" && key != "rules") return std::unexpected("it has an unknown member \"" + key + "\"");
  }
  PolicySource out;
  if (const auto* revision = value->get("revision")) {
    const auto* number = revision->if_integer();
    if (number == nullptr || *number < 1 || *number > 9007199254740991) {
      return std::unexpected(std::string("\"revision\" is not a whole number from 1"));
    }
    out.revision = *number;
  }
  const auto* rules = value->get("rules");
  if (rules == nullptr || rules->if_array() == nullptr) return std::unexpected(std::string("\"rules\" is not a list"));
  if (rules->if_array()->size() > 200) return std::unexpected(std::string("\"rules\" holds more than 200 denials"));
  protocol::runtime::Context strict;
  strict.strict = true;
  for (std::size_t i = 0; i < rules->if_array()->size(); ++i) {
    auto rule = protocol::generated::ApplicationDenial::decode(
        (*rules->if_array())[i], protocol::json::DataPath{"rules", std::to_string(i)}, strict);
    if (!rule) return std::unexpected(fmt::format("rule {} is refused: {}", i + 1, rule.error().display()));
    out.rules.push_back(std::move(*rule));
  }
  out.source_digest = digest_of(out.rules);
  return out;
}

}  // namespace velunor::service::api
