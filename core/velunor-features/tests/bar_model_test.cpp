#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "velunor/features/bar/bar_model.hpp"
#include "velunor/features/context/hold_key.hpp"

namespace velunor::features::bar::model_tests {
namespace {

using protocol::generated::RequestedOperation;
using protocol::generated::SessionOutcome;
using session::DictationAttemptId;
using session::DictationPhase;
using session::reliability::ReliabilityWarningReport;
using Detail = protocol::generated::ReliabilityWarningDetail;
using Effects = std::vector<BarEffect>;
using namespace std::chrono_literals;

// ---- Inputs -----------------------------------------------------------------

DictationAttemptId id(std::uint64_t value) { return DictationAttemptId{value}; }

BarInput phase(DictationPhase::Value value) { return {BarInput::Phase{DictationPhase{std::move(value)}}}; }
BarInput idle(bool armed) { return phase(DictationPhase::Idle{armed}); }
BarInput listening(std::uint64_t attempt, std::u16string partial) {
  return phase(DictationPhase::Listening{id(attempt), std::move(partial)});
}
BarInput writing(std::uint64_t attempt) { return phase(DictationPhase::Writing{id(attempt), std::nullopt}); }
BarInput previewing(std::uint64_t attempt, std::u16string text) {
  return phase(DictationPhase::Previewing{id(attempt), std::move(text)});
}
BarInput executing(std::uint64_t attempt) { return phase(DictationPhase::Executing{id(attempt)}); }
BarInput completed(std::uint64_t attempt, SessionOutcome outcome) {
  return phase(DictationPhase::Completed{id(attempt), outcome});
}
BarInput cancelled(std::uint64_t attempt, session::DictationCancel why) {
  return phase(DictationPhase::Cancelled{id(attempt), why});
}
BarInput failed(std::uint64_t attempt, session::DictationFailure failure) {
  return phase(DictationPhase::Failed{id(attempt), std::move(failure)});
}
BarInput started(std::uint64_t attempt, bool may_tap, RequestedOperation operation = RequestedOperation::insert,
                 std::optional<std::uint32_t> words = {}, std::optional<std::string> application = {}) {
  return {BarInput::Started{id(attempt), session::ports::DictationStart{.operation = operation,
                                                                        .replacing_words = words,
                                                                        .application_name = std::move(application),
                                                                        .may_tap = may_tap}}};
}
BarInput summary(std::uint64_t attempt, session::ports::DictationSummary summary) {
  return {BarInput::Summary{id(attempt), std::move(summary)}};
}
BarInput intent(BarIntent::hover which) { return {BarInput::Intent{BarIntent{which}}}; }
template <typename I>
BarInput intent() {
  return {BarInput::Intent{BarIntent{I{}}}};
}
session::reliability::DictationAttemptEnd end_of(std::uint64_t attempt) {
  session::reliability::DictationAttemptEnd end;
  end.attempt = id(attempt);
  return end;
}
BarInput ended(std::uint64_t attempt) { return {BarInput::Ended{end_of(attempt)}}; }
BarInput recovery(bool can_copy) { return {BarInput::Recovery{can_copy}}; }
BarInput expired(std::uint64_t generation) { return {BarInput::Expired{generation}}; }
BarInput copied(bool done) { return {BarInput::RecoveryCopied{done}}; }
BarInput alternative_copied(bool done) { return {BarInput::AlternativeCopied{done}}; }
BarInput answer_late(std::uint64_t attempt) { return {BarInput::AnswerLate{id(attempt)}}; }
BarInput switched(session::SwitchOutcome outcome) { return {BarInput::Switched{outcome}}; }
BarInput hold_confirmed(std::uint64_t attempt) { return {BarInput::HoldConfirmed{id(attempt)}}; }
BarInput clipboard(BarClipboardReport report) { return {BarInput::Clipboard{report}}; }
const BarInput template_changed{BarInput::TemplateChanged{}};

session::ports::DictationSummary summary_in(std::string application) {
  session::ports::DictationSummary summary;
  summary.words = 2;
  summary.application_name = std::move(application);
  return summary;
}

// ---- Values and held templates -----------------------------------------------

BarLocalValues values() {
  return BarLocalValues{.hold_key = context::HoldKey::fn,
                        .replacement = ReplacementShortcut{ReplacementShortcut::unavailable{}},
                        .sounds = true,
                        .edge = BarEdge::bottom,
                        .shows_words = true,
                        .hides_when_idle = false,
                        .clipboard_consent = false,
                        .escape_cancels = true};
}

session::TemplateView email(bool formatted = true) {
  session::TemplateView view;
  view.name = "Email";
  view.words = 42;
  view.inserted =
      formatted ? protocol::generated::TemplateInserted::formatted : protocol::generated::TemplateInserted::plain;
  view.switchable = true;
  return view;
}
session::TemplateView copy_only() {
  auto view = email();
  view.copy_offered = true;
  return view;
}
session::TemplateView asking() {
  auto view = email();
  view.asking = true;
  return view;
}

// ---- Effects ----------------------------------------------------------------

const BarEffect cancel_expiry{BarEffect::CancelExpiry{}};
const BarEffect play_start{BarEffect::Play{BarSound::start}};
const BarEffect play_stop{BarEffect::Play{BarSound::stop}};
BarEffect expire(std::uint64_t generation, std::chrono::seconds delay) {
  return {BarEffect::Expire{.generation = generation, .delay = delay}};
}
BarEffect attempt_ended(std::uint64_t attempt, ReliabilityWarningReport warning) {
  return {BarEffect::AttemptEnded{.end = end_of(attempt), .warning = warning}};
}

// ---- Expected states ----------------------------------------------------------

BarControl control(std::string title, BarIntent intent) {
  return BarControl{.title = std::move(title), .intent = std::move(intent)};
}

BarState state_of(BarFrame frame, std::optional<std::string> announcement = {},
                  std::optional<std::string> recovery_line = {}, BarEdge edge = BarEdge::bottom) {
  std::optional<BarRecovery> recovery;
  if (recovery_line) {
    recovery = BarRecovery{.line = *recovery_line,
                           .copy = control("Copy text", BarIntent{BarIntent::copyText{}}),
                           .dismiss = control("Dismiss", BarIntent{BarIntent::dismissRecovery{}})};
  }
  return BarState{.frame = std::move(frame),
                  .recovery = std::move(recovery),
                  .announcement = std::move(announcement),
                  .edge = edge};
}
const BarState hidden = state_of({BarFrame::hidden{}});
const BarState dormant = state_of({BarFrame::dormant{"Velunor is ready"}});

BarFrame listening_frame(std::optional<BarPartial> partial, std::optional<std::string> fragment = {},
                         std::optional<std::string> release = "release fn") {
  return {BarFrame::listening{BarListening{.partial = std::move(partial),
                                           .fragment = std::move(fragment),
                                           .release_chip = std::move(release),
                                           .label = "Velunor is listening"}}};
}
const std::optional<BarKeyHint> esc = BarKeyHint{.chip = "esc", .label = "cancel"};
BarFrame writing_frame(std::optional<BarKeyHint> cancel, std::string say = "Writing it up") {
  return {BarFrame::writing{BarWriting{.say = std::move(say), .cancel = std::move(cancel)}}};
}
BarNotice notice(std::string headline, std::optional<std::string> detail) {
  return BarNotice{.id = "bar.failure",
                   .headline = std::move(headline),
                   .detail = std::move(detail),
                   .symbol = BarNoticeSymbol::warning,
                   .tone = BarNoticeTone::neutral,
                   .action = {},
                   .retry = {}};
}
BarState template_state(const session::TemplateView& view, std::optional<std::string> application) {
  const BarHeldTemplate held = BarHeldTemplate::of(view, std::move(application), false);
  return state_of({BarFrame::template_{held.frame()}}, held.spoken());
}
BarState template_state(const BarHeldTemplate& held) {
  return state_of({BarFrame::template_{held.frame()}}, held.spoken());
}

// ---- The table runner -----------------------------------------------------------

struct Step {
  const char* what;
  BarInput input;
  Effects effects;
  BarState state;
  BarLocalValues values = model_tests::values();
  std::optional<session::TemplateView> held = std::nullopt;
};

// Stamps each input as the host does (the held template replaced, then the
// reducer with the values read for it) and checks the effects and the state
// after every step.
void run(BarModel& model, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    model.held(step.held);
    const Effects effects = model.reduce(step.input, step.values);
    EXPECT_EQ(effects, step.effects) << step.what;
    EXPECT_EQ(model.state(), step.state) << step.what;
  }
}

void run(const std::vector<Step>& steps) {
  BarModel model;
  run(model, steps);
}

BarLocalValues with(void (*change)(BarLocalValues&)) {
  BarLocalValues changed = values();
  change(changed);
  return changed;
}

// ---- Dictation sequences ---------------------------------------------------------

TEST(BarModel, APressThatMayBeATapWaitsForTheHold) {
  const BarPartial all_unconfirmed{"", "one two three"};
  run({
      {"armed idle rests dormant", idle(true), {cancel_expiry}, dormant},
      {"a press that may be a tap", started(1, true), {}, dormant},
      {"partials are only stored", listening(1, u"one two"), {}, dormant},
      {"", listening(1, u"one two three"), {}, dormant},
      {"the hold shows every stored word unconfirmed",
       hold_confirmed(1),
       {cancel_expiry, play_start},
       state_of(listening_frame(all_unconfirmed))},
      {"a second confirmation is ignored", hold_confirmed(1), {}, state_of(listening_frame(all_unconfirmed))},
      {"later partials split as usual",
       listening(1, u"one two three four"),
       {cancel_expiry},
       state_of(listening_frame(BarPartial{"one two three", "four"}))},
      {"writing stops the listening sound", writing(1), {cancel_expiry, play_stop}, state_of(writing_frame(esc))},
  });
}

TEST(BarModel, ATapShowsTheHeldTemplateWhenItOffersACopy) {
  run({
      {"armed idle", idle(true), {cancel_expiry}, dormant},
      {"press", started(1, true), {}, dormant},
      {"partial stored", listening(1, u"hi"), {}, dormant},
      {"the tap brings back the offer",
       cancelled(1, session::DictationCancel::HoldCancelled),
       {cancel_expiry, expire(2, 8s)},
       template_state(copy_only(), std::nullopt),
       values(),
       copy_only()},
      {"the tap's end carries no warning",
       ended(1),
       {attempt_ended(1, {})},
       template_state(copy_only(), std::nullopt),
       values(),
       copy_only()},
  });
  // Without an offered copy the bar stays at rest; the next template change
  // may still show the frame, since a tap just happened.
  run({
      {"armed idle", idle(true), {cancel_expiry}, dormant},
      {"press", started(1, true), {}, dormant},
      {"tap", cancelled(1, session::DictationCancel::HoldCancelled), {}, dormant, values(), email()},
      {"no hold follows a tap", hold_confirmed(1), {}, dormant, values(), email()},
      {"the template appears",
       template_changed,
       {cancel_expiry, expire(2, 8s)},
       template_state(email(), std::nullopt),
       values(),
       email()},
  });
}

TEST(BarModel, PartialsSplitIntoConfirmedAndUnconfirmedWords) {
  run({
      {"first partial",
       listening(1, u"hello there"),
       {cancel_expiry, play_start},
       state_of(listening_frame(BarPartial{"", "hello there"}))},
      {"second partial",
       listening(1, u"hello there friend"),
       {cancel_expiry},
       state_of(listening_frame(BarPartial{"hello there", "friend"}))},
  });
  const BarLocalValues no_words = with([](BarLocalValues& v) { v.shows_words = false; });
  const BarLocalValues no_key = with([](BarLocalValues& v) { v.hold_key = std::nullopt; });
  run({
      {"first partial, words hidden",
       listening(1, u"hello there"),
       {cancel_expiry, play_start},
       state_of(listening_frame(std::nullopt)),
       no_words},
      {"second partial, words hidden",
       listening(1, u"hello there friend"),
       {cancel_expiry},
       state_of(listening_frame(std::nullopt)),
       no_words},
      {"no hold key, no release chip",
       listening(1, u"hello there friend"),
       {cancel_expiry},
       state_of(listening_frame(BarPartial{"hello there friend", ""}, std::nullopt, std::nullopt)),
       no_key},
  });
}

TEST(BarModel, AnEndFrameStaysWhileARecoveryIsOfferedAndRestsOnceCopied) {
  BarNotice lost = notice("Lost the connection", "Nothing was inserted");
  lost.tone = BarNoticeTone::lost;
  lost.retry = BarRetry{.hint = "Try again", .chip = "fn", .label = "Try again, hold fn"};
  const BarState lost_with_recovery =
      state_of({BarFrame::notice{lost}}, "Lost the connection. Nothing was inserted. Try again, hold fn",
               "Lost the connection. Nothing was inserted");
  const ReliabilityWarningReport lost_warning{protocol::generated::ReliabilityWarning::failure, Detail::lostConnection};
  run({
      {"listening", listening(1, u"hi"), {cancel_expiry, play_start}, state_of(listening_frame(BarPartial{"", "hi"}))},
      {"recovery offered",
       recovery(true),
       {cancel_expiry},
       state_of(listening_frame(BarPartial{"", "hi"}), std::nullopt, "Text ready to copy")},
      {"failure shown without expiry",
       failed(1, {session::DictationFailure::Offline{}}),
       {cancel_expiry, play_stop},
       lost_with_recovery},
      {"copy asked", intent<BarIntent::copyText>(), {BarEffect{BarEffect::CopyRecovery{}}}, lost_with_recovery},
      {"a failed copy changes nothing", copied(false), {}, lost_with_recovery},
      {"copied: the bar rests", copied(true), {cancel_expiry}, hidden},
      {"the end carries the failure's warning", ended(1), {attempt_ended(1, lost_warning)}, hidden},
      {"another attempt's end carries none", ended(2), {attempt_ended(2, {})}, hidden},
  });
}

TEST(BarModel, DismissingARecoveryRestsTheBar) {
  run({
      {"recovery at rest shows the unconfirmed write",
       recovery(true),
       {cancel_expiry, cancel_expiry},
       state_of(
           {BarFrame::notice{notice("Velunor couldn't confirm the text went in", "Check the app before you go on")}},
           "Velunor couldn't confirm the text went in. Check the app before you go on",
           "Velunor couldn't confirm the text went in. Check the app before you go on")},
      {"dismissed",
       intent<BarIntent::dismissRecovery>(),
       {BarEffect{BarEffect::DismissRecovery{}}, cancel_expiry},
       hidden},
      {"recovery withdrawn while not offered", recovery(false), {}, hidden},
  });
}

TEST(BarModel, HoveringDefersAnExpiryUntilThePointerLeaves) {
  const BarState too_long = state_of({BarFrame::notice{notice("That ran past five minutes", "Nothing was inserted")}},
                                     "That ran past five minutes. Nothing was inserted");
  run({
      {"listening", listening(1, u"hi"), {cancel_expiry, play_start}, state_of(listening_frame(BarPartial{"", "hi"}))},
      {"end frame",
       failed(1, {session::DictationFailure::TooLong{}}),
       {cancel_expiry, play_stop, expire(2, 5s)},
       too_long},
      {"the next idle phase leaves an end frame", idle(true), {}, too_long},
      {"pointer enters", intent(BarIntent::hover{true}), {}, too_long},
      {"a stale expiry is ignored", expired(1), {}, too_long},
      {"the expiry waits", expired(2), {}, too_long},
      {"pointer leaves", intent(BarIntent::hover{false}), {cancel_expiry}, dormant},
      {"the old expiry is stale now", expired(2), {}, dormant},
  });
}

TEST(BarModel, PreferencesApplyAtOnceWhileAtRest) {
  const BarLocalValues hides_on_top = with([](BarLocalValues& v) {
    v.hides_when_idle = true;
    v.edge = BarEdge::top;
  });
  const BarLocalValues on_top = with([](BarLocalValues& v) { v.edge = BarEdge::top; });
  run({
      {"armed idle", idle(true), {cancel_expiry}, dormant},
      {"hide when idle switched on",
       intent<BarIntent::preferencesChanged>(),
       {cancel_expiry},
       state_of({BarFrame::hidden{}}, {}, {}, BarEdge::top),
       hides_on_top},
      {"and off again",
       intent<BarIntent::preferencesChanged>(),
       {cancel_expiry},
       state_of({BarFrame::dormant{"Velunor is ready"}}, {}, {}, BarEdge::top),
       on_top},
  });
}

TEST(BarModel, ACompletedSuccessRestsAndOffersNoRecovery) {
  const BarLocalValues no_escape = with([](BarLocalValues& v) { v.escape_cancels = false; });
  run({
      {"start", started(1, false), {}, hidden},
      {"listening", listening(1, u"hi"), {cancel_expiry, play_start}, state_of(listening_frame(BarPartial{"", "hi"}))},
      {"writing, Escape off", writing(1), {cancel_expiry, play_stop}, state_of(writing_frame(std::nullopt)), no_escape},
      {"writing, Escape on", writing(1), {cancel_expiry}, state_of(writing_frame(esc))},
      {"another attempt's late answer is not this one's", answer_late(2), {}, state_of(writing_frame(esc))},
      {"the answer is late", answer_late(1), {}, state_of(writing_frame(esc, "Still writing it up"))},
      {"executing cannot be cancelled", executing(1), {cancel_expiry}, state_of(writing_frame(std::nullopt))},
      {"summary", summary(1, summary_in("Notes")), {}, state_of(writing_frame(std::nullopt))},
      {"success", completed(1, SessionOutcome::Applied), {cancel_expiry}, hidden},
      {"a recovery after success is not offered", recovery(true), {}, hidden},
      {"the success leaves no warning", ended(1), {attempt_ended(1, {})}, hidden},
  });
}

TEST(BarModel, ASuccessShowsTheTemplateOrItsNote) {
  auto note = summary_in("Slack");
  note.template_note = protocol::generated::TemplateNote::notInThisApp;
  auto unnamed = summary_in("");
  unnamed.template_note = protocol::generated::TemplateNote::notInThisApp;
  run({
      {"listening", listening(1, u"hi"), {cancel_expiry, play_start}, state_of(listening_frame(BarPartial{"", "hi"}))},
      {"summary", summary(1, summary_in("Notes")), {}, state_of(listening_frame(BarPartial{"", "hi"}))},
      {"success with a template",
       completed(1, SessionOutcome::Applied),
       {cancel_expiry, play_stop, expire(2, 8s)},
       template_state(email(), "Notes"),
       values(),
       email()},
      {"no recovery line over a held frame", recovery(true), {}, template_state(email(), "Notes"), values(), email()},
      {"copying the recovery leaves the held frame",
       copied(true),
       {},
       template_state(email(), "Notes"),
       values(),
       email()},
      {"listening 2",
       listening(2, u"hi"),
       {cancel_expiry, play_start},
       state_of(listening_frame(BarPartial{"", "hi"}))},
      {"summary with a note", summary(2, note), {}, state_of(listening_frame(BarPartial{"", "hi"}))},
      {"success with a note",
       completed(2, SessionOutcome::Applied),
       {cancel_expiry, play_stop, expire(4, 3s)},
       state_of({BarFrame::templateNote{BarTemplateNote{"Templates don't apply in Slack"}}},
                "Templates don't apply in Slack")},
      {"listening 3",
       listening(3, u"hi"),
       {cancel_expiry, play_start},
       state_of(listening_frame(BarPartial{"", "hi"}))},
      {"a note without an application name", summary(3, unnamed), {}, state_of(listening_frame(BarPartial{"", "hi"}))},
      {"rests instead", completed(3, SessionOutcome::Applied), {cancel_expiry, play_stop}, hidden},
  });
}

TEST(BarModel, TemplateSwitchesAndTheLearningQuestion) {
  BarHeldTemplate kept = BarHeldTemplate::of(asking(), "Notes", false).kept();
  const BarState shown = template_state(email(), "Notes");
  const BarState plain = template_state(email(false), "Notes");
  run({
      {"listening", listening(1, u"hi"), {cancel_expiry, play_start}, state_of(listening_frame(BarPartial{"", "hi"}))},
      {"summary", summary(1, summary_in("Notes")), {}, state_of(listening_frame(BarPartial{"", "hi"}))},
      {"success",
       completed(1, SessionOutcome::Applied),
       {cancel_expiry, play_stop, expire(2, 8s)},
       shown,
       values(),
       email()},
      {"switch",
       intent<BarIntent::switchTemplate>(),
       {BarEffect{BarEffect::SwitchTemplate{}}},
       shown,
       values(),
       email()},
      {"a second switch in flight is ignored", intent<BarIntent::switchTemplate>(), {}, shown, values(), email()},
      {"switched to the plain version",
       switched(session::SwitchOutcome::switched),
       {cancel_expiry, expire(3, 8s)},
       plain,
       values(),
       email(false)},
      {"switch again",
       intent<BarIntent::switchTemplate>(),
       {BarEffect{BarEffect::SwitchTemplate{}}},
       plain,
       values(),
       email(false)},
      {"the question",
       switched(session::SwitchOutcome::switched),
       {cancel_expiry, expire(4, 8s)},
       template_state(asking(), "Notes"),
       values(),
       asking()},
      {"keep",
       intent<BarIntent::learningKeep>(),
       {BarEffect{BarEffect::AnswerLearning{false}}, cancel_expiry, expire(5, 3s)},
       template_state(kept),
       values(),
       asking()},
      {"the kept answer stays over a plain change", template_changed, {}, template_state(kept), values(), email()},
      {"and outlives the template", template_changed, {}, template_state(kept)},
      {"stop", intent<BarIntent::learningStop>(), {BarEffect{BarEffect::AnswerLearning{true}}, cancel_expiry}, hidden},
      {"nothing to switch", switched(session::SwitchOutcome::unavailable), {}, hidden},
  });
}

TEST(BarModel, CopyingTheAlternativeRestsOnlyWhenItWorkedForTheSameFrame) {
  const BarState offer = template_state(copy_only(), "Notes");
  run({
      {"listening", listening(1, u"hi"), {cancel_expiry, play_start}, state_of(listening_frame(BarPartial{"", "hi"}))},
      {"summary", summary(1, summary_in("Notes")), {}, state_of(listening_frame(BarPartial{"", "hi"}))},
      {"success",
       completed(1, SessionOutcome::Applied),
       {cancel_expiry, play_stop, expire(2, 8s)},
       offer,
       values(),
       copy_only()},
      {"copy",
       intent<BarIntent::copyTemplateAlternative>(),
       {BarEffect{BarEffect::CopyAlternative{}}},
       offer,
       values(),
       copy_only()},
      {"not copied", alternative_copied(false), {}, offer, values(), copy_only()},
      {"an answer nobody asked for", alternative_copied(true), {}, offer, values(), copy_only()},
      {"copy again",
       intent<BarIntent::copyTemplateAlternative>(),
       {BarEffect{BarEffect::CopyAlternative{}}},
       offer,
       values(),
       copy_only()},
      {"copied", alternative_copied(true), {cancel_expiry}, hidden, values(), copy_only()},
      {"the template is gone", template_changed, {}, hidden},
  });
  run({
      {"listening", listening(1, u"hi"), {cancel_expiry, play_start}, state_of(listening_frame(BarPartial{"", "hi"}))},
      {"success",
       completed(1, SessionOutcome::Applied),
       {cancel_expiry, play_stop, expire(2, 8s)},
       template_state(copy_only(), std::nullopt),
       values(),
       copy_only()},
      {"the template's frame goes with it", template_changed, {cancel_expiry}, hidden},
  });
}

TEST(BarModel, IntentsThatOnlyAskTheHost) {
  using ports::ShellDestination;
  struct Row {
    BarIntent intent;
    BarEffect effect;
  };
  const Row rows[] = {
      {{BarIntent::openMicrophoneSettings{}}, {BarEffect::OpenPane{PlatformSettingsPane::microphone}}},
      {{BarIntent::openAccessibilitySettings{}}, {BarEffect::OpenPane{PlatformSettingsPane::accessibility}}},
      {{BarIntent::signIn{}}, {BarEffect::Navigate{ShellDestination::setup}}},
      {{BarIntent::update{}}, {BarEffect::Navigate{ShellDestination::update}}},
      {{BarIntent::useClipboard{}}, {BarEffect::Navigate{ShellDestination::settingsPrivacy}}},
      {{BarIntent::appSettings{}}, {BarEffect::Navigate{ShellDestination::settingsApps}}},
      {{BarIntent::copyText{}}, {BarEffect::CopyRecovery{}}},
  };
  for (const Row& row : rows) {
    BarModel model;
    model.reduce(failed(1, {session::DictationFailure::SignedOut{}}), values());
    const BarState before = model.state();
    EXPECT_EQ(model.reduce({BarInput::Intent{row.intent}}, values()), Effects{row.effect}) << row.intent.value.index();
    EXPECT_EQ(model.state(), before);
  }
}

TEST(BarModel, HeardCopiedNotesItUnlessListening) {
  const BarState copied_note =
      state_of({BarFrame::templateNote{BarTemplateNote{"Couldn't replace it safely, so it's copied"}}},
               "Couldn't replace it safely, so it's copied");
  run({
      {"listening", listening(1, u"hi"), {cancel_expiry, play_start}, state_of(listening_frame(BarPartial{"", "hi"}))},
      {"not over listening", intent<BarIntent::heardCopied>(), {}, state_of(listening_frame(BarPartial{"", "hi"}))},
      {"cancelled", cancelled(1, session::DictationCancel::User), {cancel_expiry, play_stop}, hidden},
      {"noted at rest", intent<BarIntent::heardCopied>(), {cancel_expiry, expire(3, 3s)}, copied_note},
      {"the note expires", expired(3), {cancel_expiry}, hidden},
  });
}

TEST(BarModel, InputsOfOlderAttemptsAndReportsOutsideExecutingAreDropped) {
  const BarState second = state_of(listening_frame(BarPartial{"", "new"}));
  const BarState clipboard_notice =
      state_of({BarFrame::clipboard{BarClipboardNotice{.headline = "Velunor couldn't put back your clipboard",
                                                       .hint = "Copy what you need again."}}},
               "Velunor couldn't put back your clipboard");
  const BarClipboardReport restore_failed{
      .used_clipboard = true, .restore_failed = true, .consent_would_help = false, .paste_accepted = true};
  run({
      {"attempt 2 listening", listening(2, u"new"), {cancel_expiry, play_start}, second},
      {"attempt 1 listening is dropped", listening(1, u"old"), {}, second},
      {"attempt 1 failing is dropped", failed(1, {session::DictationFailure::TooLong{}}), {}, second},
      {"attempt 1 start is dropped", started(1, false, RequestedOperation::replaceSelection, 3, "Notes"), {}, second},
      {"a report before executing is ignored", clipboard(restore_failed), {}, second},
      {"executing", executing(2), {cancel_expiry, play_stop}, state_of(writing_frame(std::nullopt))},
      {"success", completed(2, SessionOutcome::Applied), {cancel_expiry}, hidden},
      {"attempt 3", executing(3), {cancel_expiry}, state_of(writing_frame(std::nullopt))},
      {"a report while executing counts", clipboard(restore_failed), {}, state_of(writing_frame(std::nullopt))},
      {"the restore failure wins",
       completed(3, SessionOutcome::Applied),
       {cancel_expiry, expire(5, 5s)},
       clipboard_notice},
  });
}

TEST(BarModel, AReplacementDescribesItsSelectionAndEndsAsAReplacement) {
  const BarReplacing replacing{.application = "Notes", .words = 3};
  const BarState no_words = state_of(listening_frame(std::nullopt, "Replacing 3 words in Notes"));
  const BarLocalValues hidden_words = with([](BarLocalValues& v) { v.shows_words = false; });
  BarNotice nothing_replaced = notice("Velunor couldn't type here", "Nothing was replaced");
  run({
      {"start", started(1, false, RequestedOperation::replaceSelection, 3, "Notes"), {}, hidden},
      {"no words yet", listening(1, u"x"), {cancel_expiry, play_start}, no_words, hidden_words},
      {"words shown",
       listening(1, u"new words"),
       {cancel_expiry},
       state_of(listening_frame(BarPartial{"", "new words"}, "\u2014 replacing 3 words in Notes"))},
      {"preview",
       previewing(1, u"new words"),
       {cancel_expiry, play_stop},
       state_of({BarFrame::previewing{
           BarPreview{.wording = "new words", .fragment = replacing.fragment(), .cancel = esc}}})},
      {"executing keeps the preview",
       executing(1),
       {cancel_expiry},
       state_of(
           {BarFrame::previewing{BarPreview{.wording = "new words", .fragment = replacing.fragment(), .cancel = {}}}})},
      {"failed: nothing was replaced",
       completed(1, SessionOutcome::Failed),
       {cancel_expiry, expire(5, 5s)},
       state_of({BarFrame::notice{nothing_replaced}}, "Velunor couldn't type here. Nothing was replaced")},
      {"its end records a replacement failure",
       ended(1),
       {attempt_ended(1, {protocol::generated::ReliabilityWarning::replacementFailure, Detail::notTyped})},
       state_of({BarFrame::notice{nothing_replaced}}, "Velunor couldn't type here. Nothing was replaced")},
  });
  // A preview without a start's description names the summary's application
  // and opens without wording.
  run({
      {"summary", summary(1, summary_in("Mail")), {}, hidden},
      {"preview without words",
       previewing(1, u"secret"),
       {cancel_expiry},
       state_of({BarFrame::previewing{
           BarPreview{.wording = {}, .fragment = "Replacing the selection in Mail", .cancel = esc}}}),
       hidden_words},
      {"writing after the preview", writing(1), {cancel_expiry}, state_of(writing_frame(esc))},
  });
}

TEST(BarModel, SoundsOffNeverPlay) {
  const BarLocalValues quiet = with([](BarLocalValues& v) { v.sounds = false; });
  const BarInput inputs[] = {idle(true),
                             started(1, true),
                             listening(1, u"a b"),
                             hold_confirmed(1),
                             writing(1),
                             listening(2, u"c"),
                             failed(2, {session::DictationFailure::Offline{}}),
                             listening(3, u"d"),
                             cancelled(3, session::DictationCancel::User),
                             listening(4, u"e"),
                             intent<BarIntent::heardCopied>()};
  BarModel model;
  bool listened = false;
  for (const BarInput& input : inputs) {
    for (const BarEffect& effect : model.reduce(input, quiet)) {
      EXPECT_FALSE(std::holds_alternative<BarEffect::Play>(effect.value));
    }
    listened = listened || model.drawn().is<BarDrawn::Listening>();
  }
  EXPECT_TRUE(listened);
}

// ---- What each frame looks like ---------------------------------------------------

struct FrameRow {
  BarDrawn drawn;
  BarFrame frame;
};

BarState shown(const BarDrawn& drawn, const BarLocalValues& stamp = values()) {
  BarModel model;
  model.reduce(intent(BarIntent::hover{false}), stamp);  // takes the hold key's name
  Effects effects;
  model.show_with(drawn, false, false, effects);
  return model.state();
}

TEST(BarModelState, EveryNoticeFrame) {
  const auto with_action = [](BarNotice n, std::string title, BarIntent intent) {
    n.action = control(std::move(title), std::move(intent));
    return n;
  };
  BarNotice blocked = with_action(notice("macOS is blocking the microphone", std::nullopt), "Open Settings",
                                  BarIntent{BarIntent::openMicrophoneSettings{}});
  blocked.symbol = BarNoticeSymbol::microphoneOff;
  BarNotice unsupported = with_action(notice("Notes won't take text directly", "Nothing was inserted"),
                                      "Use the clipboard", BarIntent{BarIntent::useClipboard{}});
  unsupported.id = "bar.unsupported";
  BarNotice refused = notice("Select the words to replace first", std::nullopt);
  refused.id = "bar.replacement";
  BarNotice lost_replacing = notice("Lost the connection", "Nothing was replaced");
  lost_replacing.tone = BarNoticeTone::lost;
  lost_replacing.retry = BarRetry{.hint = "Try again", .chip = "fn", .label = "Try again, hold fn"};
  const FrameRow rows[] = {
      {BarDrawn{BarDrawn::Failure{BarFailure::MicrophoneBlocked}}, {BarFrame::notice{blocked}}},
      {BarDrawn{BarDrawn::Failure{BarFailure::SignedOut}},
       {BarFrame::notice{with_action(notice("Sign in again to keep dictating", std::nullopt), "Sign in",
                                     BarIntent{BarIntent::signIn{}})}}},
      {BarDrawn{BarDrawn::Failure{BarFailure::UpdateRequired}},
       {BarFrame::notice{with_action(notice("Update Velunor to carry on", std::nullopt), "How to update",
                                     BarIntent{BarIntent::update{}})}}},
      {BarDrawn{BarDrawn::Failure{BarFailure::NotPermitted}},
       {BarFrame::notice{with_action(notice("The service didn't allow this dictation", "Nothing was inserted"),
                                     "App settings", BarIntent{BarIntent::appSettings{}})}}},
      {BarDrawn{BarDrawn::Unsupported{
           BarUnsupported{.application = "Notes", .clipboard_helps = true, .paste_target = false}}},
       {BarFrame::notice{unsupported}}},
      {BarDrawn{BarDrawn::ReplacementRefused{
           BarReplacementRefused{.application = {}, .refusal = session::ReplacementRefusal::NoSelection}}},
       {BarFrame::notice{refused}}},
      {BarDrawn{BarDrawn::ReplacementFailure{BarFailure::ConnectionLost}}, {BarFrame::notice{lost_replacing}}},
      {BarDrawn{BarDrawn::ReplaceHint{{"\u2325", "fn"}}},
       {BarFrame::notice{notice("Velunor can't type over a selection yet", "To replace it, hold \u2325 fn")}}},
  };
  for (const FrameRow& row : rows) {
    const BarState state = shown(row.drawn);
    EXPECT_EQ(state.frame, row.frame) << state.announcement.value_or("");
  }
  // Without a hold key there is no retry to offer.
  const BarState keyless = shown(BarDrawn{BarDrawn::Failure{BarFailure::ConnectionLost}},
                                 with([](BarLocalValues& v) { v.hold_key = std::nullopt; }));
  EXPECT_EQ(std::get<BarFrame::notice>(keyless.frame.value).look.retry, std::nullopt);
  EXPECT_EQ(keyless.announcement, "Lost the connection. Nothing was inserted");
}

TEST(BarModelState, EveryOtherFrame) {
  const BarReplacing in_notes{.application = "Notes", .words = 1};
  const BarHeldTemplate held = BarHeldTemplate::of(email(), "Mail", false);
  const FrameRow rows[] = {
      {BarDrawn{BarDrawn::Hidden{}}, {BarFrame::hidden{}}},
      {BarDrawn{BarDrawn::Dormant{}}, {BarFrame::dormant{"Velunor is ready"}}},
      {BarDrawn{BarDrawn::Listening{.partial = BarPartial{"", ""}, .hold_key_name = {}, .replacing = in_notes}},
       listening_frame(BarPartial{"", ""}, "Replacing 1 word in Notes", std::nullopt)},
      {BarDrawn{BarDrawn::Writing{.replacing = in_notes, .cancelable = true}},
       writing_frame(esc, "Writing it up \u2014 replacing 1 word in Notes")},
      {BarDrawn{BarDrawn::Previewing{.wording = "w", .replacing = in_notes, .cancelable = false}},
       {BarFrame::previewing{
           BarPreview{.wording = "w", .fragment = "\u2014 replacing 1 word in Notes", .cancel = {}}}}},
      {BarDrawn{BarDrawn::Refusal{.application = "Notes",
                                  .headline = "Velunor stays off",
                                  .app_settings = true,
                                  .warning = Detail::applicationOff}},
       {BarFrame::refusal{BarRefusal{.headline = "Velunor stays off",
                                     .application = "Notes",
                                     .app_settings = control("App settings", BarIntent{BarIntent::appSettings{}})}}}},
      {BarDrawn{BarDrawn::Refusal{.application = {},
                                  .headline = "Click into a text field first",
                                  .app_settings = false,
                                  .warning = Detail::unverifiable}},
       {BarFrame::refusal{
           BarRefusal{.headline = "Click into a text field first", .application = {}, .app_settings = {}}}}},
      {BarDrawn{BarDrawn::ClipboardNotRestored{}},
       {BarFrame::clipboard{BarClipboardNotice{.headline = "Velunor couldn't put back your clipboard",
                                               .hint = "Copy what you need again."}}}},
      {BarDrawn{BarDrawn::TemplateFrame{held}}, {BarFrame::template_{held.frame()}}},
      {BarDrawn{BarDrawn::TemplateNoteFrame{{BarTemplateNoteKind::CouldNotApply{}}}},
       {BarFrame::templateNote{BarTemplateNote{"Couldn't lay this out safely, so it's without template"}}}},
  };
  for (const FrameRow& row : rows) {
    const BarState state = shown(row.drawn);
    EXPECT_EQ(state.frame, row.frame) << row.drawn.value.index();
    EXPECT_EQ(state.announcement, announcement_of(row.drawn, "fn")) << row.drawn.value.index();
  }
  // Escape off: no cancel hint even on a cancelable frame.
  EXPECT_EQ(shown(BarDrawn{BarDrawn::Writing{.replacing = {}, .cancelable = true}},
                  with([](BarLocalValues& v) { v.escape_cancels = false; }))
                .frame,
            writing_frame(std::nullopt));
}

TEST(BarModelState, TheRecoveryLineIsTheFramesSpokenFormWithoutRetry) {
  struct Row {
    BarDrawn drawn;
    std::string line;
  };
  const Row rows[] = {
      {BarDrawn{BarDrawn::Failure{BarFailure::ConnectionLost}}, "Lost the connection. Nothing was inserted"},
      {BarDrawn{BarDrawn::Refusal{.application = {},
                                  .headline = "Velunor stays off",
                                  .app_settings = true,
                                  .warning = Detail::applicationOff}},
       "Velunor stays off"},
      {BarDrawn{BarDrawn::Writing{.replacing = {}, .cancelable = true}}, "Text ready to copy"},
  };
  for (const Row& row : rows) {
    BarModel model;
    model.reduce(intent(BarIntent::hover{false}), values());
    Effects effects;
    model.show_with(row.drawn, false, false, effects);
    model.reduce(recovery(true), values());
    const BarState state = model.state();
    ASSERT_TRUE(state.recovery) << row.line;
    EXPECT_EQ(state.recovery->line, row.line);
  }
}

}  // namespace
}  // namespace velunor::features::bar::model_tests
