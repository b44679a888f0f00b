#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "velunor/features/keyboard/keyboard_model.hpp"

namespace velunor::features::keyboard::model_tests {
namespace {

using bar::BarInput;
using protocol::generated::SessionOutcome;
using session::DictationAttemptId;
using session::DictationPhase;
using Effects = std::vector<KeyboardEffect>;

// ---- Inputs -----------------------------------------------------------------

KeyboardInput of_bar(DictationPhase::Value value) {
  return {KeyboardInput::Bar{BarInput{BarInput::Phase{DictationPhase{std::move(value)}}}}};
}
KeyboardInput listening(std::uint64_t attempt) {
  return of_bar(DictationPhase::Listening{DictationAttemptId{attempt}, u"hello"});
}
KeyboardInput writing(std::uint64_t attempt) {
  return of_bar(DictationPhase::Writing{DictationAttemptId{attempt}, std::nullopt});
}
KeyboardInput completed(std::uint64_t attempt, SessionOutcome outcome) {
  return of_bar(DictationPhase::Completed{DictationAttemptId{attempt}, outcome});
}
KeyboardInput failed(std::uint64_t attempt, session::DictationFailure failure) {
  return of_bar(DictationPhase::Failed{DictationAttemptId{attempt}, std::move(failure)});
}
// The session's summary of an attempt the server rejected, as the bar hears it
// before the attempt completes.
KeyboardInput rejected_summary(std::uint64_t attempt, protocol::generated::ActionRejectionReason why) {
  session::ports::DictationSummary summary;
  summary.rejection = why;
  return {KeyboardInput::Bar{BarInput{BarInput::Summary{DictationAttemptId{attempt}, std::move(summary)}}}};
}
KeyboardInput cancelled(std::uint64_t attempt) {
  return of_bar(DictationPhase::Cancelled{DictationAttemptId{attempt}, session::DictationCancel::User});
}
KeyboardInput microphone_blocked(std::uint64_t attempt) {
  return of_bar(DictationPhase::Refused{DictationAttemptId{attempt},
                                        session::DictationRefusal{session::DictationRefusal::MicrophoneBlocked{
                                            audio::microphone::MicrophoneAuthorization::Denied}}});
}
KeyboardInput recovery(bool can_copy) { return {KeyboardInput::Bar{BarInput{BarInput::Recovery{can_copy}}}}; }
KeyboardInput facts(bool set_up) { return {KeyboardInput::Facts{KeyboardFacts{set_up}}}; }
KeyboardInput fired(KeyboardTimer timer, std::uint64_t generation) {
  return {KeyboardInput::TimerFired{timer, generation}};
}
const KeyboardInput home_down{KeyboardInput::HomeDown{}};
KeyboardInput home_up(bool held) { return {KeyboardInput::HomeUp{held}}; }
const KeyboardInput home_cancel{KeyboardInput::HomeCancel{}};
const KeyboardInput home_left{KeyboardInput::HomeLeft{}};

// ---- Effects ----------------------------------------------------------------

const KeyboardEffect count{KeyboardEffect::CountDictation{}};
const KeyboardEffect began{KeyboardEffect::Began{KeyboardPress{KeyboardPressSource::home, std::nullopt}}};
const KeyboardEffect hold_began{KeyboardEffect::HoldBegan{session::HoldIntent::dictate}};
const KeyboardEffect hold_ended{KeyboardEffect::HoldEnded{}};
const KeyboardEffect hold_cancelled{KeyboardEffect::HoldCancelled{}};
const Effects press_effects{count, began, hold_began};
KeyboardEffect timer(KeyboardTimer which, std::uint64_t generation) {
  return {KeyboardEffect::StartTimer{which, generation}};
}

bool has(const Effects& effects, const KeyboardEffect& effect) {
  return std::ranges::find(effects, effect) != effects.end();
}
// The keyboard keeps the bar's expiries to itself; none may leak out.
bool has_bar_expiry(const Effects& effects) {
  return std::ranges::any_of(effects, [](const KeyboardEffect& effect) {
    const auto* of_bar = std::get_if<KeyboardEffect::Bar>(&effect.value);
    return of_bar && (std::holds_alternative<bar::BarEffect::Expire>(of_bar->effect.value) ||
                      std::holds_alternative<bar::BarEffect::CancelExpiry>(of_bar->effect.value));
  });
}

// ---- Frames -----------------------------------------------------------------

KeyboardFrame frame(KeyboardFrameName name, KeyboardKeyLook look, std::string label) {
  return KeyboardFrame{.name = name,
                       .key = KeyboardKey{.look = look,
                                          .label = std::move(label),
                                          .tap = {KeyboardTap::talk{}},
                                          .holds = true,
                                          .throw_away = std::nullopt},
                       .hint = std::nullopt,
                       .words = false,
                       .line = std::nullopt,
                       .button = std::nullopt,
                       .replace = std::nullopt,
                       .lamp = std::nullopt,
                       .announcement = std::nullopt};
}
KeyboardFrame ready(bool hinted) {
  KeyboardFrame ready = frame(KeyboardFrameName::ready, KeyboardKeyLook::ready, "Hold to talk");
  if (hinted) ready.hint = "Hold to talk";
  return ready;
}
KeyboardFrame listening_frame(bool tap_to_finish, bool words) {
  KeyboardFrame listening = frame(KeyboardFrameName::listening, KeyboardKeyLook::listening,
                                  tap_to_finish ? "Finish dictating" : "Velunor is listening");
  listening.key.throw_away = "Stop and throw it away";
  if (tap_to_finish) listening.hint = "Tap to finish";
  listening.words = words;
  return listening;
}
KeyboardFrame writing_frame(bool cancel) {
  KeyboardFrame writing = frame(KeyboardFrameName::writing, KeyboardKeyLook::writing, "Writing it up");
  if (cancel) writing.button = KeyboardButton{"Cancel", KeyboardButtonAction::cancel};
  return writing;
}
KeyboardFrame inserted_frame(bool undo) {
  KeyboardFrame inserted = frame(KeyboardFrameName::inserted, KeyboardKeyLook::inserted, "Inserted");
  if (undo) inserted.button = KeyboardButton{"Undo", KeyboardButtonAction::undo};
  inserted.announcement = "Inserted";
  return inserted;
}
KeyboardFrame notice(KeyboardKeyLook look, std::string text, std::optional<std::string> detail) {
  KeyboardFrame notice = frame(KeyboardFrameName::notice, look, "Hold to talk");
  notice.announcement = text;
  notice.line = KeyboardLine{std::move(text), std::move(detail)};
  return notice;
}
KeyboardFrame off(KeyboardFrameName name, std::string headline, std::string detail, KeyboardOpen open) {
  return KeyboardFrame{.name = name,
                       .key = KeyboardKey{.look = KeyboardKeyLook::off,
                                          .label = headline + " " + detail,
                                          .tap = {KeyboardTap::open{open}},
                                          .holds = false,
                                          .throw_away = std::nullopt},
                       .hint = std::nullopt,
                       .words = false,
                       .line = KeyboardLine{headline, detail},
                       .button = std::nullopt,
                       .replace = std::nullopt,
                       .lamp = std::nullopt,
                       .announcement = headline};
}
const KeyboardFrame not_set_up = off(KeyboardFrameName::notSetUp, "Velunor isn't set up yet.",
                                     "Open the Velunor app to finish setting up.", KeyboardOpen::setup);

// A keyboard and the stored choices every input is stamped with.
struct Keyboard {
  KeyboardModel model{true};
  KeyboardLocalValues local{.sounds = false, .dictations = 5, .shows_words = false};

