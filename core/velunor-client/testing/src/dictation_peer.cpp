#include "velunor/client/testing/dictation_peer.hpp"

#include <span>
#include <utility>

#include "velunor/protocol/audio_frame.hpp"
#include "velunor/protocol/json/canonical.hpp"
#include "velunor/protocol/json/path.hpp"
#include "velunor/protocol/json/scanner.hpp"
#include "velunor/protocol/text/measures.hpp"

namespace velunor::client::testing {

namespace json = protocol::json;

namespace {

// A text's length in UTF-16 units, as selection ranges count.
std::int64_t units_of(std::string_view utf8) { return static_cast<std::int64_t>(protocol::text::utf16_length(utf8)); }

std::string quoted(std::string_view text) { return json::canonical::serialize(json::JsonValue::string(text)); }

// The session id of the client's session start (what every later event
// names); the fixed test id before any start.
std::string session_of(const WebSocketSession& session) {
  const auto starts = session.of_kind(ClientMessageKind::SessionStart);
  if (starts.empty()) return std::string(kLiveSession);
  return text_at(json_of(starts.front()), {"sessionId"}).value_or(std::string(kLiveSession));
}

}  // namespace

ClientMessageKind kind_of(const WebSocketMessage& message) {
  if (message.binary) return ClientMessageKind::AudioFrame;
  const auto parsed = json_of(message);
  const auto hello = text_at(parsed, {"type"});
  if (hello == "clientHello" || hello == "platformClientHello") return ClientMessageKind::Hello;
  const auto type = text_at(parsed, {"payload", "type"});
  if (!type) return ClientMessageKind::Other;
  if (*type == "sessionStarted") return ClientMessageKind::SessionStart;
  if (*type == "audioEnded") return ClientMessageKind::AudioEnd;
  if (*type == "actionResult") return ClientMessageKind::ActionResult;
  if (*type == "sessionCancelled") return ClientMessageKind::CancelRequest;
  if (*type == "heartbeat") return ClientMessageKind::Heartbeat;
  if (*type == "contextUpdated") return ClientMessageKind::ContextUpdate;
  return ClientMessageKind::Other;
}

std::string server_event(std::int64_t sequence, std::string_view payload, std::string event_id,
                         std::string_view session, int version) {
  if (event_id.empty()) event_id = "3b241101-e2bb-4255-8caf-" + std::to_string(100000000000 + sequence);
  return R"({"protocolVersion":)" + std::to_string(version) + R"(,"sessionId":")" + std::string(session) +
         R"(","eventId":")" + event_id + R"(","sequence":)" + std::to_string(sequence) + R"(,"payload":)" +
         std::string(payload) + "}";
}

json::JsonValue json_of(const WebSocketMessage& message) {
  if (message.binary) return json::JsonValue{};
  auto parsed = json::scanner::parse(message.payload);
  return parsed ? std::move(*parsed) : json::JsonValue{};
}

std::optional<std::string> text_at(const json::JsonValue& value, std::initializer_list<std::string_view> path) {
  const auto* at = json::value_at(value, path);
  return at ? at->text() : std::nullopt;
}

std::optional<std::int64_t> integer_at(const json::JsonValue& value, std::initializer_list<std::string_view> path) {
  const auto* at = json::value_at(value, path);
  const auto* integer = at ? at->if_integer() : nullptr;
  return integer ? std::optional<std::int64_t>(*integer) : std::nullopt;
}

std::optional<std::vector<std::uint8_t>> pcm_of(const WebSocketMessage& message) {
  if (!message.binary) return std::nullopt;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(message.payload.data());
  auto frame = protocol::AudioFrame::decode(std::span(bytes, message.payload.size()), 1);
  if (!frame) return std::nullopt;
  return std::move(frame->pcm);
}

std::vector<std::uint8_t> audio_of(const WebSocketSession& session) {
  std::vector<std::uint8_t> audio;
  for (const auto& message : session.received) {
    if (auto pcm = pcm_of(message)) audio.insert(audio.end(), pcm->begin(), pcm->end());
  }
  return audio;
}

