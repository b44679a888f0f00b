#include "velunor/protocol/generated/rules.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>
#include <utility>

#include "checks/root_check_names.hpp"
#include "velunor/protocol/json/value.hpp"

// The root checks of every wire type, by type name. Each list is built on
// request; a name outside the table allocates nothing.
namespace velunor::protocol::generated::rules {

namespace {

using json::JsonValue;
using runtime::Check;

// ---- Parameter objects, members in the order the decoders build them --------

JsonValue no_parameters() { return JsonValue::object(); }

JsonValue pattern(std::string_view source) {
  return JsonValue::ordered({{"source", JsonValue::string(source)}, {"flags", JsonValue::string("")}});
}

JsonValue max_length(double length) {
  return JsonValue::ordered({{"maxLength", JsonValue::number(length)}, {"unit", JsonValue::string("utf16CodeUnits")}});
}

JsonValue between(double low, double high) {
  return JsonValue::ordered({{"minimum", JsonValue::number(low)}, {"maximum", JsonValue::number(high)}});
}

JsonValue minimum(double low) { return JsonValue::ordered({{"minimum", JsonValue::number(low)}}); }

JsonValue maximum(double high) { return JsonValue::ordered({{"maximum", JsonValue::number(high)}}); }

JsonValue text_list(std::initializer_list<std::string_view> texts) {
  json::JsonArray out;
  for (const auto text : texts) out.push_back(JsonValue::string(text));
  return JsonValue::array(std::move(out));
}

JsonValue keys(std::initializer_list<std::string_view> names) {
  return JsonValue::ordered({{"keys", text_list(names)}});
}

JsonValue steps(std::initializer_list<std::string_view> names) {
  return JsonValue::ordered({{"steps", text_list(names)}});
}

JsonValue units(std::initializer_list<std::pair<std::string_view, std::string_view>> pairs) {
  json::JsonObject table;
  for (const auto& [metric, unit] : pairs) table.push_back(json::JsonEntry::make(metric, JsonValue::string(unit)));
  return JsonValue::ordered({{"units", JsonValue::object(std::move(table))}});
}

// ---- Checks -----------------------------------------------------------------

Check string_check(std::string_view id, const JsonValue& parameters, std::string_view expected) {
  return Check::field(id, "String", parameters, expected);
}

Check number_check(std::string_view id, const JsonValue& parameters, std::string_view expected) {
  return Check::field(id, "Number", parameters, expected);
}

// A record check that points at members and states the broken constraint.
Check record_check(std::string_view id, const JsonValue& parameters, std::vector<std::string> nested_path,
                   std::string_view returned_issue) {
  return Check::record(id, parameters, std::move(nested_path), returned_issue);
}

// A record check that names what a valid value is.
Check record_expecting(std::string_view id, const JsonValue& parameters, std::string_view expected,
                       bool terminal = false) {
  Check check = Check::field(id, "Objects", parameters, expected);
  std::get<Check::Leaf>(check.node).terminal = terminal;
  return check;
}

// A record check without texts.
Check record_plain(std::string_view id, const JsonValue& parameters) {
  return Check::field(id, "Objects", parameters, std::nullopt);
}

// The envelope check: its failing member is found in the value when it fails.
Check session_check(std::string_view returned_issue) {
  return Check::leaf(
      Check::Leaf{runtime::RuleDescriptor::from_json("envelope.sessionIdentity", "Objects", no_parameters()),
                  std::nullopt, std::nullopt, std::string(returned_issue), false});
}

// ---- Lists ------------------------------------------------------------------

std::vector<Check> no_checks() { return {}; }

std::vector<Check> account_deletion_checks() {
  return {record_check("deletion.stepOrder", steps({"devicesRevoked", "userDataRemoved", "accountRemoved"}), {"steps"},
                       "steps must list every stage exactly once, in order"),
          record_check("deletion.completedAt", no_parameters(), {"completedAt"},
                       "completedAt must be present exactly when the status is completed")};
}

std::vector<Check> account_deletion_id_checks() {
  return {string_check("effect/schema/isPattern",
                       pattern(R"re(^[0-9a-f]{8}-[0-9a-f]{4}-[1-8][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$)re"),
                       "a lowercase canonical UUID")};
}

std::vector<Check> account_overview_checks() {
  return {
      record_check("overview.uniqueDevices", no_parameters(), {"devices"}, "overview device identities must be unique"),
      record_check("overview.currentFirst", no_parameters(), {"devices"},
                   "the authorized current device must be first and uniquely current")};
}

std::vector<Check> account_overview_row_checks() {
  return {
      record_check("overview.activeDevice", no_parameters(), {"device", "status"}, "overview devices must be active"),
      record_check("overview.currentActions", no_parameters(), {"actions"}, "current device has no revoke action")};
}

std::vector<Check> account_readiness_checks() {
  return {record_check("readiness.reasons", no_parameters(), {"reasons"},
                       "blocked exactly when updateRequired is present")};
}

std::vector<Check> agent_version_checks() {
  return {
      string_check("effect/schema/isMaxLength", max_length(64), "a value with a length of at most 64"),
      string_check(
          "effect/schema/isPattern",
          pattern(
              R"re(^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)(?:-((?:0|[1-9]\d*|\d*[a-zA-Z-][0-9a-zA-Z-]*)(?:\.(?:0|[1-9]\d*|\d*[a-zA-Z-][0-9a-zA-Z-]*))*))?(?:\+([0-9a-zA-Z-]+(?:\.[0-9a-zA-Z-]+)*))?$)re"),
          "a SemVer 2.0.0 version")};
}

std::vector<Check> always_include_line_checks() {
  return {string_check("text.wellFormed", no_parameters(), "well-formed Unicode text"),
          string_check("text.trimmedNonEmpty", no_parameters(), "a trimmed, non-empty line"),
          string_check("text.singleLine", no_parameters(), "a single line without control characters"),
          string_check("text.scalarMax", maximum(120), "at most 120 characters")};
}

std::vector<Check> application_policy_checks() {
  return {record_plain("policy.scopePlatform", no_parameters()), record_plain("json.utf8Max", maximum(65536))};
}

std::vector<Check> bootstrap_response_checks() {
  return {record_check("bootstrap.readiness", no_parameters(), {"accountReadiness"},
                       "blocked exactly when compatibility requires an update"),
          record_check("bootstrap.deletionAction", no_parameters(), {"accountOverview", "actions"},
                       "deleteAccount exactly when a deletion preview is present")};
}

std::vector<Check> client_compatibility_checks() {
  return {record_check("compatibility.reason", no_parameters(), {"reason"},
                       "reason is present exactly when an update is required")};
}

std::vector<Check> client_event_checks() { return {session_check("sessionId must match the envelope sessionId")}; }

std::vector<Check> context_revision_checks() {
  return {number_check("effect/schema/isInt", no_parameters(), "an integer"),
          number_check("effect/schema/isGreaterThanOrEqualTo", minimum(0), "a value greater than or equal to 0")};
}

std::vector<Check> cursor_checks() {
  return {string_check("effect/schema/isPattern", pattern(R"re(^[A-Za-z0-9_-]+$)re"), "an unpadded base64url cursor"),
          string_check("effect/schema/isMaxLength", max_length(256), "a value with a length of at most 256")};
}

std::vector<Check> deletion_preview_checks() {
  return {record_check("deletion.effectOrder", no_parameters(), {"effects"},
                       "effects must list devices, data and account, in that order")};
}

std::vector<Check> deletion_progress_checks() {
  return {record_check("deletion.rowOrder", no_parameters(), {"rows"}, "rows must list all steps in order"),
          record_check("deletion.rowState", no_parameters(), {"rows"},
                       "row state must agree with phase and first unfinished step"),
          record_check("deletion.activeStep", no_parameters(), {"activeStep"},
                       "activeStep must name exactly the active row")};
}

std::vector<Check> device_checks() {
  return {record_check("device.revokedAt", no_parameters(), {"revokedAt"},
                       "revokedAt must be present exactly when the device is revoked")};
}

std::vector<Check> device_key_fingerprint_checks() {
  return {string_check("effect/schema/isPattern", pattern(R"re(^[A-Za-z0-9_-]{43}$)re"),
                       "an unpadded base64url SHA-256 fingerprint")};
}

std::vector<Check> device_name_checks() {
  return {string_check("text.wellFormed", no_parameters(), "well-formed Unicode text"),
          string_check("text.trimmedNonEmpty", no_parameters(), "a trimmed, non-empty device name"),
          string_check("text.noControls", no_parameters(), "text without control characters"),
          string_check("text.scalarMax", maximum(64), "at most 64 Unicode scalar values")};
}

std::vector<Check> device_proof_nonce_checks() {
  return {string_check(
      "effect/schema/isPattern",
      pattern(
          R"re(^[A-Za-z0-9_-]{20}(?:(?:[A-Za-z0-9_-]{4}){1,5}(?:[A-Za-z0-9_-][AQgw]|[A-Za-z0-9_-]{2}[AEIMQUYcgkosw048])?|(?:[A-Za-z0-9_-][AQgw]|[A-Za-z0-9_-]{2}[AEIMQUYcgkosw048]))$)re"),
      "a canonical unpadded base64url nonce of 16 to 32 bytes")};
}

std::vector<Check> device_proof_signature_checks() {
  return {string_check("effect/schema/isPattern", pattern(R"re(^[A-Za-z0-9_-]{85}[AQgw]$)re"),
                       "a canonical unpadded base64url P1363 signature")};
}

std::vector<Check> device_public_key_checks() {
  return {string_check("effect/schema/isPattern", pattern(R"re(^[A-Za-z0-9_-]{87}$)re"),
                       "an unpadded base64url P-256 public key")};
}

std::vector<Check> dictation_trace_token_checks() {
  return {string_check("effect/schema/isPattern", pattern(R"re(^[a-z][A-Za-z0-9._]{0,63}$)re"), "a trace token")};
}

std::vector<Check> dictionary_entry_checks() {
  return {record_check("dictionary.phraseConsistency", no_parameters(), {"normalizedForm"},
                       "normalizedForm must be the normalised phrase")};
}

std::vector<Check> dictionary_list_response_checks() {
  return {record_check("page.total", no_parameters(), {"total"}, "total must count at least the page's items")};
}

std::vector<Check> dictionary_phrase_checks() {
  return {string_check("text.wellFormed", no_parameters(), "well-formed Unicode text"),
          string_check("text.trimmedNonEmpty", no_parameters(), "a trimmed, non-empty phrase"),
          string_check("text.noControls", no_parameters(), "text without control characters"),
          string_check("text.scalarMax", maximum(64), "at most 64 Unicode scalar values")};
}

std::vector<Check> dictionary_weight_checks() {
  return {number_check("effect/schema/isInt", no_parameters(), "an integer"),
          number_check("effect/schema/isBetween", between(1, 10), "a value between 1 and 10")};
}

std::vector<Check> edge_request_id_checks() {
  return {
      string_check("effect/schema/isPattern", pattern(R"re(^[A-Za-z0-9_-]{1,64}$)re"), "1 to 64 URL-safe characters")};
}

std::vector<Check> field_path_checks() {
  return {string_check("effect/schema/isMaxLength", max_length(128), "a value with a length of at most 128"),
          string_check("effect/schema/isPattern", pattern(R"re(^[A-Za-z0-9_.[\]-]+$)re"), "a field path")};
}

std::vector<Check> https_url_checks() {
  return {string_check("effect/schema/isMaxLength", max_length(2048), "a value with a length of at most 2048"),
          string_check("effect/schema/isPattern", pattern(R"re(^https:\/\/[A-Za-z0-9.-]+(:\d{1,5})?(\/[^\s@]*)?$)re"),
                       "an https URL without credentials")};
}

std::vector<Check> insert_text_checks() {
  return {record_check("action.caretAnchor", no_parameters(), {"precondition", "selectionRange"},
                       "insertion requires a zero-width caret anchor")};
}

std::vector<Check> ios_application_checks() {
  return {record_plain("object.allowedKeys", keys({"platform", "keyboardType", "returnKeyKind"}))};
}

std::vector<Check> iso_date_checks() {
  return {string_check("effect/schema/isPattern", pattern(R"re(^\d{4}-\d{2}-\d{2}$)re"), "a YYYY-MM-DD date")};
}

std::vector<Check> mac_application_checks() {
  return {record_plain("object.allowedKeys", keys({"platform", "bundleId"}))};
}

std::vector<Check> normalized_phrase_checks() {
  return {string_check("dictionary.normalized", no_parameters(), "a non-empty normalised phrase")};
}

std::vector<Check> page_limit_checks() {
  return {number_check("effect/schema/isInt", no_parameters(), "an integer"),
          number_check("effect/schema/isBetween", between(1, 100), "a value between 1 and 100")};
}

std::vector<Check> platform_client_hello_checks() {
  return {record_plain("object.allowedKeys",
                       keys({"type", "protocolVersion", "agentVersion", "platform", "capabilities", "contract"}))};
}

std::vector<Check> platform_enroll_device_request_checks() {
  return {record_plain("object.allowedKeys", keys({"registration"}))};
}

std::vector<Check> platform_preference_intent_request_checks() {
  return {record_plain("object.allowedKeys", keys({"revision", "command"}))};
}

std::vector<Check> platform_preferences_response_checks() {
  return {record_check("preferences.uniqueExactApps", no_parameters(), {"apps"},
                       "each application may appear at most once")};
}

std::vector<Check> platform_remove_app_override_intent_checks() {
  return {record_plain("object.allowedKeys", keys({"kind", "application"}))};
}

std::vector<Check> platform_set_app_override_intent_checks() {
  return {record_plain("object.allowedKeys", keys({"kind", "application", "style", "contextEnabled"})),
          record_plain("intent.explicitOverride", no_parameters())};
}

std::vector<Check> platform_set_default_style_intent_checks() {
  return {record_plain("object.allowedKeys", keys({"kind", "style"}))};
}

std::vector<Check> platform_update_preferences_request_checks() {
  return {record_plain("object.allowedKeys", keys({"revision", "changes"}))};
}

std::vector<Check> problem_report_description_checks() {
  return {string_check("text.wellFormed", no_parameters(), "well-formed Unicode text"),
          string_check("text.nonBlank", no_parameters(), "a non-blank description"),
          string_check("text.utf8Max", maximum(4096), "at most 4096 UTF-8 bytes")};
}

std::vector<Check> protocol_version_checks() {
  return {number_check("effect/schema/isInt", no_parameters(), "an integer"),
          number_check("effect/schema/isBetween", between(1, 255), "a value between 1 and 255")};
}

std::vector<Check> raw_dictionary_phrase_checks() {
  return {string_check("text.wellFormed", no_parameters(), "well-formed Unicode text")};
}

std::vector<Check> reliability_hotkey_status_event_checks() {
  return {record_check("reliability.hotkeyKey", no_parameters(), {"hotkeyKey"},
                       "hotkeyKey is absent exactly while paused, suspended or noKey"),
          record_check("reliability.hotkeyConflict", no_parameters(), {"hotkeyConflict"},
                       "hotkeyConflict is present exactly when rejected"),
          record_check("reliability.hotkeyFailure", no_parameters(), {"hotkeyFailure"},
                       "hotkeyFailure is present exactly when failed"),
          record_check("reliability.tapRecovered", no_parameters(), {"tapRecovered"},
                       "tapRecovered is present exactly with tapDisruption")};
}

std::vector<Check> reliability_instant_checks() {
  return {string_check("effect/schema/isPattern", pattern(R"re(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z$)re"),
                       "a UTC instant at second precision")};
}

std::vector<Check> reliability_uuid_checks() {
  return {string_check("effect/schema/isPattern",
                       pattern(R"re(^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$)re"),
                       "a lowercase version 4 UUID")};
}

std::vector<Check> reliability_version_checks() {
  return {string_check("effect/schema/isPattern",
                       pattern(R"re(^(0|[1-9]\d{0,3})\.(0|[1-9]\d{0,3})\.(0|[1-9]\d{0,3})$)re"), "a semver core")};
}

std::vector<Check> replace_selection_checks() {
  return {record_check("action.selectionAnchor", no_parameters(), {"precondition", "selectionRange"},
                       "replacing the selection requires a non-empty selection anchor")};
}

std::vector<Check> revised_text_context_checks() {
  return {record_expecting("context.totalUtf8Max", maximum(12000), "at most 12000 UTF-8 bytes of context in total"),
          record_check(
              "context.selectionWidth", no_parameters(), {"selectionRange"},
              "the range width must equal the selected text in UTF-16 code units, unless the context carries no text"),
          record_expecting("context.revisionRequired", no_parameters(), "a text context with a revision", true)};
}

std::vector<Check> save_template_library_request_checks() {
  return {record_check("templateLibrary.uniqueNames", no_parameters(), {"templates"}, "template names must be unique"),
          record_check("templateLibrary.uniqueAutomaticApps", no_parameters(), {"templates"},
                       "an application may be automatic for one template only"),
          record_check("templateLibrary.knownTemplateIds", no_parameters(), {"templates"},
                       "learned rules and switch counts must reference existing templates")};
}

std::vector<Check> selection_range_checks() {
  return {record_check("range.ordered", no_parameters(), {"end"}, "end must not precede start")};
}

std::vector<Check> sequence_checks() {
  return {number_check("effect/schema/isInt", no_parameters(), "an integer"),
          Check::group(
              {number_check("effect/schema/isInt", no_parameters(), "an integer"),
               number_check("effect/schema/isBetween", between(0, 4294967295), "a value between 0 and 4294967295")})};
}

std::vector<Check> session_completed_checks() {
  return {record_check("session.outcomeAction", no_parameters(), {"actionId"},
                       "actionId must be present unless the outcome is rejected")};
}

std::vector<Check> set_app_override_intent_checks() {
  return {record_plain("intent.explicitOverride", no_parameters())};
}

std::vector<Check> snippet_checks() {
  return {record_check("snippet.triggerConsistency", no_parameters(), {"normalizedTrigger"},
                       "normalizedTrigger must be the normalised trigger")};
}

std::vector<Check> snippet_expansion_checks() {
  return {string_check("text.wellFormed", no_parameters(), "well-formed Unicode text"),
          string_check("text.trimmedNonEmpty", no_parameters(), "trimmed, non-empty text"),
          string_check("snippet.expansionNoControls", no_parameters(),
                       "text without control characters other than line feed"),
          string_check("text.scalarMax", maximum(4000), "at most 4000 Unicode scalar values")};
}

std::vector<Check> snippet_trigger_checks() {
  return {string_check("text.wellFormed", no_parameters(), "well-formed Unicode text"),
          string_check("text.trimmedNonEmpty", no_parameters(), "a trimmed, non-empty phrase"),
          string_check("text.noControls", no_parameters(), "text without control characters"),
          string_check("text.scalarMax", maximum(64), "at most 64 Unicode scalar values"),
          string_check("snippet.triggerHasLetterOrDigit", no_parameters(),
                       "a trigger containing at least one letter or digit")};
}

std::vector<Check> template_heading_checks() {
  return {string_check("text.wellFormed", no_parameters(), "well-formed Unicode text"),
          string_check("text.trimmedNonEmpty", no_parameters(), "a trimmed, non-empty line"),
          string_check("text.singleLine", no_parameters(), "a single line without control characters"),
          string_check("text.scalarMax", maximum(40), "at most 40 characters")};
}

std::vector<Check> text_context_checks() {
  return {record_expecting("context.totalUtf8Max", maximum(12000), "at most 12000 UTF-8 bytes of context in total"),
          record_check(
              "context.selectionWidth", no_parameters(), {"selectionRange"},
              "the range width must equal the selected text in UTF-16 code units, unless the context carries no text")};
}

std::vector<Check> text_hash_checks() {
  return {string_check("effect/schema/isPattern", pattern(R"re(^[0-9a-f]{64}$)re"), "a lowercase hex SHA-256 digest")};
}

std::vector<Check> timestamp_checks() {
  return {string_check("effect/schema/isPattern", pattern(R"re(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{3})?Z$)re"),
                       "an RFC 3339 UTC timestamp"),
          string_check("time.canonicalInstant", no_parameters(), "a real instant in canonical form")};
}

std::vector<Check> trace_id_checks() {
  return {string_check("effect/schema/isPattern", pattern(R"re(^[0-9a-f]{32}$)re"), "32 lowercase hex digits"),
          string_check("trace.nonzero", no_parameters(), "a trace ID that is not all zeros")};
}

std::vector<Check> transcript_text_checks() {
  return {string_check("text.wellFormed", no_parameters(), "well-formed Unicode text"),
          string_check("text.scalarMax", maximum(8000), "at most 8000 Unicode scalar values")};
}

std::vector<Check> unix_seconds_checks() {
  return {number_check("effect/schema/isInt", no_parameters(), "an integer"),
          number_check("effect/schema/isBetween", between(0, 253402300799), "a value between 0 and 253402300799")};
}

std::vector<Check> update_dictionary_entry_request_checks() {
  return {record_expecting("object.minimumKeys", minimum(1), "at least one field to change")};
}

std::vector<Check> update_preferences_request_checks() {
  return {record_check("object.minimumKeys", minimum(2), {"revision"}, "an update must change at least one setting")};
}

std::vector<Check> usage_entry_checks() {
  return {record_check("usage.metricUnit",
                       units({{"dictations", "count"}, {"words", "words"}, {"dictationMs", "milliseconds"}}), {"unit"},
                       "unit must be the metric's own unit")};
}

std::vector<Check> usage_period_checks() {
  return {record_check("time.orderedPeriod", no_parameters(), {"end"}, "end must not precede start")};
}

std::vector<Check> usage_summary_checks() {
  return {record_check("usage.uniqueMetrics", no_parameters(), {"entries"}, "each metric may appear at most once")};
}

std::vector<Check> windows_packaged_application_checks() {
  return {record_plain("object.allowedKeys", keys({"platform", "kind", "packageFamilyName", "applicationId"}))};
}

std::vector<Check> windows_unpackaged_application_checks() {
  return {record_plain("object.allowedKeys", keys({"platform", "kind", "appUserModelId"}))};
}
// ---- The table, ordered by name length, then by bytes -------------------------

struct Entry {
  std::string_view name;
  std::vector<Check> (*checks)();
};

constexpr auto entries = std::to_array<Entry>({
    {"Uuid", &account_deletion_id_checks},
    {"Cursor", &cursor_checks},
    {"Device", &device_checks},
    {"Locale", &no_checks},
    {"Target", &no_checks},
    {"UserId", &account_deletion_id_checks},
    {"EventId", &account_deletion_id_checks},
    {"IsoDate", &iso_date_checks},
    {"Snippet", &snippet_checks},
    {"TraceId", &trace_id_checks},
    {"ActionId", &account_deletion_id_checks},
    {"ApiError", &no_checks},
    {"AppStyle", &no_checks},
    {"Conflict", &no_checks},
    {"DeviceId", &account_deletion_id_checks},
    {"HttpsUrl", &https_url_checks},
    {"NotFound", &no_checks},
    {"NoticeId", &account_deletion_id_checks},
    {"Platform", &no_checks},
    {"Sequence", &sequence_checks},
    {"TargetId", &account_deletion_id_checks},
    {"Template", &no_checks},
    {"TextHash", &text_hash_checks},
    {"FieldPath", &field_path_checks},
    {"Forbidden", &no_checks},
    {"Heartbeat", &no_checks},
    {"PageLimit", &page_limit_checks},
    {"PageQuery", &no_checks},
    {"SessionId", &account_deletion_id_checks},
    {"SnippetId", &account_deletion_id_checks},
    {"StarterId", &no_checks},
    {"Timestamp", &timestamp_checks},
    {"UsageUnit", &no_checks},
    {"AudioEnded", &no_checks},
    {"DeviceName", &device_name_checks},
    {"FieldState", &no_checks},
    {"InsertText", &insert_text_checks},
    {"IosRelease", &no_checks},
    {"KeyCommand", &no_checks},
    {"MoveCursor", &no_checks},
    {"NoticeCode", &no_checks},
    {"Profession", &no_checks},
    {"TargetRole", &no_checks},
    {"TemplateId", &account_deletion_id_checks},
    {"UsageEntry", &usage_entry_checks},
    {"WebhookAck", &no_checks},
    {"ActionStale", &no_checks},
    {"Application", &no_checks},
    {"ClientEvent", &client_event_checks},
    {"ClientHello", &no_checks},
    {"DeleteRange", &no_checks},
    {"LearnedRule", &no_checks},
    {"Preferences", &platform_preferences_response_checks},
    {"RateLimited", &no_checks},
    {"SecureState", &no_checks},
    {"ServerEvent", &client_event_checks},
    {"ServerHello", &no_checks},
    {"StaleReason", &no_checks},
    {"SwitchCount", &no_checks},
    {"TemplateHow", &no_checks},
    {"TextContext", &text_context_checks},
    {"UnixSeconds", &unix_seconds_checks},
    {"UsageMetric", &no_checks},
    {"UsagePeriod", &usage_period_checks},
    {"ActionFailed", &no_checks},
    {"ActionResult", &no_checks},
    {"AgentVersion", &agent_version_checks},
    {"DeviceStatus", &no_checks},
    {"InvalidAudio", &no_checks},
    {"LegacyTarget", &no_checks},
    {"ReplaceRange", &no_checks},
    {"SessionError", &no_checks},
    {"StaleContext", &no_checks},
    {"TemplateName", &template_heading_checks},
    {"TemplateNote", &no_checks},
    {"UsageDisplay", &no_checks},
    {"UsageSummary", &usage_summary_checks},
    {"WritingStyle", &no_checks},
    {"ActionApplied", &no_checks},
    {"ActionPlanned", &no_checks},
    {"AppPreference", &no_checks},
    {"ClientPayload", &no_checks},
    {"DeletionPhase", &no_checks},
    {"EdgeRequestId", &edge_request_id_checks},
    {"HelloRejected", &no_checks},
    {"InternalError", &no_checks},
    {"LimitExceeded", &no_checks},
    {"ServerPayload", &no_checks},
    {"ServiceNotice", &no_checks},
    {"TemplateDraft", &no_checks},
    {"TemplateTrait", &no_checks},
    {"UsageQuantity", &context_revision_checks},
    {"ActionRejected", &no_checks},
    {"AllowedCommand", &no_checks},
    {"ContextUpdated", &no_checks},
    {"DeletionEffect", &no_checks},
    {"DictationTrace", &no_checks},
    {"IosApplication", &ios_application_checks},
    {"LivenessReport", &no_checks},
    {"MacApplication", &mac_application_checks},
    {"NoticeSeverity", &no_checks},
    {"OutcomeUnknown", &no_checks},
    {"PlatformDevice", &device_checks},
    {"PlatformTarget", &no_checks},
    {"PolicyContract", &no_checks},
    {"ProviderFailed", &no_checks},
    {"ReadinessState", &no_checks},
    {"SelectionRange", &selection_range_checks},
    {"SessionFailure", &no_checks},
    {"SessionOutcome", &no_checks},
    {"SessionStarted", &no_checks},
    {"SnippetTrigger", &snippet_trigger_checks},
    {"TranscriptText", &transcript_text_checks},
    {"WebhookPayload", &no_checks},
    {"AccountDeletion", &account_deletion_checks},
    {"AccountOverview", &account_overview_checks},
    {"ContextRevision", &context_revision_checks},
    {"ContextTooLarge", &no_checks},
    {"DeletionBlocker", &no_checks},
    {"DeletionPreview", &deletion_preview_checks},
    {"DeviceListQuery", &no_checks},
    {"DevicePublicKey", &device_public_key_checks},
    {"DictationAction", &no_checks},
    {"DictionaryEntry", &dictionary_entry_checks},
    {"IosKeyboardType", &no_checks},
    {"PayloadTooLarge", &no_checks},
    {"PolicyReadQuery", &no_checks},
    {"ProblemReportId", &account_deletion_id_checks},
    {"ProtocolVersion", &protocol_version_checks},
    {"ReadinessChecks", &no_checks},
    {"ReadinessReason", &no_checks},
    {"ReadinessReport", &no_checks},
    {"ReliabilityGate", &no_checks},
    {"ReliabilityTier", &no_checks},
    {"ReliabilityUuid", &reliability_uuid_checks},
    {"RequestTooLarge", &no_checks},
    {"ServerHandshake", &no_checks},
    {"SessionAccepted", &no_checks},
    {"TemplateHeading", &template_heading_checks},
    {"TemplateLibrary", &save_template_library_request_checks},
    {"TemplateOutcome", &no_checks},
    {"TemplateSignOff", &no_checks},
    {"TemplateWording", &no_checks},
    {"TranscriptFinal", &no_checks},
    {"Unauthenticated", &no_checks},
    {"UpgradeRequired", &no_checks},
    {"UsagePeriodKind", &no_checks},
    {"WebhookRejected", &no_checks},
    {"AccountReadiness", &account_readiness_checks},
    {"ActionUnverified", &no_checks},
    {"DeletionProgress", &deletion_progress_checks},
    {"DeletionRowState", &no_checks},
    {"DevicePathParams", &no_checks},
    {"DeviceProofNonce", &device_proof_nonce_checks},
    {"DictationRefusal", &no_checks},
    {"DictationTooLong", &no_checks},
    {"DictionaryPhrase", &dictionary_phrase_checks},
    {"DictionaryWeight", &dictionary_weight_checks},
    {"IosReturnKeyKind", &no_checks},
    {"NormalizedPhrase", &normalized_phrase_checks},
    {"PreferenceIntent", &no_checks},
    {"ReliabilityEvent", &no_checks},
    {"ReliabilityRoute", &no_checks},
    {"ReliabilityStage", &no_checks},
    {"ReplaceSelection", &replace_selection_checks},
    {"ServerOverloaded", &no_checks},
    {"ServiceCondition", &no_checks},
    {"SessionCancelled", &no_checks},
    {"SessionCompleted", &session_completed_checks},
    {"SnippetExpansion", &snippet_expansion_checks},
    {"SnippetListQuery", &no_checks},
    {"TemplateInserted", &no_checks},
    {"UnverifiedReason", &no_checks},
    {"ValidationFailed", &no_checks},
    {"AccountDeletionId", &account_deletion_id_checks},
    {"AgentCapabilities", &no_checks},
    {"AlwaysIncludeLine", &always_include_line_checks},
    {"ApplicationDenial", &no_checks},
    {"ApplicationPolicy", &application_policy_checks},
    {"BootstrapResponse", &bootstrap_response_checks},
    {"DictationReaimGap", &no_checks},
    {"DictionaryEntryId", &account_deletion_id_checks},
    {"EnrollmentHeaders", &no_checks},
    {"IdentityEventType", &no_checks},
    {"LegacyApplication", &no_checks},
    {"ProfanityHandling", &no_checks},
    {"ReliabilityLedger", &no_checks},
    {"ReliabilityOrigin", &no_checks},
    {"ReliabilityReason", &no_checks},
    {"SnippetPathParams", &no_checks},
    {"TemplatesResponse", &no_checks},
    {"TranscriptPartial", &no_checks},
    {"AccountOverviewRow", &account_overview_row_checks},
    {"ActionPrecondition", &no_checks},
    {"CompatibilityState", &no_checks},
    {"DeviceListResponse", &no_checks},
    {"DeviceProofHeaders", &no_checks},
    {"DiagnosticManifest", &no_checks},
    {"DictationReaimStop", &no_checks},
    {"DictationTraceStep", &no_checks},
    {"IdentitySubjectRef", &no_checks},
    {"IncompatibleClient", &no_checks},
    {"PreferenceRevision", &context_revision_checks},
    {"ReliabilityChannel", &no_checks},
    {"ReliabilityInstant", &reliability_instant_checks},
    {"ReliabilityRecheck", &no_checks},
    {"ReliabilityRestore", &no_checks},
    {"ReliabilitySurface", &no_checks},
    {"ReliabilityVersion", &reliability_version_checks},
    {"ReliabilityWarning", &no_checks},
    {"RequestedOperation", &no_checks},
    {"RevisedTextContext", &revised_text_context_checks},
    {"ServiceUnavailable", &no_checks},
    {"SessionFailureCode", &no_checks},
    {"TargetCapabilities", &no_checks},
    {"WritingStyleOption", &no_checks},
    {"AccountCapabilities", &no_checks},
    {"AccountDeletionStep", &no_checks},
    {"AccountDeviceAction", &no_checks},
    {"ActionFailureReason", &no_checks},
    {"AuthorizationFailed", &no_checks},
    {"BearerAuthorization", &no_checks},
    {"ClientCompatibility", &client_compatibility_checks},
    {"CompatibilityReason", &no_checks},
    {"DeletionProgressRow", &no_checks},
    {"DeviceProofRejected", &no_checks},
    {"DictationTraceToken", &dictation_trace_token_checks},
    {"DictionaryListQuery", &no_checks},
    {"EnrollDeviceRequest", &no_checks},
    {"PlatformApplication", &no_checks},
    {"PlatformClientEvent", &client_event_checks},
    {"PlatformClientHello", &platform_client_hello_checks},
    {"PlatformServerHello", &no_checks},
    {"PreferenceReadQuery", &no_checks},
    {"PreferencesResponse", &platform_preferences_response_checks},
    {"ProblemReportStatus", &no_checks},
    {"RawDictionaryPhrase", &raw_dictionary_phrase_checks},
    {"RawSnippetExpansion", &raw_dictionary_phrase_checks},
    {"ReliabilityAppClass", &no_checks},
    {"ReliabilityMutation", &no_checks},
    {"ReliabilityReadback", &no_checks},
    {"SnippetListResponse", &dictionary_list_response_checks},
    {"ActionResultReported", &no_checks},
    {"AuthenticationFailed", &no_checks},
    {"DeviceKeyFingerprint", &device_key_fingerprint_checks},
    {"DeviceProofSignature", &device_proof_signature_checks},
    {"DiagnosticDurationMs", &context_revision_checks},
    {"DictationTraceStatus", &no_checks},
    {"IdentityWebhookEvent", &no_checks},
    {"KeyboardProofHeaders", &no_checks},
    {"PolicyBootstrapQuery", &no_checks},
    {"ProblemReportReceipt", &no_checks},
    {"ProtocolRequirements", &no_checks},
    {"ReliabilityHotkeyKey", &no_checks},
    {"ReliabilityOperation", &no_checks},
    {"ReliabilityPasteMenu", &no_checks},
    {"ReliabilityTransport", &no_checks},
    {"SessionLimitExceeded", &no_checks},
    {"SetAppOverrideIntent", &set_app_override_intent_checks},
    {"UsageSummaryResponse", &usage_summary_checks},
    {"AccountDeletionStatus", &no_checks},
    {"ActionRejectionReason", &no_checks},
    {"DictationConnectQuery", &no_checks},
    {"DictationTraceOutcome", &no_checks},
    {"PlatformClientPayload", &no_checks},
    {"ReliabilityCaretCheck", &no_checks},
    {"ReliabilityTargetRole", &no_checks},
    {"ReliabilityWireResult", &no_checks},
    {"SelectableWritingTone", &no_checks},
    {"SetDefaultStyleIntent", &no_checks},
    {"DictationTraceStepName", &no_checks},
    {"DictionaryListResponse", &dictionary_list_response_checks},
    {"EnrollmentProofHeaders", &no_checks},
    {"IdentityWebhookHeaders", &no_checks},
    {"InvalidProtocolMessage", &no_checks},
    {"PlatformSessionStarted", &no_checks},
    {"ReliabilityFailedCheck", &no_checks},
    {"ReliabilityFaultDomain", &no_checks},
    {"ReliabilityLengthCheck", &no_checks},
    {"ReliabilityLengthDelta", &no_checks},
    {"SessionCancelRequested", &no_checks},
    {"TemplateExampleReading", &no_checks},
    {"AccountManagementAction", &no_checks},
    {"AuthorizedDeviceHeaders", &no_checks},
    {"CreateRawSnippetRequest", &no_checks},
    {"DictationConnectHeaders", &no_checks},
    {"DictationReaimAdmission", &no_checks},
    {"DictationTraceAttribute", &no_checks},
    {"PlatformAccountOverview", &account_overview_checks},
    {"PlatformServerHandshake", &no_checks},
    {"PreferenceIntentRequest", &no_checks},
    {"ReliabilityAttemptEvent", &no_checks},
    {"ReliabilityEventOutcome", &no_checks},
    {"ReliabilityFallbackPath", &no_checks},
    {"ReliabilityHotkeyStatus", &no_checks},
    {"ReliabilityOutcomeClass", &no_checks},
    {"ReliabilityStorageCause", &no_checks},
    {"ReliabilitySupportedApp", &no_checks},
    {"ReliabilityWriteOutcome", &no_checks},
    {"RemoveAppOverrideIntent", &no_checks},
    {"TemplateLibraryRevision", &context_revision_checks},
    {"UpdateRawSnippetRequest", &update_dictionary_entry_request_checks},
    {"WebSocketUpgradeHeaders", &no_checks},
    {"AccountDeletionStepState", &no_checks},
    {"PlatformPreferenceIntent", &no_checks},
    {"ProblemReportDescription", &problem_report_description_checks},
    {"ReliabilityAttemptDetail", &no_checks},
    {"ReliabilityHotkeyFailure", &no_checks},
    {"ReliabilityTapDisruption", &no_checks},
    {"ReliabilityWarningDetail", &no_checks},
    {"UpdatePreferencesRequest", &update_preferences_request_checks},
    {"AccountDeletionStepReport", &no_checks},
    {"DictionaryEntryPathParams", &no_checks},
    {"PlatformBootstrapResponse", &bootstrap_response_checks},
    {"ReliabilityDiagnosticStep", &no_checks},
    {"ReliabilityHotkeyConflict", &no_checks},
    {"ReliabilityStorageFailure", &no_checks},
    {"ApplicationPolicyOperation", &no_checks},
    {"DictationTraceAttributeKey", &no_checks},
    {"PlatformAccountOverviewRow", &account_overview_row_checks},
    {"PlatformDeviceListResponse", &no_checks},
    {"ReadTemplateExampleRequest", &no_checks},
    {"RegisterKeyboardKeyHeaders", &no_checks},
    {"RegisterKeyboardKeyRequest", &no_checks},
    {"ReliabilityFailureBoundary", &no_checks},
    {"SaveTemplateLibraryRequest", &save_template_library_request_checks},
    {"SubmitProblemReportRequest", &no_checks},
    {"WindowsPackagedApplication", &windows_packaged_application_checks},
    {"DictationKeyboardStopReason", &no_checks},
    {"PlatformEnrollDeviceRequest", &platform_enroll_device_request_checks},
    {"PlatformPreferencesResponse", &platform_preferences_response_checks},
    {"PreferenceIntentApplication", &no_checks},
    {"RegisterKeyboardKeyResponse", &no_checks},
    {"ReliabilityDiagnosticStepV3", &no_checks},
    {"ReliabilityQueueHealthEvent", &no_checks},
    {"ReliabilityStorageOperation", &no_checks},
    {"SetWritingStyleOptionIntent", &no_checks},
    {"CreateDictionaryEntryRequest", &no_checks},
    {"PlatformEnrollDeviceResponse", &no_checks},
    {"PlatformSetAppOverrideIntent", &platform_set_app_override_intent_checks},
    {"ProblemReportReceiptResponse", &no_checks},
    {"ReliabilityAttemptDiagnostic", &no_checks},
    {"ReliabilityHotkeyStatusEvent", &reliability_hotkey_status_event_checks},
    {"ReliabilityStorageDiagnostic", &no_checks},
    {"SubmitDictationTracesRequest", &no_checks},
    {"UpdateDictionaryEntryRequest", &update_dictionary_entry_request_checks},
    {"WindowsUnpackagedApplication", &windows_unpackaged_application_checks},
    {"AccountDeletionStatusResponse", &account_deletion_checks},
    {"PlatformSetDefaultStyleIntent", &platform_set_default_style_intent_checks},
    {"ReliabilityReadbackDifference", &no_checks},
    {"RequestAccountDeletionRequest", &no_checks},
    {"SubmitDictationTracesResponse", &no_checks},
    {"DictationKeyboardFootprintBand", &no_checks},
    {"DictationKeyboardInsertOutcome", &no_checks},
    {"ReliabilityAttemptDiagnosticV2", &no_checks},
    {"ReliabilityAttemptDiagnosticV3", &no_checks},
    {"SubmitReliabilityEventsRequest", &no_checks},
    {"CreateRawDictionaryEntryRequest", &no_checks},
    {"DictationKeyboardFallbackReason", &no_checks},
    {"PlatformPreferenceIntentRequest", &platform_preference_intent_request_checks},
    {"PlatformRemoveAppOverrideIntent", &platform_remove_app_override_intent_checks},
    {"ReliabilityAudioFailureBoundary", &no_checks},
    {"ReliabilityReadbackAvailability", &no_checks},
    {"ReliabilityReadbackUnreadableBy", &no_checks},
    {"SubmitReliabilityEventsResponse", &no_checks},
    {"UpdateRawDictionaryEntryRequest", &update_dictionary_entry_request_checks},
    {"PlatformUpdatePreferencesRequest", &platform_update_preferences_request_checks},
    {"ReliabilityAttemptRecoveredEvent", &no_checks},
    {"ReliabilityTargetFailureBoundary", &no_checks},
    {"ReliabilityDiagnosticCapabilities", &no_checks},
    {"ReliabilityDiagnosticCompleteness", &no_checks},
    {"ReliabilityDiagnosticCapabilitiesV2", &no_checks},
    {"ReliabilityDiagnosticCapabilitiesV3", &no_checks},
    {"RequestPolicyAccountDeletionRequest", &no_checks},
});

constexpr bool entry_before(std::string_view a, std::string_view b) {
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

static_assert(entries.size() == 374);
static_assert(std::is_sorted(entries.begin(), entries.end(),
                             [](const Entry& a, const Entry& b) { return entry_before(a.name, b.name); }));

}  // namespace

std::optional<std::vector<Check>> root_checks(std::string_view type_name) {
  if (type_name.size() < 4 || type_name.size() > 35) return std::nullopt;
  const auto it = std::lower_bound(entries.begin(), entries.end(), type_name,
                                   [](const Entry& e, std::string_view name) { return entry_before(e.name, name); });
  if (it == entries.end() || it->name != type_name) return std::nullopt;
  return it->checks();
}

std::vector<std::string_view> type_names() {
  std::vector<std::string_view> names;
  names.reserve(entries.size());
  for (const auto& entry : entries) names.push_back(entry.name);
  return names;
}

}  // namespace velunor::protocol::generated::rules
