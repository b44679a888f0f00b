#pragma once

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "session_harness.hpp"
#include "target_test_support.hpp"

// Dictations that write a template through the whole session, and the bar's
// switch requests, for the session's template and learning tests.
namespace velunor::session::testing {

// Releases the hold key and lets the microphone drain.
inline void release(SessionHarness& h) {
  const auto closes = h.microphone->closes().size();
  h.session->hold_ended();
  ASSERT_TRUE(h.microphone->await_closes(closes + 1));
  h.microphone->drained();
}

inline const std::string letter_id = "00000000-0000-4000-8000-000000000001";

// The server's template outcome: "Dear Sam, thanks." written, "hello world"
// the other version.
inline std::string template_outcome_json(std::string_view how = "automatic", std::string_view id = letter_id) {
  return R"({"templateId":")" + std::string(id) + R"(","name":"Letter","how":")" + std::string(how) +
         R"(","inserted":"formatted","alternative":"hello world","missingSections":[],"signOff":"none"})";
}

// The action id of the nth dictation.
inline std::string action_id_text(int n) { return std::to_string(22222220 + n) + "-2222-4222-8222-222222222222"; }

// One whole dictation into the field "Hello " whose final transcript is
// "hello world" and whose plan writes "Dear Sam, thanks." with the template;
// it ends completed and applied. `n` numbers the dictation's action.
inline void dictate_with_template(SessionHarness& h, int n, std::string_view how = "automatic") {
  h.field->set_text(protocol::text::utf16_from_utf8("Hello "), {6, 6});
  h.session->hold_began(HoldIntent::dictate, 1);
  (void)h.await(phase_is<DictationPhase::Listening>());
  h.started();
  h.emit(R"({"type":"sessionAccepted"})");
  release(h);
  (void)h.await_phase(phase_is<DictationPhase::Writing>());
  h.emit(R"({"type":"transcriptFinal","text":"hello world"})");
  const protocol::views::action::DictationActionAnchor anchor{
      TestDictationServer::session_id(),
      protocol::generated::ActionId::make(protocol::runtime::NativeText::from_text(action_id_text(n))).value(),
      target_id(1),
      protocol::generated::ActionPrecondition::make(protocol::generated::SelectionRange::make(6, 6).value(),
                                                    std::nullopt, std::nullopt, std::nullopt)
          .value()};
  const auto action =
      protocol::views::action::insert_text(
          anchor,
          protocol::generated::ActionText::make(protocol::runtime::NativeText::from_text("Dear Sam, thanks.")).value())
          .value();
  const auto results = h.server->action_results().size();
  h.emit("{\"type\":\"actionPlanned\",\"action\":" + protocol::json::canonical::serialize(action.canonical_json()) +
         ",\"template\":" + template_outcome_json(how) + "}");
  (void)h.await_phase(phase_is<DictationPhase::Executing>());
  (void)h.advance_until([&](const ports::SessionEvent&) { return h.server->action_results().size() > results; });
  h.emit(R"({"type":"sessionCompleted","outcome":"applied","actionId":")" + action_id_text(n) + "\"}");
  (void)h.await_phase(phase_is<DictationPhase::Completed>());
  h.await_dictation_over();
}

// The bar's switch (or use-heard) request, answered by the loop.
inline std::optional<SwitchOutcome> request_switch(SessionHarness& h, bool use_heard = false) {
  auto [reply, answer] = async::oneshot::channel<SwitchOutcome>();
  if (use_heard) {
    h.session->send(Command{Command::UseHeardInstead{std::move(reply)}});
  } else {
    h.session->send(Command{Command::SwitchTemplate{std::move(reply)}});
  }
  auto promise = std::make_shared<std::promise<std::optional<SwitchOutcome>>>();
  auto future = promise->get_future();
  auto wait = [](async::oneshot::Receiver<SwitchOutcome> answered,
                 std::shared_ptr<std::promise<std::optional<SwitchOutcome>>> done) -> boost::asio::awaitable<void> {
    auto got = co_await answered.receive();
    done->set_value(got ? std::optional<SwitchOutcome>(*got) : std::nullopt);
  };
  (void)session_runtime().spawn(wait(std::move(answer), promise));
  if (future.wait_for(RecordingObserver::safety_limit) != std::future_status::ready) {
    ADD_FAILURE() << "the switch was never answered";
    return std::nullopt;
  }
  return future.get();
}

// A template event telling whether a template is available.
inline std::function<bool(const ports::SessionEvent&)> template_event_is(bool available) {
  return [available](const ports::SessionEvent& event) {
    const auto* e = std::get_if<ports::SessionEvent::Template>(&event.value);
    return e != nullptr && e->available == available;
  };
}

inline std::string field_text(const SessionHarness& h) { return protocol::text::utf8_from_utf16(h.field->units()); }

}  // namespace velunor::session::testing
