#include <array>
#include <utility>
#include <variant>

#include "reliability/stored_json.hpp"
#include "velunor/client/reliability/queue_format.hpp"
#include "velunor/protocol/json/canonical.hpp"
#include "velunor/protocol/json/scanner.hpp"
#include "velunor/protocol/reliability/classification.hpp"
#include "velunor/protocol/reliability/reasons.hpp"

namespace velunor::client::reliability::format {

namespace {

namespace json = protocol::json;
namespace generated = protocol::generated;
using generated::ReliabilityAttemptEvent;
using generated::ReliabilityAttemptRecoveredEvent;
using generated::ReliabilityEvent;
using generated::ReliabilityQueueHealthEvent;
using generated::ReliabilityStage;

constexpr std::string_view kFormat = "velunor-reliability-queue";
constexpr std::int64_t kVersion = 1;
constexpr std::int64_t kMaximumFailures = 4;
constexpr std::array<std::string_view, 6> kHeadMembers = {"format",   "version", "partition",
                                                          "counters", "report",  "entries"};
constexpr std::array<std::string_view, 3> kEntryMembers = {"held", "failures", "event"};

constexpr std::array<ReliabilityQueueCounter, 6> kCounters = {
    ReliabilityQueueCounter::OverflowDropped,    ReliabilityQueueCounter::ExpiredDropped,
    ReliabilityQueueCounter::UploadRejected,     ReliabilityQueueCounter::CorruptDiscarded,
    ReliabilityQueueCounter::StorageUnavailable, ReliabilityQueueCounter::DeliveryAbandoned,
};

// The event a JSON value holds when it decodes and writes back to exactly
// the same canonical bytes.
std::optional<ReliabilityEvent> reproducible_event(const json::JsonValue& value) {
  auto event = ReliabilityEvent::decode(value, {}, protocol::runtime::Context{});
  if (!event) return std::nullopt;
  if (json::canonical::serialize(event->canonical_json()) != json::canonical::serialize(value)) return std::nullopt;
  return *std::move(event);
}

bool has_third_generation_diagnostic(const ReliabilityEvent& event) {
  const auto* attempt = std::get_if<ReliabilityAttemptEvent>(&event.value());
  return attempt != nullptr && attempt->diagnostic() &&
         std::holds_alternative<generated::ReliabilityAttemptDiagnosticV3>(attempt->diagnostic()->value());
}

bool is_pipeline_stage(ReliabilityStage stage) noexcept {
  return stage.value() <= ReliabilityStage::clipboardRestoration;
}

bool attempt_is_consistent(const ReliabilityAttemptEvent& event) {
  namespace rules = protocol::reliability;
  const rules::ReasonDecision decision = rules::decision(event.reason());
  if (event.outcome_class() != decision.outcome_class || event.fault_domain() != decision.fault_domain) return false;
  if (event.mutation() != rules::mutation_of(event.outcome_class())) return false;
  const auto terminals = rules::terminal_stages(event.reason());
  bool terminal_listed = false;
  for (const ReliabilityStage stage : terminals) terminal_listed = terminal_listed || stage == event.terminal_stage();
  if (!terminal_listed) return false;
  if (is_pipeline_stage(event.terminal_stage()) &&
      (!is_pipeline_stage(event.stage_reached()) || event.stage_reached().value() < event.terminal_stage().value())) {
    return false;
  }
  if (event.app_class() != rules::app_class_of(event.supported_app())) return false;
  if (event.outcome_class() == generated::ReliabilityOutcomeClass::verified) {
    if (event.route() == generated::ReliabilityRoute::pasteOnly) return false;
    if (event.readback_availability() == std::optional{generated::ReliabilityReadbackAvailability{
                                             generated::ReliabilityReadbackAvailability::structurallyUnavailable}}) {
      return false;
    }
  }
  return true;
}

bool recovered_is_consistent(const ReliabilityAttemptRecoveredEvent& event) {
  namespace rules = protocol::reliability;
  const generated::ReliabilityReason recovered = generated::ReliabilityReason::interruptionRecoveredAtLaunch;
  return event.reason() == recovered && event.outcome_class() == rules::decision(recovered).outcome_class &&
         event.mutation() == rules::mutation_of(event.outcome_class());
}

bool is_consistent(const ReliabilityEvent& event) {
  if (const auto* attempt = std::get_if<ReliabilityAttemptEvent>(&event.value()))
    return attempt_is_consistent(*attempt);
  if (const auto* recovered = std::get_if<ReliabilityAttemptRecoveredEvent>(&event.value())) {
    return recovered_is_consistent(*recovered);
  }
  return !std::holds_alternative<ReliabilityQueueHealthEvent>(event.value());
}

}  // namespace

json::JsonValue ReliabilityQueueFormat::head(std::string_view partition, const ReliabilityQueueCounters& counters,
                                             const std::optional<ReliabilityQueueHealthEvent>& report) {
  json::JsonObject counter_members;
  for (const ReliabilityQueueCounter counter : kCounters) {
    counter_members.push_back(json::JsonEntry::make(
        wire_name(counter), json::JsonValue::integer(static_cast<std::int64_t>(counters.value(counter)))));
  }
  json::JsonObject members;
  members.push_back(json::JsonEntry::make("format", json::JsonValue::string(kFormat)));
  members.push_back(json::JsonEntry::make("version", json::JsonValue::integer(kVersion)));
  members.push_back(json::JsonEntry::make("partition", json::JsonValue::string(partition)));
  members.push_back(json::JsonEntry::make("counters", json::JsonValue::object(std::move(counter_members))));
  members.push_back(
      json::JsonEntry::make("report", report ? ReliabilityEvent{*report}.canonical_json() : json::JsonValue::null()));
  return json::JsonValue::object(std::move(members));
}

std::string ReliabilityQueueFormat::encode_parts(std::string_view partition, const ReliabilityQueueCounters& counters,
                                                 const std::optional<ReliabilityQueueHealthEvent>& report,
                                                 std::span<const ReliabilityQueueEntry> entries) {
  std::string out = stored_json::open_entries(head(partition, counters, report));
  bool first = true;
  for (const ReliabilityQueueEntry& entry : entries) {
    if (!first) out += ',';
    first = false;
    out += R"({"held":)";
    out += entry.held ? "true" : "false";
    out += R"(,"failures":)";
    out += std::to_string(entry.failures);
    out += R"(,"event":)";
    out += entry.encoded;
    out += '}';
  }
  out += "]}";
  return out;
}

std::optional<ReliabilityQueueHead> ReliabilityQueueFormat::header(const json::JsonValue& root,
                                                                   std::string_view bytes) {
  auto partition = stored_json::checked_head(root, bytes, kHeadMembers, kFormat);
  if (!partition) return std::nullopt;
  const auto* counter_members = root.get("counters")->if_object();
  if (counter_members == nullptr || counter_members->size() != kCounters.size()) return std::nullopt;
  std::vector<std::int64_t> values;
  for (std::size_t i = 0; i < kCounters.size(); ++i) {
    const json::JsonEntry& member = (*counter_members)[i];
    if (member.key() != wire_name(kCounters[i])) return std::nullopt;
    if (const auto* value = member.value.if_integer()) values.push_back(*value);
  }
  auto counters = ReliabilityQueueCounters::from_values(values);
  if (!counters) return std::nullopt;
  return ReliabilityQueueHead{*std::move(partition), *counters};
}

std::expected<ReliabilityQueueContents, ReliabilityQueueCorrupt> ReliabilityQueueFormat::decode(
    std::string_view bytes) {
  if (bytes.size() > kFileLimit) return std::unexpected(ReliabilityQueueCorrupt{0});
  const auto root = json::scanner::parse(bytes);
  if (!root) return std::unexpected(ReliabilityQueueCorrupt{0});
  const json::JsonValue* entries = root->get("entries");
  if (entries == nullptr || entries->if_array() == nullptr) return std::unexpected(ReliabilityQueueCorrupt{0});
  const json::JsonArray& elements = *entries->if_array();
  const ReliabilityQueueCorrupt all_discarded{elements.size()};

  auto head = header(*root, bytes);
  if (!head) return std::unexpected(all_discarded);

  std::optional<ReliabilityQueueHealthEvent> report;
  if (const json::JsonValue& stored = *root->get("report"); !stored.is_null()) {
    auto event = reproducible_event(stored);
    if (!event) return std::unexpected(all_discarded);
    const auto* health = std::get_if<ReliabilityQueueHealthEvent>(&event->value());
    if (health == nullptr) return std::unexpected(all_discarded);
    report = *health;
  }

  ReliabilityQueueContents contents{std::move(head->partition), head->counters, std::move(report), {}, 0};
  for (const json::JsonValue& element : elements) {
    const bool shaped = stored_json::has_members(element, kEntryMembers) && element.get("held")->if_bool() != nullptr &&
                        element.get("failures")->if_integer() != nullptr;
    const std::int64_t failures = shaped ? *element.get("failures")->if_integer() : -1;
    std::optional<ReliabilityEvent> event;
    if (shaped && failures >= 0 && failures <= kMaximumFailures) event = reproducible_event(*element.get("event"));
    const bool kept = event && !std::holds_alternative<ReliabilityQueueHealthEvent>(event->value()) &&
                      !refusal(*event, false, 0, event_limit(*event));
    if (!kept) {
      ++contents.skipped;
      continue;
    }
    contents.entries.push_back(ReliabilityQueueEntry::make(*element.get("held")->if_bool(),
                                                           static_cast<std::uint64_t>(failures), *std::move(event)));
  }
  return contents;
}

std::size_t ReliabilityQueueFormat::event_limit(const ReliabilityEvent& event) {
  return has_third_generation_diagnostic(event) ? kDiagnosticEventLimit : kEventLimit;
}

std::optional<ReliabilityQueueRefusal> ReliabilityQueueFormat::refusal(const ReliabilityEvent& event, bool check_age,
                                                                       std::int64_t now_ms, std::size_t limit) {
  const std::string bytes = json::canonical::serialize(event.canonical_json());
  if (bytes.size() > limit) return ReliabilityQueueRefusal::TooLarge;
  const auto scanned = json::scanner::parse(bytes);
  if (!scanned) return ReliabilityQueueRefusal::NotReproducible;
  const auto decoded = ReliabilityEvent::decode(*scanned, {}, protocol::runtime::Context{});
  if (!decoded || *decoded != event) return ReliabilityQueueRefusal::NotReproducible;
  if (!is_consistent(event)) return ReliabilityQueueRefusal::Inconsistent;
  if (check_age) {
    const auto& recorded_at =
        std::visit([](const auto& record) -> const auto& { return record.recorded_at(); }, event.value());
    const auto seconds = date(recorded_at);
    if (!seconds || now_ms - *seconds * 1000 > kMaximumAgeMs) return ReliabilityQueueRefusal::Expired;
  }
  return std::nullopt;
}

}  // namespace velunor::client::reliability::format