DictationScript& DictationScript::answer_hello(std::optional<std::string> accepted) {
  steps_.push_back(WebSocketStep::await(ClientMessageKind::Hello));
  steps_.push_back(WebSocketStep::built([accepted = std::move(accepted)](const WebSocketSession& session) {
    std::string capabilities = accepted.value_or("{}");
    if (!accepted) {
      const auto hellos = session.of_kind(ClientMessageKind::Hello);
      if (!hellos.empty()) {
        const auto hello = json_of(hellos.front());
        if (const auto* offered = hello.get("capabilities")) capabilities = json::canonical::serialize(*offered);
      }
    }
    return R"({"type":"serverHello","protocolVersion":1,"serverVersion":"2.4.0","acceptedCapabilities":)" +
           capabilities + "}";
  }));
  return *this;
}

DictationScript& DictationScript::answer_platform_hello() {
  steps_.push_back(WebSocketStep::await(ClientMessageKind::Hello));
  steps_.push_back(WebSocketStep::built([](const WebSocketSession& session) {
    std::string capabilities = "{}";
    const auto hellos = session.of_kind(ClientMessageKind::Hello);
    if (!hellos.empty()) {
      const auto hello = json_of(hellos.front());
      if (const auto* offered = hello.get("capabilities")) capabilities = json::canonical::serialize(*offered);
    }
    return R"({"type":"platformServerHello","contract":"api-policy-2","protocolVersion":1,"serverVersion":"2.4.0",)"
           R"("acceptedCapabilities":)" +
           capabilities + "}";
  }));
  return *this;
}

DictationScript& DictationScript::reject_hello() {
  steps_.push_back(WebSocketStep::await(ClientMessageKind::Hello));
  steps_.push_back(WebSocketStep::text(
      R"({"type":"helloRejected","error":{"_tag":"IncompatibleClient","reason":"agentVersionTooOld"},)"
      R"("supportedProtocolVersions":[1],"minimumAgentVersion":"9.0.0"})"));
  return *this;
}

DictationScript& DictationScript::await_start() {
  steps_.push_back(WebSocketStep::await(ClientMessageKind::SessionStart));
  return *this;
}

DictationScript& DictationScript::accept_start() {
  await_start();
  return event(R"({"type":"sessionAccepted"})");
}

DictationScript& DictationScript::await_frame(std::size_t n) {
  steps_.push_back(WebSocketStep::await(ClientMessageKind::AudioFrame, n));
  return *this;
}

DictationScript& DictationScript::await_end_of_audio() {
  steps_.push_back(WebSocketStep::await(ClientMessageKind::AudioEnd));
  return *this;
}

DictationScript& DictationScript::await_result() {
  steps_.push_back(WebSocketStep::await(ClientMessageKind::ActionResult));
  return *this;
}

DictationScript& DictationScript::partial(std::string_view text) {
  return event(R"({"type":"transcriptPartial","text":)" + quoted(text) + "}");
}

DictationScript& DictationScript::final_text(std::string_view text) {
  return event(R"({"type":"transcriptFinal","text":)" + quoted(text) + "}");
}

DictationScript& DictationScript::final_text(TextOf heard) {
  const auto sequence = sequence_++;
  steps_.push_back(WebSocketStep::built([sequence, heard = std::move(heard)](const WebSocketSession& session) {
    return server_event(sequence, R"({"type":"transcriptFinal","text":)" + quoted(heard(session)) + "}", "",
                        session_of(session));
  }));
  return *this;
}

DictationScript& DictationScript::plan_insert(std::string_view text, std::string_view action_id,
                                              std::optional<std::string> template_outcome) {
  return plan(
      "insertText", [members = R"("text":)" + quoted(text)](const WebSocketSession&) { return members; }, action_id,
      template_outcome ? R"(,"template":)" + *template_outcome : std::string());
}

