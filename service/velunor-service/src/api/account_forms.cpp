#include "api/account_forms.hpp"

#include <chrono>

#include "velunor/protocol/runtime/schema.hpp"
#include "velunor/protocol/text/measures.hpp"
#include "velunor/service/api/wire.hpp"
#include "velunor/service/store/documents.hpp"

namespace velunor::service::api::account_forms {
namespace {

using protocol::json::JsonValue;

JsonValue starting_preferences(std::int64_t now) {
  return JsonValue::ordered({
      {"locale", JsonValue::string("en-US")},
      {"writingStyle", JsonValue::ordered({
                           {"removeDisfluencies", JsonValue::boolean(true)},
                           {"addPunctuation", JsonValue::boolean(true)},
                           {"applySpokenCorrections", JsonValue::boolean(true)},
                           {"tidyGrammar", JsonValue::boolean(false)},
                           {"numbersAsDigits", JsonValue::boolean(true)},
                           {"allowEmoji", JsonValue::boolean(false)},
                           {"profanity", JsonValue::string("soften")},
                       })},
      {"defaultStyle", JsonValue::string("casual")},
      {"contextEnabled", JsonValue::boolean(true)},
      {"apps", JsonValue::array()},
      {"revision", JsonValue::integer(0)},
      {"updatedAt", JsonValue::string(wire::timestamp(now))},
  });
}

}  // namespace

store::Stored<JsonValue> preferences(Services& services, std::string_view user_id) {
  auto stored = store::documents::read(services.db, store::documents::Kind::preferences, user_id);
  if (!stored) return std::unexpected(stored.error());
  if (!*stored) return starting_preferences(services.clock());
  auto value = protocol::runtime::schema::parse((*stored)->json);
  if (!value) return std::unexpected(store::StoreError{store::StoreError::Kind::damaged, "stored preferences"});
  return std::move(*value);
}

JsonValue legacy_preferences(const JsonValue& stored) {
  JsonValue out = stored;
  auto* members = out.if_object();
  if (members == nullptr) return out;
  for (auto& entry : *members) {
    if (entry.key() != "apps" || entry.value.if_array() == nullptr) continue;
    protocol::json::JsonArray legacy;
    for (const auto& app : *entry.value.if_array()) {
      const auto* application = app.get("application");
      if (application == nullptr || wire::text_of(*application, "platform") != "macos") continue;
      const auto* style = app.get("style");
      const auto* context = app.get("contextEnabled");
      if (style == nullptr || context == nullptr) continue;
      legacy.push_back(JsonValue::ordered({
          {"application",
           JsonValue::ordered({{"bundleId", JsonValue::string(wire::text_of(*application, "bundleId"))}})},
          {"style", *style},
          {"contextEnabled", *context},
      }));
    }
    entry.value = JsonValue::array(std::move(legacy));
  }
  return out;
}

JsonValue usage(std::int64_t now) {
  using namespace std::chrono;
  const year_month_day today{floor<days>(sys_time<milliseconds>{milliseconds(now)})};
  const auto first = sys_days{today.year() / today.month() / 1};
  const auto next = sys_days{(today.year() / today.month() / 1) + months(1)};
  const auto ms = [](sys_days day) { return duration_cast<milliseconds>(day.time_since_epoch()).count(); };
  return JsonValue::ordered({
      {"period", JsonValue::ordered({{"start", JsonValue::string(wire::timestamp(ms(first)))},
                                     {"end", JsonValue::string(wire::timestamp(ms(next)))}})},
      {"entries", JsonValue::array()},
      {"display",
       JsonValue::ordered({{"periodKind", JsonValue::string("calendarMonth")}, {"empty", JsonValue::boolean(true)}})},
  });
}

JsonValue protocol_requirements() {
  return JsonValue::ordered({{"current", JsonValue::integer(1)}, {"minimumAgentVersion", JsonValue::string("0.1.0")}});
}

std::string deletion_preview_token(std::string_view user_id, const std::vector<store::devices::DeviceRow>& devices) {
  std::string named = "velunor-service account deletion preview";
  named += '\0';
  named += user_id;
  for (const auto& device : devices) {
    if (device.revoked_at) continue;
    named += '\0';
    named += device.id;
  }
  return protocol::text::sha256_hex(named);
}

JsonValue deletion_preview(std::string_view user_id, const std::vector<store::devices::DeviceRow>& devices) {
  return JsonValue::ordered({
      {"effects", JsonValue::array(protocol::json::JsonArray{JsonValue::string("devices"), JsonValue::string("data"),
                                                             JsonValue::string("account")})},
      {"previewToken", JsonValue::string(deletion_preview_token(user_id, devices))},
  });
}

}  // namespace velunor::service::api::account_forms
