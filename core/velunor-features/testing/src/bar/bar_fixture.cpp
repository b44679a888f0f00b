#include "velunor/features/testing/bar/bar_fixture.hpp"

#include <array>
#include <utility>

#include "velunor/features/bar/bar_model.hpp"
#include "velunor/features/context/hold_key.hpp"
#include "velunor/protocol/generated/dictation_actions.hpp"
#include "velunor/protocol/generated/live_kinds.hpp"
#include "velunor/protocol/runtime/native_text.hpp"

namespace velunor::features::bar::fixture {

namespace {

namespace document = features::fixture;
namespace wire = protocol::generated;
using document::refused;
using document::Token;
using session::DictationAttemptId;
using session::DictationPhase;
using session::target::TargetCaptureFailure;
using session::target::TargetRefusalCause;
using session::target::UnknownSecureReason;

// The local values every case starts from.
BarLocalValues starting_values() {
  return BarLocalValues{.hold_key = context::default_hold_key(),
                        .replacement = ReplacementShortcut{ReplacementShortcut::unavailable{}},
                        .sounds = false,
                        .edge = BarEdge::bottom,
                        .shows_words = true,
                        .hides_when_idle = false,
                        .clipboard_consent = false,
                        .escape_cancels = true};
}

// A string value looked up in a vocabulary; any other kind refuses.
template <typename T, std::size_t N>
Read<T> token_of(const JsonValue& value, const Token<T> (&vocabulary)[N]) {
  const auto* units = value.if_string();
  if (units == nullptr) return refused();
  return document::token(*units, vocabulary);
}

// An optional member from a vocabulary: none when absent or not a string;
// a string outside the vocabulary refuses.
template <typename T, std::size_t N>
Read<std::optional<T>> optional_token(const JsonValue& object, std::string_view name, const Token<T> (&vocabulary)[N]) {
  const JsonValue* member = object.get(name);
  if (member == nullptr || member->if_string() == nullptr) return std::optional<T>();
  auto found = token_of(*member, vocabulary);
  if (!found) return refused();
  return std::optional<T>(std::move(*found));
}

// The member's flag, or `otherwise` when absent or not a Boolean.
bool flag_or(const JsonValue& object, std::string_view name, bool otherwise) {
  const JsonValue* member = object.get(name);
  if (member == nullptr || member->if_bool() == nullptr) return otherwise;
  return *member->if_bool();
}

// A count member: none when absent or not an integer; an integer that does
// not fit 32 bits refuses.
Read<std::optional<std::uint32_t>> optional_count(const JsonValue& object, std::string_view name) {
  const JsonValue* member = object.get(name);
  if (member == nullptr || member->if_integer() == nullptr) return std::optional<std::uint32_t>();
  auto count = document::narrowed<std::uint32_t>(*member->if_integer());
  if (!count) return refused();
  return std::optional<std::uint32_t>(*count);
}

Read<session::DictationFailure> failure(const JsonValue& value) {
  using F = session::DictationFailure;
  static const Token<F> vocabulary[] = {
      {u"outcomeUnknown", F{F::OutcomeUnknown{}}},
      {u"updateRequired", F{F::UpdateRequired{}}},
      {u"offline", F{F::Offline{}}},
      {u"signedOut", F{F::SignedOut{}}},
  };
  return token_of(value, vocabulary);
}

session::ports::DictationStart start_of(const JsonValue& value, std::optional<std::uint32_t> words) {
  return session::ports::DictationStart{.operation = wire::RequestedOperation::replaceSelection,
                                        .replacing_words = words,
                                        .application_name = optional_text(value, "app"),
                                        .may_tap = false};
}

Read<session::ports::DictationSummary> summary_of(const JsonValue& value) {
  static constexpr Token<wire::ActionRejectionReason> rejections[] = {
      {u"capabilityMissing", wire::ActionRejectionReason::capabilityMissing},
      {u"secureTarget", wire::ActionRejectionReason::secureTarget},
      {u"preconditionMissing", wire::ActionRejectionReason::preconditionMissing},
      {u"emptyTranscript", wire::ActionRejectionReason::emptyTranscript},
  };
  static constexpr Token<wire::ActionFailureReason> failures[] = {
      {u"capabilityMissing", wire::ActionFailureReason::capabilityMissing},
      {u"permissionDenied", wire::ActionFailureReason::permissionDenied},
  };
  static constexpr Token<wire::TemplateNote> notes[] = {
      {u"newMessageOnly", wire::TemplateNote::newMessageOnly},
      {u"notInThisApp", wire::TemplateNote::notInThisApp},
      {u"couldNotApply", wire::TemplateNote::couldNotApply},
  };
  auto rejection = optional_token(value, "rejection", rejections);
  auto local_failure = optional_token(value, "failure", failures);
  auto note = optional_token(value, "note", notes);
  if (!rejection || !local_failure || !note) return refused();
  session::ports::DictationSummary summary;
  summary.application_name = optional_text(value, "app");
  summary.rejection = *rejection;
  summary.local_failure = *local_failure;
  summary.operation = flag_or(value, "replacing", false) ? wire::RequestedOperation::replaceSelection
                                                         : wire::RequestedOperation::insert;
  summary.paste_only_target = flag_or(value, "pasteOnly", false);
  summary.template_note = *note;
  return summary;
}

// Applies the Booleans of a "local" step to the values of the later steps.
void change_local(const JsonValue& value, BarLocalValues& values) {
  values.shows_words = flag_or(value, "showsWords", values.shows_words);
  values.clipboard_consent = flag_or(value, "clipboardConsent", values.clipboard_consent);
  if (flag_or(value, "replaceShortcut", false)) {
    values.replacement = ReplacementShortcut{ReplacementShortcut::registered{context::default_hold_key()}};
  }
}

// The step kinds in the order they are looked for. The first member present
// decides, except that a kind in `strings_only` whose value is not a string
// is passed over.
enum class Step : std::uint8_t {
  next,
  listen,
  writing,
  executing,
  preview,
  start,
  summary,
  clipboard,
  completed,
  failed,
  refused,
  target,
  template_,
  intent,
  local,
};

struct StepKind {
  std::string_view member;
  Step step;
  bool strings_only = false;
};

constexpr std::array<StepKind, 15> step_kinds{{
    {"next", Step::next},
    {"listen", Step::listen},
    {"writing", Step::writing},
    {"executing", Step::executing},
    {"preview", Step::preview, true},
    {"start", Step::start},
    {"summary", Step::summary},
    {"clipboard", Step::clipboard},
    {"completed", Step::completed, true},
    {"failed", Step::failed, true},
    {"refused", Step::refused, true},
    {"target", Step::target},
    {"template", Step::template_},
    {"intent", Step::intent, true},
    {"local", Step::local},
}};

// One case's bar and what the steps so far have set.
class Script {
 public:
  Script() { (void)model_.reduce(phase(DictationPhase::Idle{true}), values_); }