DictationScript& DictationScript::plan_insert(TextOf planned, std::string_view action_id) {
  return plan(
      "insertText",
      [planned = std::move(planned)](const WebSocketSession& session) {
        return R"("text":)" + quoted(planned(session));
      },
      action_id);
}

DictationScript& DictationScript::plan_move_cursor(std::int64_t offset, std::string_view action_id) {
  return plan(
      "moveCursor", [members = R"("offset":)" + std::to_string(offset)](const WebSocketSession&) { return members; },
      action_id);
}

DictationScript& DictationScript::plan(std::string type, TextOf members, std::string_view action_id,
                                       std::string beside) {
  const auto sequence = sequence_++;
  steps_.push_back(WebSocketStep::built([sequence, type = std::move(type), members = std::move(members),
                                         action_id = std::string(action_id),
                                         beside = std::move(beside)](const WebSocketSession& session) {
    const auto starts = session.of_kind(ClientMessageKind::SessionStart);
    const auto start = starts.empty() ? json::JsonValue{} : json_of(starts.front());
    const auto target = text_at(start, {"payload", "target", "id"}).value_or("");
    // The range the client sent, as a server plans against it; without one,
    // the range the sent text implies.
    auto caret = units_of(text_at(start, {"payload", "context", "before"}).value_or(""));
    auto end = caret + units_of(text_at(start, {"payload", "context", "selected"}).value_or(""));
    if (const auto sent_start = integer_at(start, {"payload", "context", "selectionRange", "start"})) {
      caret = *sent_start;
      end = integer_at(start, {"payload", "context", "selectionRange", "end"}).value_or(caret);
    }
    const auto id = session_of(session);
    const std::string payload = R"({"type":"actionPlanned","action":{"type":")" + type + R"(","sessionId":")" + id +
                                R"(","actionId":")" + action_id + R"(","targetId":")" + target +
                                R"(","precondition":{"selectionRange":{"start":)" + std::to_string(caret) +
                                R"(,"end":)" + std::to_string(end) + R"(}},)" + members(session) + "}" + beside + "}";
    return server_event(sequence, payload, "", id);
  }));
  return *this;
}

DictationScript& DictationScript::complete_as_reported() {
  await_result();
  const auto sequence = sequence_++;
  steps_.push_back(WebSocketStep::built([sequence](const WebSocketSession& session) {
    const auto results = session.of_kind(ClientMessageKind::ActionResult);
    const auto result = results.empty() ? json::JsonValue{} : json_of(results.front());
    const auto outcome = text_at(result, {"payload", "result", "status"}).value_or("rejected");
    const auto action = text_at(result, {"payload", "result", "actionId"});
    const std::string payload = R"({"type":"sessionCompleted","outcome":)" + quoted(outcome) +
                                (action ? R"(,"actionId":)" + quoted(*action) : std::string()) + "}";
    return server_event(sequence, payload, "", session_of(session));
  }));
  return *this;
}

DictationScript& DictationScript::close_normally() { return then(WebSocketStep::close(1000)); }

DictationScript& DictationScript::event(std::string payload) {
  const auto sequence = sequence_++;
  steps_.push_back(WebSocketStep::built([sequence, payload = std::move(payload)](const WebSocketSession& session) {
    return server_event(sequence, payload, "", session_of(session));
  }));
  return *this;
}

DictationScript& DictationScript::then(WebSocketStep step) {
  steps_.push_back(std::move(step));
  return *this;
}

DictationScript DictationScript::whole(std::string_view partial, std::string_view final, std::string_view planned,
                                       std::string_view action_id, std::optional<std::string> template_outcome) {
  DictationScript script;
  script.answer_hello().accept_start().await_frame(1).partial(partial).await_end_of_audio().final_text(final);
  script.plan_insert(planned, action_id, std::move(template_outcome)).complete_as_reported().close_normally();
  return script;
}

}  // namespace velunor::client::testing