  Effects operator()(const KeyboardInput& input) { return model.reduce(input, local); }
};

struct Step {
  const char* name;
  KeyboardInput input;
  Effects effects;
  KeyboardFrame frame;
  HoldState hold;
};

// Runs the steps in order; the bar's own effects are looked at elsewhere, so
// only the keyboard's are compared.
void run(Keyboard& keyboard, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    Effects effects = keyboard(step.input);
    EXPECT_FALSE(has_bar_expiry(effects));
    std::erase_if(effects,
                  [](const KeyboardEffect& e) { return std::holds_alternative<KeyboardEffect::Bar>(e.value); });
    EXPECT_EQ(effects, step.effects);
    EXPECT_EQ(keyboard.model.frame(), step.frame);
    EXPECT_EQ(keyboard.model.hold(), step.hold);
  }
}

using enum HoldState;
using enum KeyboardTimer;

// ---- Tests ------------------------------------------------------------------

TEST(KeyboardModel, AKeyboardNotSetUpDrawsItsOffFrameWhateverTheBarShowsAndTakesNoPress) {
  Keyboard keyboard{.model = KeyboardModel{false}};
  run(keyboard, {
                    {"at rest", facts(false), {}, not_set_up, Idle},
                    {"a press is ignored", home_down, {}, not_set_up, Idle},
                    {"a dictation reaching the bar", listening(1), {}, not_set_up, Idle},
                    {"set up: the bar's frame shows", facts(true), {}, listening_frame(false, false), Idle},
                });
}

TEST(KeyboardModel, HoldTransitionsAndTheirEffects) {
  struct Row {
    const char* name;
    std::vector<KeyboardInput> before;
    KeyboardInput input;
    Effects effects;
    HoldState hold;
  };
  const std::vector<Row> rows{
      {"Idle, HomeDown: Holding", {}, home_down, press_effects, Holding},
      {"Holding, HomeUp not held: TapToFinish", {home_down}, home_up(false), {}, TapToFinish},
      {"Holding, HomeUp held: Idle", {home_down}, home_up(true), {hold_ended}, Idle},
      {"TapToFinish, HomeUp: Idle", {home_down, home_up(false)}, home_up(false), {hold_ended}, Idle},
      {"Holding, HomeDown: Idle", {home_down}, home_down, {hold_cancelled}, Idle},
      {"Holding, HomeCancel: Idle", {home_down}, home_cancel, {hold_cancelled}, Idle},
      {"Holding, HomeLeft: Idle", {home_down}, home_left, {hold_cancelled}, Idle},
      {"TapToFinish, HomeLeft after a home press: Idle", {home_down, home_up(false)}, home_left, {hold_ended}, Idle},
      {"TapToFinish, HomeDown: ignored", {home_down, home_up(false)}, home_down, {}, TapToFinish},
      {"TapToFinish, HomeCancel: ignored", {home_down, home_up(false)}, home_cancel, {}, TapToFinish},
      {"Idle, HomeUp: ignored", {}, home_up(true), {}, Idle},
      {"Idle, HomeCancel: ignored", {}, home_cancel, {}, Idle},
      {"Idle, HomeLeft: ignored", {}, home_left, {}, Idle},
      {"Holding, the bar leaves listening: Idle", {home_down, listening(1)}, cancelled(1), {}, Idle},
      {"TapToFinish, the bar leaves listening: Idle",
       {home_down, listening(1), home_up(false)},
       cancelled(1),
       {},
       Idle},
      {"Idle while the bar listens, HomeDown: ignored", {listening(1)}, home_down, {}, Idle},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Keyboard keyboard;
    for (const KeyboardInput& input : row.before) keyboard(input);
    Effects effects = keyboard(row.input);
    std::erase_if(effects,
                  [](const KeyboardEffect& e) { return std::holds_alternative<KeyboardEffect::Bar>(e.value); });
    EXPECT_EQ(effects, row.effects);
    EXPECT_EQ(keyboard.model.hold(), row.hold);
  }
}

TEST(KeyboardModel, ALetGoKeyFinishesOnTheNextTapAndKeepsListening) {
  Keyboard keyboard;
  run(keyboard, {
                    {"pressed", home_down, press_effects, ready(false), Holding},
                    {"listening", listening(1), {}, listening_frame(false, false), Holding},
                    {"let go early", home_up(false), {}, listening_frame(true, false), TapToFinish},
                    {"the next words keep it listening", listening(1), {}, listening_frame(true, false), TapToFinish},
                    {"tapped: the hold ends", home_up(false), {hold_ended}, listening_frame(false, false), Idle},
                });
}

TEST(KeyboardModel, TheWordsShowOnlyForAChoiceOfThemBeforeTheFirstHomePress) {
  Keyboard keyboard;
  keyboard.local.shows_words = true;
  keyboard(listening(1));
  EXPECT_EQ(keyboard.model.frame(), listening_frame(false, true));
  keyboard(cancelled(1));
  keyboard(home_down);
  keyboard(listening(2));
  EXPECT_EQ(keyboard.model.frame(), listening_frame(false, false));
}

TEST(KeyboardModel, ASuccessShowsInsertedWithUndoUntilTheFirstPressAndThenTheReadyFrame) {
  Keyboard keyboard;
  run(keyboard,
      {
          {"listening", listening(1), {}, listening_frame(false, false), Idle},
          {"writing", writing(1), {timer(CancelOffer, 1)}, writing_frame(false), Idle},
          {"applied", completed(1, SessionOutcome::Applied), {timer(InsertedNotice, 1)}, inserted_frame(true), Idle},
          {"the notice's time is up", fired(InsertedNotice, 1), {}, ready(false), Idle},
      });
  run(keyboard,
      {
          {"pressed", home_down, press_effects, ready(false), Holding},
          {"listening", listening(2), {}, listening_frame(false, false), Holding},
          {"writing is still the dictation", writing(2), {timer(CancelOffer, 2)}, writing_frame(false), Holding},
          {"applied: no undo once the key was used",
           completed(2, SessionOutcome::Applied),
           {timer(InsertedNotice, 2)},
           inserted_frame(false),
           Idle},
          {"a stale notice timer changes nothing", fired(InsertedNotice, 1), {}, inserted_frame(false), Idle},
          {"a new dictation takes the notice down", listening(3), {}, listening_frame(false, false), Idle},
      });
}

TEST(KeyboardModel, CancelIsOfferedOnlyOnceWritingHasLastedAndAStaleTimerChangesNothing) {
  Keyboard keyboard;
  run(keyboard, {
                    {"listening", listening(1), {}, listening_frame(false, false), Idle},
                    {"writing", writing(1), {timer(CancelOffer, 1)}, writing_frame(false), Idle},
                    {"still writing: no new timer", writing(1), {}, writing_frame(false), Idle},
                    {"an older timer is stale", fired(CancelOffer, 0), {}, writing_frame(false), Idle},
                    {"the offer's time is up", fired(CancelOffer, 1), {}, writing_frame(true), Idle},
                    {"the end takes the offer away", cancelled(1), {}, ready(false), Idle},
                    {"a late firing offers nothing at rest", fired(CancelOffer, 1), {}, ready(false), Idle},
                });
}

TEST(KeyboardModel, TheReadyHintIsShownForTheFirstTwoDictationsOnly) {
  for (const auto& [dictations, hinted] :
       std::vector<std::pair<std::uint32_t, bool>>{{0, true}, {1, true}, {2, true}, {3, false}}) {
    SCOPED_TRACE(dictations);
    EXPECT_EQ(KeyboardModel::ready(dictations), ready(hinted));
    Keyboard keyboard;
    keyboard.local.dictations = dictations;
    keyboard(facts(true));
    EXPECT_EQ(keyboard.model.frame(), ready(hinted));
  }
}

TEST(KeyboardModel, ABlockingFailureDrawsItsOffFrameAndRefusesPressesUntilTheFactsChange) {
  struct Row {
    const char* name;
    KeyboardInput failure;
    KeyboardFrame frame;
  };
  const std::vector<Row> rows{
      {"microphone blocked", microphone_blocked(1),
       off(KeyboardFrameName::microphoneBlocked, "iOS is blocking the microphone.",
           "Allow the microphone for Velunor in Settings.", KeyboardOpen::settings)},
      {"not permitted", failed(1, {session::DictationFailure::NotPermitted{}}),
       off(KeyboardFrameName::notPermitted, "The service didn't allow this dictation",
           "Open the Velunor app, then try again.", KeyboardOpen::app)},
      {"signed out", failed(1, {session::DictationFailure::SignedOut{}}),
       off(KeyboardFrameName::signedOut, "Sign in again to keep dictating", "Open the Velunor app to sign in.",
           KeyboardOpen::setup)},
      {"update required", failed(1, {session::DictationFailure::UpdateRequired{}}),
       off(KeyboardFrameName::updateRequired, "Update Velunor to carry on", "Open the Velunor app, then try again.",
           KeyboardOpen::app)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Keyboard keyboard;
    keyboard.local.dictations = 0;
    run(keyboard, {
                      {"listening", listening(1), {}, listening_frame(false, false), Idle},
                      {"blocked", row.failure, {}, row.frame, Idle},
                      {"a press is refused", home_down, {}, row.frame, Idle},
                      {"unchanged facts keep it", facts(true), {}, row.frame, Idle},
                  });
    // A change of the facts clears the blocking notice through the bar's
    // kept expiry, whatever the keyboard then draws.
    run(keyboard, {
                      {"facts change", facts(false), {}, not_set_up, Idle},
                      {"set up again: ready", facts(true), {}, ready(true), Idle},
                      {"and the key works", home_down, press_effects, ready(true), Holding},
                  });
  }
}

TEST(KeyboardModel, FailuresTheKeyboardWordsItselfAndTheBarsOtherNotices) {
  struct Row {
    const char* name;
    KeyboardInput failure;
    KeyboardFrame frame;
    std::optional<KeyboardInput> before = std::nullopt;
  };
  using F = session::DictationFailure;
  using protocol::generated::ActionRejectionReason;
  const std::vector<Row> rows{
      {"connection lost (0)", failed(1, {F::Offline{}}),
       notice(KeyboardKeyLook::retry, "Lost the connection. Nothing was inserted.", "Hold the key to try again.")},
      {"nothing heard (7)", completed(1, SessionOutcome::Rejected),
       notice(KeyboardKeyLook::retry, "Velunor didn’t hear anything.", "Hold the key while you speak."),
       rejected_summary(1, ActionRejectionReason::emptyTranscript)},
      {"cursor moved (9)", completed(1, SessionOutcome::Stale),
       notice(KeyboardKeyLook::retry, "Your cursor moved, so nothing changed", std::nullopt)},
      {"outcome unknown (19)", failed(1, {F::OutcomeUnknown{}}),
       notice(KeyboardKeyLook::ready, "Velunor can’t tell if the text went in", std::nullopt)},
      {"any other failure: the bar's notice", failed(1, {F::TooLong{}}),
       notice(KeyboardKeyLook::ready, "That ran past five minutes", "Nothing was inserted")},
      {"a cancelled dictation shows no notice", cancelled(1), ready(false)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Keyboard keyboard;
    keyboard(listening(1));
    if (row.before) keyboard(*row.before);
    keyboard(row.failure);
    EXPECT_EQ(keyboard.model.frame(), row.frame);
    // A notice never blocks the key; the next press clears it.
    const Effects effects = keyboard(home_down);
    EXPECT_TRUE(has(effects, hold_began));
    EXPECT_FALSE(has_bar_expiry(effects));
    EXPECT_EQ(keyboard.model.frame(), ready(false));
  }
}

TEST(KeyboardModel, ANoticeWithTextToRecoverOffersToCopyIt) {
  Keyboard keyboard;
  keyboard(listening(1));
  keyboard(recovery(true));
  keyboard(failed(1, {session::DictationFailure::Offline{}}));
  KeyboardFrame expected =
      notice(KeyboardKeyLook::retry, "Lost the connection. Nothing was inserted.", "Hold the key to try again.");
  expected.button = KeyboardButton{"Copy the text", KeyboardButtonAction::copyText};
  EXPECT_EQ(keyboard.model.frame(), expected);
}

}  // namespace
}  // namespace velunor::features::keyboard::model_tests