  Read<void> take(const JsonValue& step) {
    for (const auto& kind : step_kinds) {
      const JsonValue* value = step.get(kind.member);
      if (value == nullptr) continue;
      if (kind.strings_only && value->if_string() == nullptr) continue;
      return take(kind.step, *value);
    }
    return refused();
  }

  BarState state() const { return model_.state(); }

 private:
  static BarInput phase(DictationPhase::Value value) { return {BarInput::Phase{DictationPhase{std::move(value)}}}; }

  Read<void> feed(BarInput input) {
    (void)model_.reduce(input, values_);
    return {};
  }

  Read<void> take(Step step, const JsonValue& value) {
    const DictationAttemptId attempt{attempt_};
    switch (step) {
      case Step::next:
        ++attempt_;
        return {};
      case Step::listen: {
        if (value.is_null()) return feed(phase(DictationPhase::Listening{attempt, std::nullopt}));
        const auto* units = value.if_string();
        if (units == nullptr) return refused();
        auto partial = wire::TranscriptText::make(protocol::runtime::NativeText(*units));
        if (!partial) return refused();
        return feed(phase(DictationPhase::Listening{attempt, partial->value().units}));
      }
      case Step::writing:
        return feed(phase(DictationPhase::Writing{attempt, std::nullopt}));
      case Step::executing:
        return feed(phase(DictationPhase::Executing{attempt}));
      case Step::preview: {
        auto replacement = wire::ActionText::make(protocol::runtime::NativeText(*value.if_string()));
        if (!replacement) return refused();
        return feed(phase(DictationPhase::Previewing{attempt, replacement->value().units}));
      }
      case Step::start: {
        auto words = optional_count(value, "words");
        if (!words) return refused();
        return feed({BarInput::Started{attempt, start_of(value, *words)}});
      }
      case Step::summary: {
        auto summary = summary_of(value);
        if (!summary) return refused();
        return feed({BarInput::Summary{attempt, std::move(*summary)}});
      }
      case Step::clipboard: {
        BarClipboardReport report{};
        report.restore_failed = flag_or(value, "restoreFailed", false);
        return feed({BarInput::Clipboard{report}});
      }
      case Step::completed: {
        auto ending = outcome(value);
        if (!ending) return refused();
        return feed(phase(DictationPhase::Completed{attempt, *ending}));
      }
      case Step::failed: {
        auto why = failure(value);
        if (!why) return refused();
        return feed(phase(DictationPhase::Failed{attempt, std::move(*why)}));
      }
      case Step::refused: {
        auto why = refusal(value);
        if (!why) return refused();
        return feed(phase(DictationPhase::Refused{attempt, std::move(*why)}));
      }
      case Step::target: {
        auto why = fixture::target(value);
        if (!why) return refused();
        return feed(phase(DictationPhase::Refused{attempt, session::DictationRefusal{std::move(*why)}}));
      }
      case Step::template_: {
        auto view = template_(value);
        if (!view) return refused();
        model_.held(std::move(*view));
        return feed({BarInput::TemplateChanged{}});
      }
      case Step::intent: {
        auto which = intent(value);
        if (!which) return refused();
        return feed({BarInput::Intent{std::move(*which)}});
      }
      case Step::local:
        change_local(value, values_);
        return {};
    }
    return refused();
  }

