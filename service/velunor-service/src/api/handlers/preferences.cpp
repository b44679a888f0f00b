// The user's preferences: read, changed by an update of whole settings or by
// one intent, each made against the revision the client last saw.
#include <functional>

#include "api/account_forms.hpp"
#include "velunor/protocol/generated/preference_intents.hpp"
#include "velunor/protocol/generated/preference_updates.hpp"
#include "velunor/protocol/generated/preferences.hpp"
#include "velunor/service/api/handlers.hpp"
#include "velunor/service/api/refusal.hpp"
#include "velunor/service/api/wire.hpp"
#include "velunor/service/store/documents.hpp"

namespace velunor::service::api::handlers {
namespace {

namespace generated = protocol::generated;
using protocol::json::JsonArray;
using protocol::json::JsonValue;

// At most this many applications have an override of their own.
constexpr std::int64_t kMaxAppOverrides = 200;

// The contract a preferences call names: the platform form or the legacy one.
struct PreferencesQuery {
  bool platform = false;
};

std::expected<PreferencesQuery, http::HttpAnswer> preferences_query(const QueryPairs& query) {
  if (query.unknown({"contract", "writingTonePresets"}) != nullptr) {
    return std::unexpected(refusal::validation_failed("query", "format"));
  }
  const auto* contract = query.get("contract");
  if (contract != nullptr && *contract != "api-policy-1" && *contract != "api-policy-2") {
    return std::unexpected(refusal::validation_failed("contract", "enum"));
  }
  const auto* presets = query.get("writingTonePresets");
  if (presets != nullptr && *presets != "1")
    return std::unexpected(refusal::validation_failed("writingTonePresets", "enum"));
  return PreferencesQuery{contract != nullptr && *contract == "api-policy-2"};
}

http::HttpAnswer preferences_answer(const JsonValue& stored, const PreferencesQuery& query) {
  if (query.platform) return wire::answer_as<generated::PlatformPreferencesResponse>(200, stored);
  return wire::answer_as<generated::PreferencesResponse>(200, account_forms::legacy_preferences(stored));
}

JsonArray* apps_of(JsonValue& preferences) {
  auto* apps = wire::member_of(preferences, "apps");
  return apps != nullptr ? apps->if_array() : nullptr;
}

// What a change did to the held preferences: changed them, or refused.
using Change = std::function<std::optional<http::HttpAnswer>(JsonValue& preferences)>;

// Applies one change under the revision it was made against, in one
// transaction: a stale revision is a conflict, and the saved preferences
// carry the next revision and the time of the change.
http::HttpAnswer change_preferences(Services& services, const Call& call, const PreferencesQuery& query,
                                    std::int64_t revision, const Change& change) {
  std::optional<http::HttpAnswer> refused;
  JsonValue saved;
  // The platform form's answer is also the text that is kept.
  http::HttpAnswer platform;
  auto done = services.db.transaction<void>([&]() -> store::Stored<void> {
    auto held = account_forms::preferences(services, call.user_id);
    if (!held) return std::unexpected(held.error());
    const auto* held_revision = held->get("revision");
    const std::int64_t current =
        held_revision != nullptr && held_revision->if_integer() != nullptr ? *held_revision->if_integer() : 0;
    if (revision != current) {
      refused = refusal::conflict("revisionMismatch");
      return {};
    }
    if ((refused = change(*held))) return {};
    const std::int64_t next = current + 1;
    wire::set_member(*held, "revision", JsonValue::integer(next));
    wire::set_member(*held, "updatedAt", JsonValue::string(wire::timestamp(services.clock())));
    // What is kept must read back as the preferences it claims to be.
    platform = wire::answer_as<generated::PlatformPreferencesResponse>(200, *held);
    if (platform.status != 200) {
      refused = refusal::validation_failed("apps", "preferences.uniqueExactApps");
      return {};
    }
    saved = std::move(*held);
    return store::documents::write(services.db, store::documents::Kind::preferences, call.user_id,
                                   {platform.body, next});
  });
  if (!done) return store_failed(services, done.error());
  if (refused) return *refused;
  if (query.platform) return platform;
  return preferences_answer(saved, query);
}

// The held override of an application, compared as the application's JSON.
JsonValue* override_of(JsonValue& preferences, const JsonValue& application) {
  auto* apps = apps_of(preferences);
  if (apps == nullptr) return nullptr;
  for (auto& entry : *apps) {
    const auto* held = entry.get("application");
    if (held != nullptr && held->semantically_equals(application)) return &entry;
  }
  return nullptr;
}

std::optional<http::HttpAnswer> set_app_override(JsonValue& preferences,
                                                 const generated::PlatformSetAppOverrideIntent& intent) {
  const JsonValue application = intent.application().canonical_json();
  if (auto* held = override_of(preferences, application)) {
    if (intent.style()) wire::set_member(*held, "style", intent.style()->canonical_json());
    if (intent.context_enabled())
      wire::set_member(*held, "contextEnabled", JsonValue::boolean(*intent.context_enabled()));
    return std::nullopt;
  }
  auto* apps = apps_of(preferences);
  if (apps == nullptr) return refusal::internal_error();
  if (static_cast<std::int64_t>(apps->size()) >= kMaxAppOverrides) {
    return refusal::limit_exceeded("appOverrides", kMaxAppOverrides);
  }
  // A new override takes what it does not name from the user's defaults.
  const auto* default_style = preferences.get("defaultStyle");
  const auto* context = preferences.get("contextEnabled");
  if (default_style == nullptr || context == nullptr) return refusal::internal_error();
  apps->push_back(JsonValue::ordered({
      {"application", application},
      {"style", intent.style() ? intent.style()->canonical_json() : *default_style},
      {"contextEnabled", intent.context_enabled() ? JsonValue::boolean(*intent.context_enabled()) : *context},
  }));
  return std::nullopt;
}

std::optional<http::HttpAnswer> remove_app_override(JsonValue& preferences,
                                                    const generated::PlatformRemoveAppOverrideIntent& intent) {
  auto* apps = apps_of(preferences);
  if (apps == nullptr) return refusal::internal_error();
  const JsonValue application = intent.application().canonical_json();
  erase_if(*apps, [&](const JsonValue& entry) {
    const auto* held = entry.get("application");
    return held != nullptr && held->semantically_equals(application);
  });
  return std::nullopt;
}

std::optional<http::HttpAnswer> apply_intent(JsonValue& preferences,
                                             const generated::PlatformPreferenceIntent& intent) {
  return std::visit(
      [&](const auto& member) -> std::optional<http::HttpAnswer> {
        using Member = std::decay_t<decltype(member)>;
        if constexpr (std::is_same_v<Member, generated::PlatformSetAppOverrideIntent>) {
          return set_app_override(preferences, member);
        } else if constexpr (std::is_same_v<Member, generated::PlatformRemoveAppOverrideIntent>) {
          return remove_app_override(preferences, member);
        } else if constexpr (std::is_same_v<Member, generated::PlatformSetDefaultStyleIntent>) {
          const JsonValue written = member.canonical_json();
          const auto* style = written.get("style");
          if (style == nullptr) return refusal::internal_error();
          wire::set_member(preferences, "defaultStyle", *style);
          return std::nullopt;
        } else {
          // One option of the writing style: its literal and its new value.
          const JsonValue payload = member.canonical_json();
          auto* style = wire::member_of(preferences, "writingStyle");
          const auto option = wire::text_of(payload, "option");
          const auto* value = payload.get("value");
          if (style == nullptr || option.empty() || value == nullptr) return refusal::internal_error();
          wire::set_member(*style, option, *value);
          return std::nullopt;
        }
      },
      intent.value());
}

}  // namespace

http::HttpAnswer get_preferences(Services& services, Call& call) {
  auto query = preferences_query(call.query);
  if (!query) return query.error();
  auto preferences = account_forms::preferences(services, call.user_id);
  if (!preferences) return store_failed(services, preferences.error());
  return preferences_answer(*preferences, *query);
}

http::HttpAnswer update_preferences(Services& services, Call& call) {
  auto query = preferences_query(call.query);
  if (!query) return query.error();
  // Both requests name whole settings; a list of overrides replaces the
  // held list. The legacy request's decoded form names its applications
  // as the platform form does.
  JsonValue changes;
  std::int64_t revision = 0;
  if (query->platform) {
    auto request = wire::decode_request<generated::PlatformUpdatePreferencesRequest>(call.request.body);
    if (!request) return request.error();
    revision = request->revision().value();
    changes = request->changes().canonical_json();
  } else {
    auto request = wire::decode_request<generated::UpdatePreferencesRequest>(call.request.body);
    if (!request) return request.error();
    revision = request->revision().value();
    changes = request->decoded_json();
  }
  return change_preferences(services, call, *query, revision,
                            [&](JsonValue& preferences) -> std::optional<http::HttpAnswer> {
                              for (const auto& entry : *changes.if_object()) {
                                if (entry.key() != "revision") wire::set_member(preferences, entry.key(), entry.value);
                              }
                              return std::nullopt;
                            });
}

http::HttpAnswer apply_preference_intent(Services& services, Call& call) {
  auto query = preferences_query(call.query);
  if (!query) return query.error();
  // The intent request of the platform form is the one request of this
  // operation the protocol gives a type; every contract's answer is made
  // from the same held preferences.
  auto request = wire::decode_request<generated::PlatformPreferenceIntentRequest>(call.request.body);
  if (!request) return request.error();
  return change_preferences(services, call, *query, request->revision().value(),
                            [&](JsonValue& preferences) { return apply_intent(preferences, request->command()); });
}

}  // namespace velunor::service::api::handlers
