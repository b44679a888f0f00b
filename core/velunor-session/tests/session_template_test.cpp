#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <variant>

#include "template_session_support.hpp"

namespace velunor::session::testing {
namespace {

namespace generated = protocol::generated;
using async::Duration;
using ports::SessionEvent;

const std::string written_text = "Hello Dear Sam, thanks.";
const std::string switched_text = "Hello hello world";

// Begins a hold whose key went down `before` ago and waits for its start.
ports::DictationStart begin_hold(SessionHarness& h, Duration before = Duration{}) {
  h.session->send(Command{Command::Inbox{
      InboxEvent{InboxEvent::HoldBegan{HoldIntent::dictate, 1, h.clock->now().saturating_sub(before)}}}});
  const auto started = h.await(event_is<SessionEvent::Started>());
  (void)h.await(phase_is<DictationPhase::Listening>());
  return std::get<SessionEvent::Started>(started.value).start;
}

// Events of the kinds an ended dictation tells about what it left.
std::size_t kept_events(const SessionHarness& h, std::size_t from) {
  const auto events = h.observer->events();
  std::size_t n = 0;
  for (std::size_t i = from; i < events.size(); ++i) {
    const auto& value = events[i].value;
    n += std::holds_alternative<SessionEvent::Recovery>(value) || std::holds_alternative<SessionEvent::LastHeard>(value)
             ? 1
             : 0;
  }
  return n;
}

TEST(SessionTemplate, ACompletedDictationHoldsItsTemplateForTheBar) {
  SessionHarness h;
  h.arm();
  dictate_with_template(h, 1);
  EXPECT_EQ(field_text(h), written_text);
  // The published state can trail the event that told of it.
  wait_until([&] { return h.session->template_view().has_value(); });
  const auto view = h.session->template_view();
  ASSERT_TRUE(view);
  EXPECT_EQ(view->name, "Letter");
  EXPECT_EQ(view->inserted, generated::TemplateInserted::formatted);
  EXPECT_EQ(view->words, 3U);
  EXPECT_TRUE(view->switchable);
  EXPECT_EQ(h.last<SessionEvent::Template>(), SessionEvent::Template{true});
  std::string copied;
  EXPECT_TRUE(h.session->copy_template_alternative([&](const std::string& text) {
    copied = text;
    return true;
  }));
  EXPECT_EQ(copied, "hello world");
}

TEST(SessionTemplate, AReleaseWithin300MillisecondsIsATapThatSwitches) {
  for (const int held_ms : {299, 300}) {
    SCOPED_TRACE(held_ms);
    SessionHarness h;
    h.arm();
    dictate_with_template(h, 1);
    h.clock->advance(Duration::from_seconds(1));
    const auto start = begin_hold(h);
    EXPECT_TRUE(start.may_tap);
    const auto from = h.cursor();
    // The tap watchdog must be asleep before the clock moves, or it would
    // count its 300 ms from after the move.
    h.started();
    h.await_sleepers(3);
    h.clock->advance(Duration::from_millis(held_ms));
    if (held_ms == 299) {
      h.session->hold_ended();
      h.await_phase(cancelled(2, DictationCancel::HoldCancelled));
      (void)h.await(template_event_is(true));
      EXPECT_EQ(field_text(h), switched_text);
      EXPECT_EQ(h.session->template_view()->inserted, generated::TemplateInserted::plain);
      EXPECT_EQ(h.session->last_heard(), "hello world") << "the previous dictation's texts stay";
      EXPECT_EQ(kept_events(h, from), 0U) << "a tap ends quietly";
      EXPECT_EQ(h.count<SessionEvent::HoldConfirmed>(), 0U);
    } else {
      // The tap window ran out first: a dictation after all.
      const auto confirmed = h.await(event_is<SessionEvent::HoldConfirmed>());
      EXPECT_EQ(std::get<SessionEvent::HoldConfirmed>(confirmed.value).attempt, attempt(2));
      wait_until([&] { return !h.session->template_view() && !h.session->last_heard(); });
      EXPECT_EQ(h.session->template_view(), std::nullopt);
      EXPECT_EQ(h.session->last_heard(), std::nullopt);
      release(h);
      (void)h.await_phase(phase_is<DictationPhase::Writing>());
      h.session->cancel();
      h.await_phase(cancelled(2, DictationCancel::User));
      EXPECT_EQ(field_text(h), written_text);
      EXPECT_EQ(h.executor->switches(), 0);
    }
  }
}

TEST(SessionTemplate, TheTapReachEndsEightSecondsAfterTheOffer) {
  struct Case {
    const char* name;
    Duration advance;
    Duration key_down_before;
    bool may_tap;
  };
  const std::vector<Case> cases = {
      {"8.000 s after the offer", Duration::from_millis(8000), {}, true},
      {"8.001 s after the offer", Duration::from_millis(8001), {}, false},
      {"a key-down before the offer", {}, Duration::from_seconds(1), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SessionHarness h;
    // Far enough from the clock's zero for a key-down before the offer.
    h.clock->advance(Duration::from_seconds(10));
    h.arm();
    dictate_with_template(h, 1);
    h.clock->advance(c.advance);
    const auto start = begin_hold(h, c.key_down_before);
    EXPECT_EQ(start.may_tap, c.may_tap);
    if (!c.may_tap) {
      // A new dictation: the last one's template and texts went at its start.
      wait_until([&] { return !h.session->template_view() && !h.session->last_heard(); });
      EXPECT_EQ(h.session->template_view(), std::nullopt);
      EXPECT_EQ(h.session->last_heard(), std::nullopt);
      EXPECT_EQ(h.count<SessionEvent::HoldConfirmed>(), 0U);
    } else if (c.key_down_before > Duration{}) {
      // Its 300 ms were over before the hold began.
      (void)h.await(event_is<SessionEvent::HoldConfirmed>());
      wait_until([&] { return !h.session->template_view(); });
      EXPECT_EQ(h.session->template_view(), std::nullopt);
    } else {
      EXPECT_TRUE(h.session->template_view());
    }
    h.session->cancel();
    h.await_phase(idle(true));
  }
}

TEST(SessionTemplate, TheTapWatchdogSleepsWhatIsLeftOfTheWindow) {
  SessionHarness h;
  h.clock->advance(Duration::from_seconds(10));
  h.arm();
  dictate_with_template(h, 1);
  (void)begin_hold(h, Duration::from_millis(120));
  h.started();
  h.await_sleepers(3);
  const auto sleepers = h.clock->pending_sleepers();
  h.clock->advance(Duration::from_millis(179));
  EXPECT_EQ(h.clock->pending_sleepers(), sleepers) << "nothing woke after 179 ms";
  h.clock->advance(Duration::from_millis(1));
  EXPECT_EQ(h.clock->pending_sleepers(), sleepers - 1);
  (void)h.await(event_is<SessionEvent::HoldConfirmed>());
  h.session->cancel();
  h.await_phase(idle(true));
}

TEST(SessionTemplate, ACandidateInAnotherApplicationIsConfirmedAtOnce) {
  SessionHarness h;
  h.arm();
  dictate_with_template(h, 1);
  h.field->set_target(desktop_target("com.example.mail"));
  const auto start = begin_hold(h);
  EXPECT_FALSE(start.may_tap);
  EXPECT_EQ(h.count<SessionEvent::HoldConfirmed>(), 0U) << "announced only when the start said a tap may follow";
  EXPECT_EQ(h.session->template_view(), std::nullopt);
  EXPECT_EQ(h.session->last_heard(), std::nullopt);
  h.session->hold_ended();
  h.session->cancel();
  h.await_phase(idle(true));
}

TEST(SessionTemplate, ALearningQuestionDuringAPendingTapWaitsForTheTap) {
  for (const bool tap : {true, false}) {
    SCOPED_TRACE(tap ? "tap" : "hold");
    SessionHarness h;
    h.arm();
    dictate_with_template(h, 1);
    (void)begin_hold(h);
    h.session->send(Command{Command::LearningAsked{1}});
    if (tap) {
      h.session->hold_ended();
      (void)h.await(event_is<SessionEvent::TemplateLearning>());
      EXPECT_TRUE(h.session->template_view()->asking);
      (void)h.await(template_event_is(true));
      EXPECT_EQ(field_text(h), switched_text);
    } else {
      h.clock->advance(Duration::from_millis(300));
      (void)h.await(event_is<SessionEvent::HoldConfirmed>());
      h.session->cancel();
      h.await_phase(idle(true));
      // Anything the loop still held would have been asked by now.
      EXPECT_EQ(request_switch(h), SwitchOutcome::unavailable);
      EXPECT_EQ(h.count<SessionEvent::TemplateLearning>(), 0U);
    }
  }
}

TEST(SessionTemplate, TwoSwitchesReturnTheFieldAndEachRenewsTheWindow) {
  SessionHarness h;
  h.arm();
  dictate_with_template(h, 1);
  h.clock->advance(Duration::from_seconds(7));
  EXPECT_EQ(request_switch(h), SwitchOutcome::switched);
  EXPECT_EQ(field_text(h), switched_text);
  EXPECT_EQ(h.session->template_view()->inserted, generated::TemplateInserted::plain);
  EXPECT_EQ(h.session->template_view()->words, 2U);
  h.clock->advance(Duration::from_seconds(7));
  EXPECT_EQ(request_switch(h), SwitchOutcome::switched);
  EXPECT_EQ(field_text(h), written_text);
  EXPECT_EQ(h.session->template_view()->inserted, generated::TemplateInserted::formatted);
  h.clock->advance(Duration::from_seconds(7));
  EXPECT_TRUE(begin_hold(h).may_tap) << "21 s after the dictation, 7 s after the last switch";
  h.session->cancel();
  h.await_phase(idle(true));
}

TEST(SessionTemplate, ASwitchIsUnavailableWhileADictationOrAnotherSwitchRuns) {
  SessionHarness h;
  h.arm();
  dictate_with_template(h, 1);

  h.executor->pause_switches(true);
  auto [reply, answer] = async::oneshot::channel<SwitchOutcome>();
  h.session->send(Command{Command::SwitchTemplate{std::move(reply)}});
  wait_until([&] { return h.executor->switches() == 1; });
  EXPECT_TRUE(h.session->is_busy());
  EXPECT_EQ(request_switch(h), SwitchOutcome::unavailable) << "another switch runs";
  EXPECT_EQ(request_switch(h, true), SwitchOutcome::unavailable);
  h.executor->pause_switches(false);
  (void)h.await(template_event_is(true));
  EXPECT_EQ(field_text(h), switched_text);
  wait_until([&] { return !h.session->is_busy(); });

  (void)begin_hold(h);
  EXPECT_EQ(request_switch(h), SwitchOutcome::unavailable) << "a dictation is in progress";
  EXPECT_EQ(h.executor->switches(), 1);
  h.session->cancel();
  h.await_phase(idle(true));
}

TEST(SessionTemplate, AFailedSwitchBecomesACopyOfferYetATapIsStillRecognised) {
  SessionHarness h;
  h.arm();
  dictate_with_template(h, 1);
  h.field->set_text(units("Hello Dear Sam, thanks!"), {23, 23});
  EXPECT_EQ(request_switch(h), SwitchOutcome::copyOffered);
  auto view = h.session->template_view();
  ASSERT_TRUE(view);
  EXPECT_TRUE(view->copy_offered);
  EXPECT_TRUE(view->text_changed);
  EXPECT_EQ(request_switch(h), SwitchOutcome::copyOffered);
  EXPECT_EQ(h.executor->switches(), 1) << "an offer is not tried again";

  h.field->set_text(units(written_text), {23, 23});
  std::string copied;
  EXPECT_TRUE(h.session->copy_template_alternative([&](const std::string& text) {
    copied = text;
    return true;
  }));
  EXPECT_EQ(copied, "hello world");

  const auto start = begin_hold(h);
  EXPECT_TRUE(start.may_tap);
  h.session->hold_ended();
  h.await_phase(cancelled(2, DictationCancel::HoldCancelled));
  EXPECT_EQ(request_switch(h), SwitchOutcome::copyOffered);
  EXPECT_EQ(h.executor->switches(), 1) << "the tap wrote nothing";
  EXPECT_EQ(field_text(h), written_text);
}

TEST(SessionTemplate, AnUnreachableFieldOffersCopyWithoutAChangedText) {
  SessionHarness h;
  h.arm();
  dictate_with_template(h, 1);
  h.field->set_target(desktop_target("com.example.notes", 2));
  EXPECT_EQ(request_switch(h), SwitchOutcome::copyOffered);
  const auto view = h.session->template_view();
  ASSERT_TRUE(view);
  EXPECT_TRUE(view->copy_offered);
  EXPECT_FALSE(view->text_changed);
}

TEST(SessionTemplate, UseHeardWritesTheRespacedHeardTextAndLetsTheTemplateGo) {
  SessionHarness h;
  h.arm();
  dictate_with_template(h, 1);
  EXPECT_EQ(request_switch(h, true), SwitchOutcome::switched);
  EXPECT_EQ(field_text(h), switched_text);
  EXPECT_EQ(h.session->template_view(), std::nullopt);
  EXPECT_EQ(h.last<SessionEvent::Template>(), SessionEvent::Template{false});
  EXPECT_EQ(h.session->last_heard(), "hello world");
  EXPECT_EQ(request_switch(h), SwitchOutcome::unavailable) << "no template is held any more";

  // The written text is now the heard one: a changed field offers a copy.
  h.field->set_text(units("Hello there"), {11, 11});
  EXPECT_EQ(request_switch(h, true), SwitchOutcome::copyOffered);
}

}  // namespace
}  // namespace velunor::session::testing