  BarModel model_;
  BarLocalValues values_ = starting_values();
  // Every case starts at the first attempt; "next" moves on.
  std::uint64_t attempt_ = 1;
};

}  // namespace

std::optional<std::string> optional_text(const JsonValue& object, std::string_view name) {
  const JsonValue* member = object.get(name);
  if (member == nullptr) return std::nullopt;
  return member->text();
}

Read<BarIntent> intent(const JsonValue& value) {
  static const Token<BarIntent> vocabulary[] = {
      {u"heardCopied", BarIntent{BarIntent::heardCopied{}}},
      {u"learningKeep", BarIntent{BarIntent::learningKeep{}}},
      {u"learningStop", BarIntent{BarIntent::learningStop{}}},
  };
  return token_of(value, vocabulary);
}

Read<session::target::TargetRefusal> target(const JsonValue& value) {
  static const Token<TargetRefusalCause> causes[] = {
      {u"password", TargetRefusalCause::secure(session::target::SecureEvidence::secureSubrole)},
      {u"untrusted", TargetRefusalCause::unknown(UnknownSecureReason::capture_failed(TargetCaptureFailure::untrusted))},
      {u"noFocusedElement",
       TargetRefusalCause::unknown(UnknownSecureReason::capture_failed(TargetCaptureFailure::noFocusedElement))},
      {u"unidentified",
       TargetRefusalCause::unknown(UnknownSecureReason::capture_failed(TargetCaptureFailure::unidentifiedApplication))},
      {u"secureEventInput", TargetRefusalCause::unknown(UnknownSecureReason::secure_event_input())},
  };
  if (value.if_object() == nullptr) return refused();
  auto cause = document::with(value, "cause", [](const JsonValue& member) { return token_of(member, causes); });
  if (!cause) return refused();
  // The reliability codes are the defaults: other application, other class,
  // no role; no failure boundary.
  return session::target::TargetRefusal{.cause = *cause,
                                        .application_name = optional_text(value, "app"),
                                        .reliability_target = {},
                                        .boundary = std::nullopt};
}

Read<wire::SessionOutcome> outcome(const JsonValue& value) {
  static constexpr Token<wire::SessionOutcome> vocabulary[] = {
      {u"applied", wire::SessionOutcome::Applied},       {u"failed", wire::SessionOutcome::Failed},
      {u"unverified", wire::SessionOutcome::Unverified}, {u"stale", wire::SessionOutcome::Stale},
      {u"rejected", wire::SessionOutcome::Rejected},
  };
  return token_of(value, vocabulary);
}

Read<session::DictationRefusal> refusal(const JsonValue& value) {
  using R = session::DictationRefusal;
  using session::ReplacementRefusal;
  namespace microphone = audio::microphone;
  static const Token<R> vocabulary[] = {
      {u"microphoneBlocked", R{R::MicrophoneBlocked{microphone::MicrophoneAuthorization::Denied}}},
      {u"noInput",
       R{R::NoInput{microphone::MicrophoneInputFailure{microphone::MicrophoneInputFailure::NoInputChosen{}}}}},
      {u"applicationOff", R{R::ApplicationOff{}}},
      {u"outsidePractice", R{R::OutsidePractice{}}},
      {u"noSelection", R{ReplacementRefusal::NoSelection}},
      {u"unsupported", R{ReplacementRefusal::Unsupported}},
      {u"tooLarge", R{ReplacementRefusal::TooLarge}},
      {u"changed", R{ReplacementRefusal::Changed}},
  };
  return token_of(value, vocabulary);
}

Read<std::optional<session::TemplateView>> template_(const JsonValue& value) {
  static constexpr Token<wire::TemplateHow> hows[] = {
      {u"named", wire::TemplateHow::named},
      {u"automatic", wire::TemplateHow::automatic},
      {u"offered", wire::TemplateHow::offered},
  };
  static constexpr Token<wire::TemplateInserted> insertions[] = {
      {u"plain", wire::TemplateInserted::plain},
      {u"formatted", wire::TemplateInserted::formatted},
  };
  static constexpr Token<wire::TemplateSignOff> sign_offs[] = {
      {u"leftOutUnreadable", wire::TemplateSignOff::leftOutUnreadable},
  };
  if (value.is_null()) return std::optional<session::TemplateView>();
  if (value.if_object() == nullptr) return refused();
  session::TemplateView view;
  auto name = document::with(value, "name", document::text);
  auto words = document::with(value, "words", document::integer_in<std::uint32_t>);
  auto how = optional_token(value, "how", hows);
  auto inserted = optional_token(value, "inserted", insertions);
  auto sign_off = optional_token(value, "signOff", sign_offs);
  if (!name || !words || !how || !inserted || !sign_off) return refused();
  view.name = std::move(*name);
  view.words = *words;
  view.how = how->value_or(wire::TemplateHow::automatic);
  view.inserted = inserted->value_or(wire::TemplateInserted::formatted);
  view.sign_off = sign_off->value_or(wire::TemplateSignOff::none);
  if (const JsonValue* missing = value.get("missing")) {
    const auto* sections = missing->if_array();
    if (sections == nullptr) return refused();
    for (const auto& section : *sections) {
      auto heading = document::text(section);
      if (!heading) return refused();
      view.missing_sections.push_back(std::move(*heading));
    }
  }
  view.switchable = flag_or(value, "switchable", true);
  view.copy_offered = flag_or(value, "copyOffered", false);
  view.text_changed = flag_or(value, "textChanged", false);
  view.asking = flag_or(value, "asking", false);
  return std::optional<session::TemplateView>(std::move(view));
}

Read<BarCatalogueCase> case_(const JsonValue& value) {
  Script script;
  auto steps = document::with(value, "steps", document::array);
  if (!steps) return refused();
  for (const auto& step : **steps) {
    if (!script.take(step)) return refused();
  }
  auto id = document::with(value, "id", document::text);
  if (!id) return refused();
  auto level = optional_count(value, "level");
  if (!level) return refused();
  return BarCatalogueCase{.id = std::move(*id), .state = script.state(), .level = level->value_or(0)};
}

Read<std::vector<BarCatalogueCase>> catalogue(std::string_view text) {
  auto scanned = document::scan(text);
  if (!scanned) return refused();
  auto format = document::with(*scanned, "format", document::text);
  if (!format || *format != format_tag) return refused();
  auto cases = document::with(*scanned, "cases", document::array);
  if (!cases) return refused();
  std::vector<BarCatalogueCase> entries;
  for (const auto& element : **cases) {
    auto entry = case_(element);
    if (!entry) return refused();
    entries.push_back(std::move(*entry));
  }
  return entries;
}

}  // namespace velunor::features::bar::fixture
