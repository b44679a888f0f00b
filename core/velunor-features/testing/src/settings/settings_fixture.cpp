#include "velunor/features/testing/settings/settings_fixture.hpp"

#include <algorithm>
#include <utility>

namespace velunor::features::settings::catalogue {

namespace {

namespace fixture = features::fixture;
namespace wire = protocol::generated;
using fixture::JsonArray;
using fixture::JsonValue;
using fixture::Read;
using fixture::refused;

// A required member that is a non-empty, well-formed string.
Read<std::string> required_text(const JsonValue& object, std::string_view name) {
  auto found = text(object, name);
  if (!found) return refused();
  return std::move(*found);
}

Read<DrawnApp> drawn_app(const JsonValue& value) {
  auto bundle_id = required_text(value, "bundleId");
  if (!bundle_id) return refused();
  auto name = required_text(value, "name");
  if (!name) return refused();
  auto style = fixture::with(value, "style", fixture::decoded<wire::AppStyle>);
  if (!style) return refused();
  auto context_enabled = fixture::with(value, "contextEnabled", fixture::flag);
  if (!context_enabled) return refused();
  return DrawnApp{std::move(*bundle_id), std::move(*name), *style, *context_enabled};
}

// A server refusal that must be of the body type `Body`.
template <typename Body>
Read<wire::ApiError> failure(const JsonValue& failures, std::string_view name) {
  auto body = fixture::with(failures, name, fixture::decoded<wire::ApiError>);
  if (!body || !std::holds_alternative<Body>(body->value())) return refused();
  return std::move(*body);
}

// The preferences decoder's verdict on a built value.
std::optional<wire::Preferences> decoded(const JsonValue& value) {
  auto preferences = fixture::decoded<wire::Preferences>(value);
  if (!preferences) return std::nullopt;
  return std::move(*preferences);
}

JsonValue one_app(JsonValue app_value) {
  JsonArray apps;
  apps.push_back(std::move(app_value));
  return JsonValue::array(std::move(apps));
}

// The relations between the facts that the cases rely on.
bool related(const CatalogueData& data) {
  const auto& drawn = data.drawn_apps;
  if (drawn.size() < 2 || data.full_app_count < drawn.size()) return false;
  const auto named = [&](std::size_t end, const std::string& bundle_id) {
    return std::any_of(drawn.begin(), drawn.begin() + static_cast<std::ptrdiff_t>(end),
                       [&](const DrawnApp& app) { return app.bundle_id == bundle_id; });
  };
  if (!named(drawn.size() - 1, data.edited_app) || !named(drawn.size(), data.unknown_name_app)) return false;
  for (std::size_t at = 1; at < drawn.size(); ++at) {
    if (named(at, drawn[at].bundle_id)) return false;
  }
  return data.checked_ms >= 0 && data.now_ms >= data.checked_ms;
}

}  // namespace

std::optional<std::string> text(const JsonValue& object, std::string_view key) {
  const JsonValue* member = object.get(key);
  if (member == nullptr) return std::nullopt;
  const auto* units = member->if_string();
  if (units == nullptr || units->empty() || !member->is_well_formed_text()) return std::nullopt;
  return member->text();
}

JsonValue with(const JsonValue& object, std::string_view key, JsonValue value) {
  auto entry = protocol::json::JsonEntry::make(key, std::move(value));
  const auto* members = object.if_object();
  if (members == nullptr) return JsonValue::object({std::move(entry)});
  fixture::JsonObject copy = *members;
  // Lookups take the last member of a key, so that is the one replaced.
  const auto found = std::find_if(copy.rbegin(), copy.rend(), [&](const protocol::json::JsonEntry& member) {
    return member.key_units == entry.key_units;
  });
  if (found != copy.rend()) {
    found->value = std::move(entry.value);
  } else {
    copy.push_back(std::move(entry));
  }
  return JsonValue::object(std::move(copy));
}

JsonValue app(const JsonValue& app_template, std::string_view bundle_id, wire::AppStyle style, bool context_enabled) {
  const JsonValue* application = app_template.get("application");
  const JsonValue identity =
      with(application != nullptr && application->if_object() != nullptr ? *application : JsonValue::object(),
           "bundleId", JsonValue::string(bundle_id));
  JsonValue built = with(app_template, "application", identity);
  built = with(built, "style", style.canonical_json());
  return with(built, "contextEnabled", JsonValue::boolean(context_enabled));
}

JsonValue SettingsFixture::drawn_apps(std::size_t count) const {
  JsonArray apps;
  for (std::size_t at = 0; at < count && at < data.drawn_apps.size(); ++at) {
    const auto& drawn = data.drawn_apps[at];
    apps.push_back(app(app_template, drawn.bundle_id, drawn.style, drawn.context_enabled));
  }
  return JsonValue::array(std::move(apps));
}

JsonValue SettingsFixture::filled(std::size_t number) const {
  std::string digits = std::to_string(number);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  return app(app_template, data.filled_prefix + digits, data.filled_style, true);
}

std::optional<JsonValue> SettingsFixture::full_apps() const {
  const std::size_t drawn = data.drawn_apps.size();
  if (data.full_app_count < drawn) return std::nullopt;
  JsonValue apps = drawn_apps(drawn);
  auto* elements = apps.if_array();
  for (std::size_t number = 1; number <= data.full_app_count - drawn; ++number) elements->push_back(filled(number));
  return apps;
}

std::optional<wire::Preferences> SettingsFixture::preferences(std::int64_t revision,
                                                              std::optional<JsonValue> writing_style,
                                                              std::optional<bool> context_enabled,
                                                              JsonValue apps) const {
  JsonValue built = with(value, "revision", JsonValue::integer(revision));
  if (writing_style) built = with(built, "writingStyle", std::move(*writing_style));
  if (context_enabled) built = with(built, "contextEnabled", JsonValue::boolean(*context_enabled));
  return decoded(with(built, "apps", std::move(apps)));
}

std::optional<wire::Preferences> SettingsFixture::locale(std::int64_t revision) const {
  const JsonValue built = with(value, "locale", JsonValue::string("en-GB"));
  return decoded(with(built, "revision", JsonValue::integer(revision)));
}

Read<SettingsFixture> SettingsFixture::parse(std::string_view text) {
  auto document = fixture::scan(text);
  if (!document) return refused();
  auto value = fixture::required(*document, "value");
  if (!value || !fixture::decoded<wire::Preferences>(**value)) return refused();
  const JsonValue* apps = (*value)->get("apps");
  if (apps == nullptr || apps->if_array() == nullptr || apps->if_array()->empty()) return refused();

  auto catalogue = fixture::required(*document, "catalogue");
  if (!catalogue) return refused();
  const JsonValue& facts = **catalogue;
  auto drawn_values = fixture::with(facts, "drawnApps", fixture::array);
  if (!drawn_values) return refused();
  std::vector<DrawnApp> drawn;
  for (const auto& element : **drawn_values) {
    auto parsed = drawn_app(element);
    if (!parsed) return refused();
    drawn.push_back(std::move(*parsed));
  }

  auto failures = fixture::required(facts, "failures");
  if (!failures) return refused();
  auto edited = required_text(facts, "editedApp");
  auto unknown_name = required_text(facts, "unknownNameApp");
  auto chosen = required_text(facts, "chosenApp");
  auto invalid = required_text(facts, "invalidApp");
  auto prefix = required_text(facts, "filledPrefix");
  if (!edited || !unknown_name || !chosen || !invalid || !prefix) return refused();
  auto filled_style = fixture::with(facts, "filledStyle", fixture::decoded<wire::AppStyle>);
  auto full_count = fixture::with(facts, "fullAppCount", fixture::integer);
  if (!filled_style || !full_count || *full_count < 0 || static_cast<std::uint64_t>(*full_count) > kMaxApps) {
    return refused();
  }
  auto short_version = required_text(facts, "shortVersion");
  auto found_version = required_text(facts, "foundVersion");
  auto checked = fixture::with(facts, "checkedMs", fixture::integer);
  auto now = fixture::with(facts, "nowMs", fixture::integer);
  if (!short_version || !found_version || !checked || !now) return refused();

  auto device_revoked = failure<wire::DeviceProofRejected>(**failures, "deviceRevoked");
  auto conflict = failure<wire::Conflict>(**failures, "conflict");
  auto limit = failure<wire::LimitExceeded>(**failures, "limit");
  if (!device_revoked || !conflict || !limit) return refused();

  SettingsFixture result{
      CatalogueData{std::move(drawn), std::move(*edited), std::move(*unknown_name), std::move(*chosen),
                    std::move(*invalid), std::move(*prefix), *filled_style, static_cast<std::uint64_t>(*full_count),
                    std::move(*short_version), std::move(*found_version), std::move(*device_revoked),
                    std::move(*conflict), std::move(*limit), *checked, *now},
      **value, apps->if_array()->front()};
  if (!related(result.data)) return refused();

  const auto& data = result.data;
  const auto full = result.full_apps();
  const auto only = [&](const std::string& bundle_id) {
    return one_app(app(result.app_template, bundle_id, data.filled_style, true));
  };
  if (!result.preferences(7, std::nullopt, std::nullopt, result.drawn_apps(data.drawn_apps.size())) || !full ||
      !result.preferences(7, std::nullopt, std::nullopt, *full) ||
      !result.preferences(7, std::nullopt, std::nullopt, only(data.chosen_app)) ||
      result.preferences(7, std::nullopt, std::nullopt, only(data.invalid_app))) {
    return refused();
  }
  return result;
}

}  // namespace velunor::features::settings::catalogue
