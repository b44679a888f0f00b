#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velunor/client/testing/numbered_identifiers.hpp"
#include "velunor/client/testing/test_websocket_server.hpp"
#include "velunor/protocol/json/value.hpp"

// The server side of a live dictation, as a script of the loopback WebSocket
// server: each step waits for what the client sends or answers it with
// events built from what it sent (its session id, its target, its context,
// its action result).
namespace velunor::client::testing {

// The id of the action every scripted plan carries.
inline constexpr std::string_view kPlannedAction = "22222222-2222-4222-8222-222222222222";

// The text of a server event with this sequence number and payload.
std::string server_event(std::int64_t sequence, std::string_view payload, std::string event_id = "",
                         std::string_view session = kLiveSession, int version = 1);

// A text message's JSON (null for a binary message or bad JSON).
protocol::json::JsonValue json_of(const WebSocketMessage& message);
// A text member at the path of object keys, or none.
std::optional<std::string> text_at(const protocol::json::JsonValue& json, std::initializer_list<std::string_view> path);
// The integer at the path of object keys, if there is one.
std::optional<std::int64_t> integer_at(const protocol::json::JsonValue& json,
                                       std::initializer_list<std::string_view> path);
// The PCM of an audio frame message; none when it is no audio frame.
std::optional<std::vector<std::uint8_t>> pcm_of(const WebSocketMessage& message);
// The PCM of every audio frame the client sent, in order.
std::vector<std::uint8_t> audio_of(const WebSocketSession& session);

// A text made from what the connection has recorded so far, when its step
// runs.
using TextOf = std::function<std::string(const WebSocketSession&)>;

// Builds the steps of one connection, in order; any point of it can be ended
// with `then` (a drop, a close, a stall) instead of going on.
class DictationScript {
 public:
  // Waits for the hello; answers it accepting what the client offered, or
  // the given capabilities (the JSON object of the seven flags).
  DictationScript& answer_hello(std::optional<std::string> accepted = std::nullopt);
  // Waits for a platform hello and answers it under the platform contract,
  // accepting what the client offered.
  DictationScript& answer_platform_hello();
  // Waits for the hello and turns it down as too old a client.
  DictationScript& reject_hello();
  // Waits for the session start.
  DictationScript& await_start();
  // Waits for the session start and accepts it.
  DictationScript& accept_start();
  // Waits for the n-th audio frame (from 1).
  DictationScript& await_frame(std::size_t n);
  DictationScript& await_end_of_audio();
  DictationScript& await_result();
  DictationScript& partial(std::string_view text);
  DictationScript& final_text(std::string_view text);
  // The final text that `heard` makes when the step runs (what a recogniser
  // made of the audio the client sent, say); it may wait for it.
  DictationScript& final_text(TextOf heard);
  // An insertion of the text at the client's selection, as its start's
  // context tells it, into its start's target; with `template_outcome` (a
  // JSON object), the plan says a writing template shaped the text.
  DictationScript& plan_insert(std::string_view text, std::string_view action_id = kPlannedAction,
                               std::optional<std::string> template_outcome = std::nullopt);
  // An insertion as above of the text `planned` makes when the plan goes out.
  DictationScript& plan_insert(TextOf planned, std::string_view action_id = kPlannedAction);
  // A cursor move to the offset, planned like an insertion.
  DictationScript& plan_move_cursor(std::int64_t offset, std::string_view action_id = kPlannedAction);
  // Completion with the outcome and action of the client's action result.
  DictationScript& complete_as_reported();
  // The server's close once the session is over (what ends the client's
  // wait after a terminal event).
  DictationScript& close_normally();
  // An event with the payload (JSON), after what came so far.
  DictationScript& event(std::string payload);
  DictationScript& then(WebSocketStep step);

  // The whole road: the hello answered, the start accepted, a partial after
  // the first frame, the final text after the end of audio, then the plan,
  // completion once the result came, and the server's close.
  // A later session of the same client plans under another action id: the
  // client's ledger never runs one action twice. `template_outcome` as for
  // plan_insert.
  static DictationScript whole(std::string_view partial, std::string_view final, std::string_view planned,
                               std::string_view action_id = kPlannedAction,
                               std::optional<std::string> template_outcome = std::nullopt);

  WebSocketScript script() const { return WebSocketScript::accepting(steps_); }
  const std::vector<WebSocketStep>& steps() const noexcept { return steps_; }

 private:
  // An action of the type with its own members (a JSON object's members,
  // without braces, made when the plan goes out), against the start's target
  // and selection; `beside` are members of the plan next to its action.
  DictationScript& plan(std::string type, TextOf members, std::string_view action_id, std::string beside = {});

  std::vector<WebSocketStep> steps_;
  std::int64_t sequence_ = 0;
};

}  // namespace velunor::client::testing
