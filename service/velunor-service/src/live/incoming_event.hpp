#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "velunor/protocol/generated/live_literals.hpp"
#include "velunor/protocol/generated/session_failures.hpp"
#include "velunor/protocol/generated/templates.hpp"
#include "velunor/protocol/json/value.hpp"

// A client's event on the live channel as a session reads it: its envelope
// and payload decoded once, then the parts the session acts on as plain
// values.
namespace velunor::service::live {

// The start of a dictation: what it asks to do, where, and the text around
// the field's caret or selection.
struct StartRequest {
  bool replace_selection = false;
  std::string target_id;
  // What the target says it can replace: its selection, or a range of its
  // text.
  bool target_replaces_selection = false;
  bool target_replaces_range = false;
  std::string before;
  std::string selected;
  std::string after;
  // The selection's start and end, where the client gave them.
  std::optional<std::pair<std::int64_t, std::int64_t>> selection;
  // The application the field belongs to, as the user's preferences name
  // it (its own style is kept under that name).
  protocol::json::JsonValue application;
  // The template a person is shaping, whose preview the dictation fills:
  // the text is laid out by its traits, not by a stored template.
  std::optional<protocol::generated::TemplateDraft> template_preview;
};

// The audio ended after this many frames.
struct AudioEnd {
  std::int64_t frame_count = 0;
};

// What became of the action the session planned.
struct ActionReport {
  std::string action_id;
  protocol::generated::SessionOutcome outcome;
};

// The client gives up the dictation.
struct CancelRequest {};

// A heartbeat or a change of the field's text: the session goes on.
struct StillThere {};

struct IncomingEvent {
  std::string session_id;
  std::variant<StartRequest, AudioEnd, ActionReport, CancelRequest, StillThere> payload;
};

// The event of a message, in the common envelope or in the platform one (a
// keyboard target's session start comes in it); or why it is refused: a
// message of a shape the protocol does not have, or a payload type it does
// not name.
std::expected<IncomingEvent, protocol::generated::InvalidProtocolMessageReason> read_event(
    const protocol::json::JsonValue& message);

}  // namespace velunor::service::live
