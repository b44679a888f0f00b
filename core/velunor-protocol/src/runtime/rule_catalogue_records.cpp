#include <algorithm>
#include <array>
#include <set>
#include <unordered_set>
#include <vector>

#include "runtime/rule_catalogue.hpp"
#include "velunor/protocol/runtime/unicode.hpp"
#include "velunor/protocol/text/code_units.hpp"
#include "velunor/protocol/text/measures.hpp"
#include "velunor/protocol/text/utf16.hpp"

namespace velunor::protocol::runtime::catalogue {

namespace code_units = protocol::text::code_units;

namespace {

using rules::eq;

// Both true or both false.
bool exactly_when(bool a, bool b) { return a == b; }

// ---- Dictionary, snippets and templates -------------------------------------

Verdict dictionary_normalized(const RuleValue& v, const RuleValue&, const Reader& read) {
  VELUNOR_READ(units, read.u(&v));
  return !units.empty() && code_units::normalize(units) == units;
}

// normalize(`source`) equals `normal`, both read as units in that order.
Verdict normalized_matches(const RuleValue& v, std::string_view normal_key, std::string_view source_key,
                           const Reader& read) {
  VELUNOR_READ(normal, read.u(v.get(normal_key)));
  VELUNOR_READ(source, read.u(v.get(source_key)));
  return code_units::normalize(source) == normal;
}

Verdict phrase_consistency(const RuleValue& v, const RuleValue&, const Reader& read) {
  return normalized_matches(v, "normalizedForm", "phrase", read);
}

Verdict trigger_consistency(const RuleValue& v, const RuleValue&, const Reader& read) {
  return normalized_matches(v, "normalizedTrigger", "trigger", read);
}

Verdict trigger_has_letter_or_digit(const RuleValue& v, const RuleValue&, const Reader& read) {
  VELUNOR_READ(text, read.s(&v));
  return unicode::any_code_point(text, [](char32_t c) { return protocol::text::is_letter_or_number(c); });
}

Verdict expansion_no_controls(const RuleValue& v, const RuleValue&, const Reader& read) {
  VELUNOR_READ(text, read.s(&v));
  return !unicode::any_code_point(text, [](char32_t c) {
    if (c == U'\n') return false;
    const bool bidirectional = (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
    return bidirectional || unicode::is_control(c);
  });
}

Verdict unique_template_names(const RuleValue& v, const RuleValue&, const Reader& read) {
  VELUNOR_READ(templates, read.a(v.get("templates")));
  std::unordered_set<std::u16string> seen;
  for (const auto& entry : templates) {
    VELUNOR_READ(name, read.u(entry.get("name")));
    if (!seen.insert(code_units::normalize(name)).second) return false;
  }
  return true;
}

Verdict unique_automatic_apps(const RuleValue& v, const RuleValue&, const Reader& read) {
  VELUNOR_READ(templates, read.a(v.get("templates")));
  std::unordered_set<std::u16string> seen;
  for (const auto& entry : templates) {
    VELUNOR_READ(apps, read.a(entry.get("automaticIn")));
    for (const auto& app : apps) {
      VELUNOR_READ(text, read.s(&app));
      if (!seen.insert(unicode::lower_case(protocol::text::utf16_from_utf8(text))).second) return false;
    }
  }
  return true;
}

// Every element's "templateId" is a known id; a non-string is the input error.
Verdict references_known(std::span<const RuleValue> elements, const std::unordered_set<std::u16string>& ids,
                         const Reader& read) {
  for (const auto& element : elements) {
    VELUNOR_READ(id, read.u(element.get("templateId")));
    if (!ids.contains(std::u16string(id))) return false;
  }
  return true;
}

Verdict known_template_ids(const RuleValue& v, const RuleValue&, const Reader& read) {
  VELUNOR_READ(templates, read.a(v.get("templates")));
  std::unordered_set<std::u16string> ids;
  for (const auto& entry : templates) {
    VELUNOR_READ(id, read.u(entry.get("templateId")));
    ids.emplace(id);
  }
  VELUNOR_READ(learned, read.a(v.get("learned")));
  VELUNOR_READ(learned_known, references_known(learned, ids, read));
  if (!learned_known) return false;
  VELUNOR_READ(switches, read.a(v.get("switches")));
  return references_known(switches, ids, read);
}

// ---- Preferences, policy and applications -----------------------------------

using Identity = std::vector<std::u16string>;

// The identity of one preferences entry's application; the case-insensitive
// variant lower-cases the bundle id and the package family name.
std::expected<Identity, RuleRuntimeError> application_identity(const RuleValue& entry, bool fold_case,
                                                               const Reader& read) {
  const RuleValue* application = entry.get("application");
  if (application == nullptr) return std::unexpected(read.input_error());
  auto folded = [&](std::u16string_view units) {
    return fold_case ? unicode::lower_case(units) : std::u16string(units);
  };
  if (eq(application->get("platform"), "macos")) {
    VELUNOR_READ(bundle, read.u(application->get("bundleId")));
    return Identity{u"macos", folded(bundle)};
  }
  if (eq(application->get("platform"), "ios")) {
    VELUNOR_READ(keyboard, read.u(application->get("keyboardType")));
    VELUNOR_READ(return_key, read.u(application->get("returnKeyKind")));
    return Identity{u"ios", std::u16string(keyboard), std::u16string(return_key)};
  }
  if (eq(application->get("kind"), "packaged")) {
    VELUNOR_READ(family, read.u(application->get("packageFamilyName")));
    VELUNOR_READ(app_id, read.u(application->get("applicationId")));
    return Identity{u"windows", u"packaged", folded(family), std::u16string(app_id)};
  }
  VELUNOR_READ(model_id, read.u(application->get("appUserModelId")));
  return Identity{u"windows", u"unpackaged", std::u16string(model_id)};
}

Verdict unique_identities(std::span<const RuleValue> entries, bool fold_case, const Reader& read) {
  std::set<Identity> seen;
  for (const auto& entry : entries) {
    VELUNOR_READ(identity, application_identity(entry, fold_case, read));
    if (!seen.insert(identity).second) return false;
  }
  return true;
}

Verdict unique_exact_apps(const RuleValue& v, const RuleValue&, const Reader& read) {
  VELUNOR_READ(apps, read.a(v.get("apps")));
  return unique_identities(apps, false, read);
}

Verdict unique_apps(const RuleValue& v, const RuleValue&, const Reader& read) {
  VELUNOR_READ(apps, read.a(&v));
  return unique_identities(apps, true, read);
}

Verdict explicit_override(const RuleValue& v, const RuleValue&, const Reader&) {
  return v.has("style") || v.has("contextEnabled");
}

Verdict scope_platform(const RuleValue& v, const RuleValue&, const Reader& read) {
  const RuleValue* platform = member(v.get("scope"), "platform");
  VELUNOR_READ(entries, read.a(v.get("rules")));
  for (const auto& entry : entries) {
    const RuleValue* application = entry.get("application");
    const bool keyed = application != nullptr && application->if_object() != nullptr;
    const RuleValue* rule_platform = keyed ? application->get("platform") : nullptr;
    if (platform != nullptr) {
      if (rule_platform == nullptr || !(*rule_platform == *platform)) return false;
    } else if (rule_platform != nullptr) {
      return false;
    }
  }
  return true;
}

bool is_ascii_alphanumeric(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

Verdict package_family_name(const RuleValue& v, const RuleValue&, const Reader& read) {
  VELUNOR_READ(text, read.s(&v));
  const auto parts = rules::split_characters(text, '_');
  if (parts.size() != 2) return false;
  const std::string& name = parts[0];
  const std::string& publisher = parts[1];
  const std::size_t name_units = protocol::text::utf16_length(name);
  if (name_units < 3 || name_units > 50) return false;
  if (protocol::text::utf16_length(publisher) != 13) return false;
  constexpr std::string_view alphabet = "0123456789abcdefghjkmnpqrstvwxyz";
  const std::string lowered = unicode::lower_case(std::string_view(publisher));
  if (!std::all_of(lowered.begin(), lowered.end(),
                   [&](char c) { return alphabet.find(c) != std::string_view::npos; })) {
    return false;
  }
  const auto segments = rules::split_characters(name, '.');
  if (rules::reserved(segments.front())) return false;
  for (const auto& segment : segments) {
    if (segment.empty() || !is_ascii_alphanumeric(segment.front())) return false;
    if (!std::all_of(segment.begin(), segment.end(), [](char c) { return is_ascii_alphanumeric(c) || c == '-'; })) {
      return false;
    }
    // Only ASCII is left, so an ASCII lower-casing of the prefix suffices.
    if (segment.size() >= 4) {
      std::string prefix = segment.substr(0, 4);
      std::transform(prefix.begin(), prefix.end(), prefix.begin(),
                     [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
      if (prefix == "xn--") return false;
    }
  }
  return true;
}

Verdict no_reserved_segments(const RuleValue& v, const RuleValue&, const Reader& read) {
  VELUNOR_READ(text, read.s(&v));
  const auto segments = rules::split_characters(text, '.');
  return std::none_of(segments.begin(), segments.end(), [](const std::string& s) { return rules::reserved(s); });
}

// ---- Account deletion -------------------------------------------------------

constexpr std::array<std::string_view, 3> deletion_stages = {"devicesRevoked", "userDataRemoved", "accountRemoved"};
constexpr std::array<std::string_view, 3> deletion_effects = {"devices", "data", "account"};

Verdict step_order(const RuleValue& v, const RuleValue& p, const Reader& read) {
  VELUNOR_READ(steps, read.a(v.get("steps")));
  VELUNOR_READ(expected, read.a(p.get("steps")));
  if (steps.size() != expected.size()) return false;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const RuleValue* step = steps[i].get("step");
    if (step == nullptr || !(*step == expected[i])) return false;
  }
  return true;
}

Verdict completed_at(const RuleValue& v, const RuleValue&, const Reader&) {
  return exactly_when(v.has("completedAt"), eq(v.get("status"), "completed"));
}

Verdict effect_order(const RuleValue& v, const RuleValue&, const Reader& read) {
  VELUNOR_READ(effects, read.a(v.get("effects")));
  for (std::size_t i = 0; i < effects.size(); ++i) {
    if (effects[i].if_string() == nullptr) return std::unexpected(read.input_error());
    if (i >= deletion_effects.size() || !eq(&effects[i], deletion_effects[i])) return false;
  }
  return effects.size() == deletion_effects.size();
}

Verdict row_order(const RuleValue& v, const RuleValue&, const Reader& read) {
  VELUNOR_READ(rows, read.a(v.get("rows")));
  if (rows.size() > deletion_stages.size()) return false;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!eq(rows[i].get("step"), deletion_stages[i])) return false;
  }
  return true;
}

Verdict row_state(const RuleValue& v, const RuleValue&, const Reader& read) {
  VELUNOR_READ(rows, read.a(v.get("rows")));
  const auto done = [](const RuleValue& row) { return eq(row.get("state"), "done"); };
  const std::size_t first = static_cast<std::size_t>(std::find_if_not(rows.begin(), rows.end(), done) - rows.begin());
  const RuleValue* phase = v.get("phase");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (done(rows[i])) continue;
    if (eq(phase, "completed")) return false;
    std::string_view required = "pending";
    if (i == first && eq(phase, "running")) required = "active";
    if (i == first && eq(phase, "failed")) required = "failed";
    if (!eq(rows[i].get("state"), required)) return false;
  }
  return true;
}

Verdict active_step(const RuleValue& v, const RuleValue&, const Reader& read) {
  VELUNOR_READ(rows, read.a(v.get("rows")));
  const auto active =
      std::find_if(rows.begin(), rows.end(), [](const RuleValue& row) { return eq(row.get("state"), "active"); });
  if (active == rows.end()) return !v.has("activeStep");
  const RuleValue* step = active->get("step");
  const RuleValue* named = v.get("activeStep");
  if (named != nullptr) return step != nullptr && *named == *step;
  return step == nullptr;
}

// ---- Usage and lists --------------------------------------------------------

Verdict metric_unit(const RuleValue& v, const RuleValue& p, const Reader& read) {
  const RuleValue* units = p.get("units");
  if (units == nullptr) return !v.has("unit");
  VELUNOR_READ(metric, read.s(v.get("metric")));
  const RuleValue* expected = units->get(metric);
  const RuleValue* unit = v.get("unit");
  if (unit == nullptr) return expected == nullptr;
  return expected != nullptr && *expected == *unit;
}

// Walks the elements, reading each one's key with `key_of`, and refuses at
// the first key that duplicates an earlier one.
template <class KeyOf>
Verdict unique_keys(std::span<const RuleValue> elements, KeyOf&& key_of) {
  DistinctValues keys(elements.size());
  for (const auto& element : elements) {
    auto key = key_of(element);
    if (!key) return std::unexpected(std::move(key.error()));
    if (!keys.add(**key)) return false;
  }
  return true;
}

Verdict unique_metrics(const RuleValue& v, const RuleValue&, const Reader& read) {
  VELUNOR_READ(entries, read.a(v.get("entries")));
  return unique_keys(entries, [&](const RuleValue& entry) -> std::expected<const RuleValue*, RuleRuntimeError> {
    if (const RuleValue* metric = entry.get("metric")) return metric;
    return std::unexpected(read.input_error());
  });
}

Verdict page_total(const RuleValue& v, const RuleValue&, const Reader& read) {
  VELUNOR_READ(items, read.a(v.get("items")));
  VELUNOR_READ(total, read.n(v.get("total")));
  return total >= static_cast<double>(items.size());
}

// ---- Events, bootstrap, devices and the account overview --------------------

Verdict session_identity(const RuleValue& v, const RuleValue&, const Reader&) {
  return !rules::first_session_mismatch(v).has_value();
}

Verdict outcome_action(const RuleValue& v, const RuleValue&, const Reader&) {
  return exactly_when(v.has("actionId"), !eq(v.get("outcome"), "rejected"));
}

Verdict bootstrap_readiness(const RuleValue& v, const RuleValue&, const Reader&) {
  const RuleValue* compatibility = v.get("clientCompatibility");
  const RuleValue* readiness = v.get("accountReadiness");
  if (compatibility == nullptr || readiness == nullptr) return true;
  return exactly_when(eq(compatibility->get("state"), "updateRequired"), eq(readiness->get("state"), "blocked"));
}

Verdict deletion_action(const RuleValue& v, const RuleValue&, const Reader& read) {
  const RuleValue* overview = v.get("accountOverview");
  if (overview == nullptr) return true;
  VELUNOR_READ(actions, read.a(overview->get("actions")));
  const bool deletes =
      std::any_of(actions.begin(), actions.end(), [](const RuleValue& a) { return eq(&a, "deleteAccount"); });
  return exactly_when(v.has("deletionPreview"), deletes);
}

Verdict revoked_at(const RuleValue& v, const RuleValue&, const Reader&) {
  return exactly_when(v.has("revokedAt"), eq(v.get("status"), "revoked"));
}

Verdict active_device(const RuleValue& v, const RuleValue&, const Reader&) {
  return eq(member(v.get("device"), "status"), "active");
}

bool is_true(const RuleValue* value) { return value != nullptr && value->if_bool() != nullptr && *value->if_bool(); }

Verdict current_actions(const RuleValue& v, const RuleValue&, const Reader& read) {
  if (!is_true(v.get("isCurrent"))) return true;
  VELUNOR_READ(actions, read.a(v.get("actions")));
  return actions.empty();
}

Verdict unique_devices(const RuleValue& v, const RuleValue&, const Reader& read) {
  VELUNOR_READ(devices, read.a(v.get("devices")));
  return unique_keys(devices, [&](const RuleValue& row) -> std::expected<const RuleValue*, RuleRuntimeError> {
    if (const RuleValue* id = member(row.get("device"), "deviceId")) return id;
    return std::unexpected(read.input_error());
  });
}

Verdict current_first(const RuleValue& v, const RuleValue&, const Reader& read) {
  const RuleValue* current_id = v.get("currentDeviceId");
  VELUNOR_READ(devices, read.a(v.get("devices")));
  for (std::size_t i = 0; i < devices.size(); ++i) {
    const bool current = is_true(devices[i].get("isCurrent"));
    if (current != (i == 0)) return false;
    const RuleValue* device = devices[i].get("device");
    const RuleValue* id = device != nullptr && device->if_object() != nullptr ? device->get("deviceId") : nullptr;
    const bool matches =
        (id == nullptr && current_id == nullptr) || (id != nullptr && current_id != nullptr && *id == *current_id);
    if (current != matches) return false;
  }
  return true;
}

// ---- Compatibility, readiness and reliability -------------------------------

Verdict compatibility_reason(const RuleValue& v, const RuleValue&, const Reader&) {
  return exactly_when(v.has("reason"), eq(v.get("state"), "updateRequired"));
}

Verdict readiness_reasons(const RuleValue& v, const RuleValue&, const Reader& read) {
  VELUNOR_READ(reasons, read.a(v.get("reasons")));
  return exactly_when(eq(v.get("state"), "blocked"), reasons.size() == 1);
}

Verdict hotkey_key(const RuleValue& v, const RuleValue&, const Reader&) {
  const RuleValue* status = v.get("hotkeyStatus");
  const bool keyless = eq(status, "paused") || eq(status, "suspended") || eq(status, "noKey");
  return exactly_when(v.has("hotkeyKey"), !keyless);
}

Verdict hotkey_conflict(const RuleValue& v, const RuleValue&, const Reader&) {
  return exactly_when(v.has("hotkeyConflict"), eq(v.get("hotkeyStatus"), "rejected"));
}

Verdict hotkey_failure(const RuleValue& v, const RuleValue&, const Reader&) {
  return exactly_when(v.has("hotkeyFailure"), eq(v.get("hotkeyStatus"), "failed"));
}

Verdict tap_recovered(const RuleValue& v, const RuleValue&, const Reader&) {
  return exactly_when(v.has("tapRecovered"), v.has("tapDisruption"));
}

constexpr auto record_definitions = std::to_array<RuleDefinition>({
    {"application.noReservedSegments", &no_reserved_segments},
    {"application.packageFamilyName", &package_family_name},
    {"bootstrap.deletionAction", &deletion_action},
    {"bootstrap.readiness", &bootstrap_readiness},
    {"compatibility.reason", &compatibility_reason},
    {"deletion.activeStep", &active_step},
    {"deletion.completedAt", &completed_at},
    {"deletion.effectOrder", &effect_order},
    {"deletion.rowOrder", &row_order},
    {"deletion.rowState", &row_state},
    {"deletion.stepOrder", &step_order},
    {"device.revokedAt", &revoked_at},
    {"dictionary.normalized", &dictionary_normalized},
    {"dictionary.phraseConsistency", &phrase_consistency},
    {"envelope.sessionIdentity", &session_identity},
    {"intent.explicitOverride", &explicit_override},
    {"overview.activeDevice", &active_device},
    {"overview.currentActions", &current_actions},
    {"overview.currentFirst", &current_first},
    {"overview.uniqueDevices", &unique_devices},
    {"page.total", &page_total},
    {"policy.scopePlatform", &scope_platform},
    {"preferences.uniqueApps", &unique_apps},
    {"preferences.uniqueExactApps", &unique_exact_apps},
    {"readiness.reasons", &readiness_reasons},
    {"reliability.hotkeyConflict", &hotkey_conflict},
    {"reliability.hotkeyFailure", &hotkey_failure},
    {"reliability.hotkeyKey", &hotkey_key},
    {"reliability.tapRecovered", &tap_recovered},
    {"session.outcomeAction", &outcome_action},
    {"snippet.expansionNoControls", &expansion_no_controls},
    {"snippet.triggerConsistency", &trigger_consistency},
    {"snippet.triggerHasLetterOrDigit", &trigger_has_letter_or_digit},
    {"templateLibrary.knownTemplateIds", &known_template_ids},
    {"templateLibrary.uniqueAutomaticApps", &unique_automatic_apps},
    {"templateLibrary.uniqueNames", &unique_template_names},
    {"usage.metricUnit", &metric_unit},
    {"usage.uniqueMetrics", &unique_metrics},
});
static_assert(record_definitions.size() == 38);
static_assert(sorted_by_id(record_definitions));

}  // namespace

std::span<const RuleDefinition> record_rules() noexcept { return record_definitions; }

}  // namespace velunor::protocol::runtime::catalogue
