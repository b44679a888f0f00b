#include "velunor/features/bar/bar_model.hpp"

#include <type_traits>
#include <utility>
#include <variant>

#include "velunor/features/bar/bar_endings.hpp"
#include "velunor/features/bar/split_partial.hpp"
#include "velunor/features/context/hold_key.hpp"
#include "velunor/protocol/copy/vocabulary.hpp"
#include "velunor/protocol/text/utf16.hpp"

namespace velunor::features::bar {

namespace {

using protocol::generated::RequestedOperation;
using protocol::generated::SessionOutcome;
using protocol::generated::TemplateNote;
using session::DictationPhase;

constexpr std::chrono::seconds end_delay{5};
constexpr std::chrono::seconds template_delay{8};
constexpr std::chrono::seconds short_delay{3};

std::optional<std::chrono::seconds> delay_of(const BarDrawn& drawn) {
  if (drawn.is_end()) return end_delay;
  if (const auto* frame = std::get_if<BarDrawn::TemplateFrame>(&drawn.value)) {
    return frame->held.kind == BarHeldTemplateKind::kept ? short_delay : template_delay;
  }
  if (drawn.is<BarDrawn::TemplateNoteFrame>()) return short_delay;
  return std::nullopt;
}

bool is_kept(const BarDrawn& drawn) {
  const auto* frame = std::get_if<BarDrawn::TemplateFrame>(&drawn.value);
  return frame != nullptr && frame->held.kind == BarHeldTemplateKind::kept;
}

std::optional<session::DictationAttemptId> attempt_of(const DictationPhase& phase) {
  return std::visit(
      [](const auto& which) -> std::optional<session::DictationAttemptId> {
        if constexpr (std::is_same_v<std::decay_t<decltype(which)>, DictationPhase::Idle>) {
          return std::nullopt;
        } else {
          return which.attempt;
        }
      },
      phase.value);
}

std::optional<std::string> utf8_of(const std::optional<std::u16string>& text) {
  if (!text) return std::nullopt;
  return protocol::text::utf8_from_utf16(*text);
}

// The replace shortcut is the hold key with one modifier more: shift for the
// option keys and control-space, option for every other key.
std::vector<std::string> replace_chips(context::HoldKey key) {
  using K = context::HoldKey;
  const K::Case which = key.value();
  const bool adds_shift =
      which == K::optionSpace || which == K::rightOption || which == K::controlSpace || which == K::leftOption;
  const auto& words = protocol::copy::words();
  std::vector<std::string> chips{std::string(adds_shift ? words.shift : words.option)};
  for (std::string& cap : context::caps(key)) chips.push_back(std::move(cap));
  return chips;
}

}  // namespace

void BarModel::held(std::optional<session::TemplateView> view) { held_template_ = std::move(view); }

void BarModel::show_with(BarDrawn drawn, bool held, bool sounds, Effects& effects) {
  held_ = held;
  effects.push_back({BarEffect::CancelExpiry{}});
  expiry_deferred_ = false;
  ++generation_;
  const bool was_listening = drawn_.is<BarDrawn::Listening>();
  drawn_ = std::move(drawn);
  const bool listening = drawn_.is<BarDrawn::Listening>();
  if (sounds && was_listening && !listening) effects.push_back({BarEffect::Play{BarSound::stop}});
  if (sounds && listening && !was_listening) effects.push_back({BarEffect::Play{BarSound::start}});
  // A frame that is not held stays up while a recovery is offered, so the
  // user can still copy their text.
  if (const auto delay = delay_of(drawn_); delay && (held_ || !recovery_available_)) {
    effects.push_back({BarEffect::Expire{.generation = generation_, .delay = *delay}});
  }
}

void BarModel::rest(bool sounds, bool hides_when_idle, Effects& effects) {
  effects.push_back({BarEffect::CancelExpiry{}});
  expiry_deferred_ = false;
  ++generation_;
  summary_.reset();
  clipboard_report_.reset();
  replacing_.reset();
  preview_wording_.reset();
  preview_replacing_.reset();
  const bool was_listening = drawn_.is<BarDrawn::Listening>();
  drawn_ = armed_ && !hides_when_idle ? BarDrawn{BarDrawn::Dormant{}} : BarDrawn{BarDrawn::Hidden{}};
  if (sounds && was_listening) effects.push_back({BarEffect::Play{BarSound::stop}});
}

bool BarModel::adopt(session::DictationAttemptId attempt) {
  if (attempt_ && attempt < *attempt_) return false;
  if (!attempt_ || *attempt_ < attempt) {
    attempt_ = attempt;
    held_ = false;
    executing_ = false;
    tap_shows_template_ = false;
    summary_.reset();
    clipboard_report_.reset();
    last_partial_.reset();
    replacing_.reset();
    preview_wording_.reset();
    preview_replacing_.reset();
    tap_pending_.reset();
  }
  return true;
}

BarDrawn BarModel::ended(BarDrawn drawn, const ReplacementShortcut& replacement) {
  preview_wording_.reset();
  const bool replacing = replacing_ || (summary_ && summary_->operation == RequestedOperation::replaceSelection);
  if (replacing) {
    return for_replacement(std::move(drawn), replacing_ ? replacing_->application : summary_application());
  }
  const auto* failure = std::get_if<BarDrawn::Failure>(&drawn.value);
  const auto* registered = std::get_if<ReplacementShortcut::registered>(&replacement.value);
  if (failure != nullptr && failure->code == BarFailure::SelectionNotReplaceable && registered != nullptr) {
    return BarDrawn{BarDrawn::ReplaceHint{replace_chips(registered->key)}};
  }
  return drawn;
}

BarDrawn BarModel::template_of(const session::TemplateView& view, const ReplacementShortcut& replacement) const {
  const bool registered = std::holds_alternative<ReplacementShortcut::registered>(replacement.value);
  return BarDrawn{BarDrawn::TemplateFrame{BarHeldTemplate::of(view, template_application_, registered)}};
}

void BarModel::template_changed(const BarLocalValues& values, Effects& effects) {
  const bool after_tap = std::exchange(tap_shows_template_, false);
  const bool template_drawn = drawn_.is<BarDrawn::TemplateFrame>();
  if (!held_template_) {
    template_application_.reset();
    if (template_drawn && !is_kept(drawn_)) rest(values.sounds, values.hides_when_idle, effects);
    return;
  }
  BarDrawn candidate = template_of(*held_template_, values.replacement);
  const bool asks = held_template_->asking;
  const bool show = (drawn_.is_rest() && (asks || after_tap)) ||
                    (template_drawn && candidate != drawn_ && (!is_kept(drawn_) || asks));
  if (show) show_with(std::move(candidate), true, values.sounds, effects);
}

std::optional<std::string> BarModel::summary_application() const {
  return summary_ ? summary_->application_name : std::nullopt;
}

BarModel::Effects BarModel::reduce(const BarInput& input, const BarLocalValues& values) {
  hold_key_name_ = values.hold_key ? std::optional<std::string>(context::name(*values.hold_key)) : std::nullopt;
  escape_cancels_ = values.escape_cancels;
  Effects effects;
  std::visit(
      [&](const auto& which) {
        using C = std::decay_t<decltype(which)>;
        if constexpr (std::is_same_v<C, BarInput::Phase>) {
          phase(which.phase, values, effects);
        } else if constexpr (std::is_same_v<C, BarInput::Started>) {
          const bool held_before = held_;
          if (!adopt(which.attempt)) return;
          replacing_.reset();
          if (which.start.operation == RequestedOperation::replaceSelection) {
            replacing_ =
                BarReplacing{.application = which.start.application_name, .words = which.start.replacing_words};
          }
          if (which.start.may_tap) {
            // Until the press turns out to be a hold, the bar keeps what it
            // showed, held or not.
            tap_pending_ = which.attempt;
            held_ = held_before;
          }
        } else if constexpr (std::is_same_v<C, BarInput::Summary>) {
          if (adopt(which.attempt)) summary_ = which.summary;
        } else if constexpr (std::is_same_v<C, BarInput::Recovery>) {
          const bool was = std::exchange(recovery_available_, which.can_copy);
          if (which.can_copy && !held_) {
            effects.push_back({BarEffect::CancelExpiry{}});
            expiry_deferred_ = false;
            ++generation_;
            if (drawn_.is_rest())
              show_with(BarDrawn{BarDrawn::Failure{BarFailure::WriteUnconfirmed}}, false, values.sounds, effects);
          } else if (!which.can_copy && was && !held_) {
            rest(values.sounds, values.hides_when_idle, effects);
          }
        } else if constexpr (std::is_same_v<C, BarInput::Clipboard>) {
          if (executing_) clipboard_report_ = which.report;
        } else if constexpr (std::is_same_v<C, BarInput::Ended>) {
          const bool ours = warning_ && warning_attempt_ == which.end.attempt;
          effects.push_back({BarEffect::AttemptEnded{
              .end = which.end, .warning = ours ? *warning_ : session::reliability::ReliabilityWarningReport{}}});
        } else if constexpr (std::is_same_v<C, BarInput::Intent>) {
          intent(which.intent, values, effects);
        } else if constexpr (std::is_same_v<C, BarInput::Expired>) {
          if (which.generation != generation_) return;
          if (hovering_) {
            expiry_deferred_ = true;
          } else {
            rest(values.sounds, values.hides_when_idle, effects);
          }
        } else if constexpr (std::is_same_v<C, BarInput::RecoveryCopied>) {
          if (which.copied) recovery_copied(values, effects);
        } else if constexpr (std::is_same_v<C, BarInput::TemplateChanged>) {
          template_changed(values, effects);
        } else if constexpr (std::is_same_v<C, BarInput::HoldConfirmed>) {
          if (tap_pending_ != which.attempt) return;
          tap_pending_.reset();
          std::optional<BarPartial> partial;
          if (last_partial_ && values.shows_words) partial = split_partial(*last_partial_, std::nullopt);
          show_with(BarDrawn{BarDrawn::Listening{
                        .partial = std::move(partial), .hold_key_name = hold_key_name_, .replacing = replacing_}},
                    false, values.sounds, effects);
        } else if constexpr (std::is_same_v<C, BarInput::Switched>) {
          switch_in_flight_ = false;
          if (which.outcome == session::SwitchOutcome::unavailable) {
            if (drawn_.is<BarDrawn::TemplateFrame>()) rest(values.sounds, values.hides_when_idle, effects);
          } else {
            template_changed(values, effects);
          }
        } else if constexpr (std::is_same_v<C, BarInput::AnswerLate>) {
          // Only the writing frame of that attempt says the words are
          // still coming.
          if (attempt_ == which.attempt && drawn_.is<BarDrawn::Writing>()) writing_late_ = true;
        } else {
          static_assert(std::is_same_v<C, BarInput::AlternativeCopied>);
          const auto asked = std::exchange(alternative_copy_, std::nullopt);
          if (asked && *asked == generation_ && which.copied) rest(values.sounds, values.hides_when_idle, effects);
        }
      },
      input.value);
  return effects;
}

void BarModel::recovery_copied(const BarLocalValues& values, Effects& effects) {
  const bool was = std::exchange(recovery_available_, false);
  if (was && !held_) rest(values.sounds, values.hides_when_idle, effects);
}

void BarModel::intent(const BarIntent& intent, const BarLocalValues& values, Effects& effects) {
  using I = BarIntent;
  using ports::ShellDestination;
  std::visit(
      [&](const auto& which) {
        using C = std::decay_t<decltype(which)>;
        if constexpr (std::is_same_v<C, I::hover>) {
          hovering_ = which.inside;
          if (!which.inside && expiry_deferred_) rest(values.sounds, values.hides_when_idle, effects);
        } else if constexpr (std::is_same_v<C, I::openMicrophoneSettings>) {
          effects.push_back({BarEffect::OpenPane{PlatformSettingsPane::microphone}});
        } else if constexpr (std::is_same_v<C, I::openAccessibilitySettings>) {
          effects.push_back({BarEffect::OpenPane{PlatformSettingsPane::accessibility}});
        } else if constexpr (std::is_same_v<C, I::signIn>) {
          effects.push_back({BarEffect::Navigate{ShellDestination::setup}});
        } else if constexpr (std::is_same_v<C, I::update>) {
          effects.push_back({BarEffect::Navigate{ShellDestination::update}});
        } else if constexpr (std::is_same_v<C, I::useClipboard>) {
          effects.push_back({BarEffect::Navigate{ShellDestination::settingsPrivacy}});
        } else if constexpr (std::is_same_v<C, I::appSettings>) {
          effects.push_back({BarEffect::Navigate{ShellDestination::settingsApps}});
        } else if constexpr (std::is_same_v<C, I::copyText>) {
          effects.push_back({BarEffect::CopyRecovery{}});
        } else if constexpr (std::is_same_v<C, I::dismissRecovery>) {
          effects.push_back({BarEffect::DismissRecovery{}});
          recovery_copied(values, effects);
        } else if constexpr (std::is_same_v<C, I::preferencesChanged>) {
          edge_ = values.edge;
          if (drawn_.is_rest()) rest(values.sounds, values.hides_when_idle, effects);
        } else if constexpr (std::is_same_v<C, I::switchTemplate>) {
          if (switch_in_flight_) return;
          switch_in_flight_ = true;
          effects.push_back({BarEffect::SwitchTemplate{}});
        } else if constexpr (std::is_same_v<C, I::copyTemplateAlternative>) {
          alternative_copy_ = generation_;
          effects.push_back({BarEffect::CopyAlternative{}});
        } else if constexpr (std::is_same_v<C, I::learningStop>) {
          effects.push_back({BarEffect::AnswerLearning{true}});
          rest(values.sounds, values.hides_when_idle, effects);
        } else if constexpr (std::is_same_v<C, I::learningKeep>) {
          effects.push_back({BarEffect::AnswerLearning{false}});
          if (const auto* frame = std::get_if<BarDrawn::TemplateFrame>(&drawn_.value)) {
            show_with(BarDrawn{BarDrawn::TemplateFrame{frame->held.kept()}}, true, values.sounds, effects);
          }
        } else {
          static_assert(std::is_same_v<C, I::heardCopied>);
          if (!drawn_.is<BarDrawn::Listening>()) {
            show_with(BarDrawn{BarDrawn::TemplateNoteFrame{{BarTemplateNoteKind::CopiedInstead{}}}}, true,
                      values.sounds, effects);
          }
        }
      },
      intent.value);
}

void BarModel::end_with(session::DictationAttemptId attempt, BarDrawn drawn, const BarLocalValues& values,
                        Effects& effects) {
  drawn = ended(std::move(drawn), values.replacement);
  warning_attempt_ = attempt;
  warning_ = drawn.reliability_warning();
  show_with(std::move(drawn), false, values.sounds, effects);
}

void BarModel::completed_with(session::DictationAttemptId attempt, SessionOutcome outcome, const BarLocalValues& values,
                              Effects& effects) {
  BarDrawn drawn = ended(completed(outcome, summary_, clipboard_report_, values.clipboard_consent), values.replacement);
  warning_attempt_ = attempt;
  warning_ = drawn.reliability_warning();
  if (!drawn.is<BarDrawn::Hidden>()) {
    show_with(std::move(drawn), false, values.sounds, effects);
    return;
  }
  // A success: nothing is left to recover, and the bar says only what the
  // template did.
  held_ = true;
  if (held_template_) {
    template_application_ = summary_application();
    show_with(template_of(*held_template_, values.replacement), true, values.sounds, effects);
    return;
  }
  std::optional<BarTemplateNoteKind> note;
  if (summary_ && summary_->template_note) {
    switch (summary_->template_note->value()) {
      case TemplateNote::newMessageOnly:
        note = BarTemplateNoteKind{BarTemplateNoteKind::NewMessageOnly{}};
        break;
      case TemplateNote::notInThisApp:
        if (summary_->application_name && !summary_->application_name->empty()) {
          note = BarTemplateNoteKind{BarTemplateNoteKind::NotInApp{*summary_->application_name}};
        }
        break;
      case TemplateNote::couldNotApply:
        note = BarTemplateNoteKind{BarTemplateNoteKind::CouldNotApply{}};
        break;
    }
  }
  if (note) {
    show_with(BarDrawn{BarDrawn::TemplateNoteFrame{std::move(*note)}}, true, values.sounds, effects);
  } else {
    rest(values.sounds, values.hides_when_idle, effects);
  }
}

bool BarModel::taken_as_tap(session::DictationAttemptId attempt, const DictationPhase& phase,
                            const BarLocalValues& values, Effects& effects) {
  if (const auto* listening = std::get_if<DictationPhase::Listening>(&phase.value)) {
    last_partial_ = utf8_of(listening->partial);
    return true;
  }
  const auto* cancelled = std::get_if<DictationPhase::Cancelled>(&phase.value);
  if (cancelled != nullptr && cancelled->cancel == session::DictationCancel::HoldCancelled) {
    // The press was a tap: it may bring back the held template's offer.
    tap_pending_.reset();
    warning_attempt_ = attempt;
    warning_ = session::reliability::ReliabilityWarningReport{};
    last_partial_.reset();
    tap_shows_template_ = true;
    if (drawn_.is_rest() && held_template_ && held_template_->copy_offered) {
      show_with(template_of(*held_template_, values.replacement), true, values.sounds, effects);
    }
    return true;
  }
  tap_pending_.reset();
  return false;
}

void BarModel::listening(const DictationPhase::Listening& which, const BarLocalValues& values, Effects& effects) {
  std::optional<BarPartial> partial;
  if (which.partial) {
    std::string text = protocol::text::utf8_from_utf16(*which.partial);
    BarPartial split = split_partial(text, last_partial_);
    last_partial_ = std::move(text);
    if (values.shows_words) partial = std::move(split);
  } else {
    last_partial_.reset();
  }
  show_with(BarDrawn{BarDrawn::Listening{
                .partial = std::move(partial), .hold_key_name = hold_key_name_, .replacing = replacing_}},
            false, values.sounds, effects);
}

void BarModel::previewing(const DictationPhase::Previewing& which, const BarLocalValues& values, Effects& effects) {
  std::optional<std::string> wording;
  if (values.shows_words) wording = protocol::text::utf8_from_utf16(which.replacement);
  BarReplacing replacing = replacing_ ? *replacing_ : BarReplacing{.application = summary_application(), .words = {}};
  preview_wording_ = wording;
  preview_replacing_ = replacing;
  show_with(BarDrawn{BarDrawn::Previewing{
                .wording = std::move(wording), .replacing = std::move(replacing), .cancelable = true}},
            false, values.sounds, effects);
}

void BarModel::executing(const BarLocalValues& values, Effects& effects) {
  executing_ = true;
  if (preview_replacing_) {
    show_with(BarDrawn{BarDrawn::Previewing{
                  .wording = preview_wording_, .replacing = *preview_replacing_, .cancelable = false}},
              false, values.sounds, effects);
  } else {
    show_with(BarDrawn{BarDrawn::Writing{.replacing = replacing_, .cancelable = false}}, false, values.sounds, effects);
  }
}

void BarModel::phase(const DictationPhase& phase, const BarLocalValues& values, Effects& effects) {
  const auto attempt = attempt_of(phase);
  if (attempt && !adopt(*attempt)) return;
  // Whatever the session says next answers what was late (the final text,
  // the action, the end); a late answer is told again if it comes late
  // once more.
  writing_late_ = false;

  if (attempt && tap_pending_ == attempt && taken_as_tap(*attempt, phase, values, effects)) return;

  if (!std::holds_alternative<DictationPhase::Listening>(phase.value)) last_partial_.reset();

  std::visit(
      [&](const auto& which) {
        using C = std::decay_t<decltype(which)>;
        if constexpr (std::is_same_v<C, DictationPhase::Idle>) {
          armed_ = which.armed;
          const bool keep = drawn_.is_end() || drawn_.is_template() || (recovery_available_ && !held_);
          if (!keep) rest(values.sounds, values.hides_when_idle, effects);
        } else if constexpr (std::is_same_v<C, DictationPhase::Listening>) {
          listening(which, values, effects);
        } else if constexpr (std::is_same_v<C, DictationPhase::Writing>) {
          show_with(BarDrawn{BarDrawn::Writing{.replacing = replacing_, .cancelable = !executing_}}, false,
                    values.sounds, effects);
        } else if constexpr (std::is_same_v<C, DictationPhase::Previewing>) {
          previewing(which, values, effects);
        } else if constexpr (std::is_same_v<C, DictationPhase::Executing>) {
          executing(values, effects);
        } else if constexpr (std::is_same_v<C, DictationPhase::Completed>) {
          completed_with(which.attempt, which.outcome, values, effects);
        } else if constexpr (std::is_same_v<C, DictationPhase::Cancelled>) {
          warning_attempt_ = which.attempt;
          warning_ = session::reliability::ReliabilityWarningReport{};
          rest(values.sounds, values.hides_when_idle, effects);
        } else if constexpr (std::is_same_v<C, DictationPhase::Failed>) {
          end_with(which.attempt, BarDrawn{BarDrawn::Failure{failure_of(which.failure, executing_)}}, values, effects);
        } else {
          static_assert(std::is_same_v<C, DictationPhase::Refused>);
          end_with(which.attempt, refused(which.refusal, summary_application()), values, effects);
        }
      },
      phase.value);
}

}  // namespace velunor::features::bar
