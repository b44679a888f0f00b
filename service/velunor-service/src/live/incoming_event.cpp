#include "incoming_event.hpp"

#include <type_traits>

#include "velunor/protocol/generated/client_payload.hpp"
#include "velunor/protocol/generated/live_envelopes.hpp"
#include "velunor/protocol/json/path.hpp"
#include "velunor/protocol/runtime/schema.hpp"

namespace velunor::service::live {

namespace generated = protocol::generated;
namespace json = protocol::json;
namespace schema = protocol::runtime::schema;

namespace {

// The application of a target as the preferences name it: a target of the
// legacy form names a macOS application by its bundle identifier.
json::JsonValue application_of(const generated::LegacyTarget& target) {
  return json::JsonValue::ordered({{"platform", json::JsonValue::string("macos")},
                                   {"bundleId", json::JsonValue::string(target.application().bundle_id().text())}});
}
json::JsonValue application_of(const generated::PlatformTarget& target) {
  return target.application().canonical_json();
}

// A session start, whether its target is a field of the accessibility tree
// or a keyboard's.
template <class Started>
StartRequest start_request(const Started& started) {
  const auto& context = started.context();
  StartRequest start;
  start.replace_selection = started.requested_operation().value() == generated::RequestedOperation::replaceSelection;
  start.target_id = started.target().id().value().text();
  start.target_replaces_selection = started.target().capabilities().replace_selection();
  start.target_replaces_range = started.target().capabilities().replace_range();
  start.before = context.before().text();
  start.selected = context.selected().text();
  start.after = context.after().text();
  if (const auto& range = context.selection_range()) start.selection = std::pair(range->start(), range->end());
  start.application = application_of(started.target());
  start.template_preview = started.template_preview();
  return start;
}

// The outcome a result's status names, and the action it is the result of.
ActionReport action_report(const generated::ActionResult& result) {
  return std::visit(
      [](const auto& reported) {
        using Reported = std::decay_t<decltype(reported)>;
        const auto outcome = std::is_same_v<Reported, generated::ActionApplied>  ? generated::SessionOutcome::Applied
                             : std::is_same_v<Reported, generated::ActionFailed> ? generated::SessionOutcome::Failed
                             : std::is_same_v<Reported, generated::ActionUnverified>
                                 ? generated::SessionOutcome::Unverified
                                 : generated::SessionOutcome::Stale;
        return ActionReport{reported.action_id().value().text(), outcome};
      },
      result.value());
}

template <class Event>
IncomingEvent incoming(const Event& event) {
  IncomingEvent read{event.session_id().value().text(), StillThere{}};
  std::visit(
      [&read](const auto& payload) {
        using Payload = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<Payload, generated::SessionStarted> ||
                      std::is_same_v<Payload, generated::PlatformSessionStarted>) {
          read.payload = start_request(payload);
        } else if constexpr (std::is_same_v<Payload, generated::AudioEnded>) {
          read.payload = AudioEnd{payload.frame_count()};
        } else if constexpr (std::is_same_v<Payload, generated::ActionResultReported>) {
          read.payload = action_report(payload.result());
        } else if constexpr (std::is_same_v<Payload, generated::SessionCancelRequested>) {
          read.payload = CancelRequest{};
        }
      },
      event.payload().value());
  return read;
}

}  // namespace

std::expected<IncomingEvent, generated::InvalidProtocolMessageReason> read_event(const json::JsonValue& message) {
  if (auto event = schema::from_json<generated::ClientEvent>(message)) return incoming(*event);
  if (auto event = schema::from_json<generated::PlatformClientEvent>(message)) return incoming(*event);
  // Refused: as a breach of the schema where the payload names an event of
  // the protocol (or none), else as an event it does not have.
  const auto* payload = json::value_at(message, {"payload"});
  const auto* type = payload != nullptr ? json::value_at(*payload, {"type"}) : nullptr;
  const auto name = type != nullptr ? type->text().value_or("") : std::string();
  const bool named = name.empty() || name == "sessionStarted" || name == "audioEnded" || name == "contextUpdated" ||
                     name == "actionResult" || name == "sessionCancelled" || name == "heartbeat";
  return std::unexpected(named ? generated::InvalidProtocolMessageReason::schemaViolation
                               : generated::InvalidProtocolMessageReason::unknownEvent);
}

}  // namespace velunor::service::live
