#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "velunor/features/bar/bar_drawn.hpp"
#include "velunor/features/bar/bar_effect.hpp"
#include "velunor/features/bar/bar_input.hpp"
#include "velunor/features/bar/bar_replacing.hpp"
#include "velunor/features/bar/records.hpp"
#include "velunor/session/attempt/phase.hpp"
#include "velunor/session/ports/observer.hpp"
#include "velunor/session/reliability/warning_report.hpp"
#include "velunor/session/session/template_held.hpp"

namespace velunor::features::bar {

// The floating dictation bar's logic: what it draws and what it remembers of
// the attempt in progress. Every input arrives stamped with the per-device
// values read for it, and leaves as effects for the host to run; the model
// reads no clock, port or preference itself and holds no lock.
class BarModel {
 public:
  using Effects = std::vector<BarEffect>;

  // Folds one input. `values` were read for this input; the hold key's name
  // and the Escape setting are taken from them before anything else.
  Effects reduce(const BarInput& input, const BarLocalValues& values);

  // The display record of what the bar draws now.
  BarState state() const;

  // Replaces the session's held template; the host does so with the template
  // read for every input before reducing it.
  void held(std::optional<session::TemplateView> view);

  // The steps the reducer is made of, shared with the phone keyboard's bar.

  // Draws a frame (held frames are not dropped for a recovery line) and arms
  // its expiry; plays the start or stop sound when listening begins or ends.
  void show_with(BarDrawn drawn, bool held, bool sounds, Effects& effects);
  // Back to rest: dormant when armed and shown while idle, else hidden; the
  // attempt's summary, clipboard report and replacement are forgotten.
  void rest(bool sounds, bool hides_when_idle, Effects& effects);
  // Follows `attempt` when it is the first or a newer one, forgetting the old
  // attempt; false for an older attempt, whose input is to be dropped.
  bool adopt(session::DictationAttemptId attempt);
  // The end frame as this attempt shows it: a replacement's own wording, or
  // the replace shortcut's hint for a selection that cannot be typed over.
  BarDrawn ended(BarDrawn drawn, const ReplacementShortcut& replacement);
  // The template frame of a held template.
  BarDrawn template_of(const session::TemplateView& view, const ReplacementShortcut& replacement) const;
  // Shows, updates or drops the template frame after the held template
  // changed.
  void template_changed(const BarLocalValues& values, Effects& effects);

  const BarDrawn& drawn() const noexcept { return drawn_; }
  std::uint64_t generation() const noexcept { return generation_; }

 private:
  void phase(const session::DictationPhase& phase, const BarLocalValues& values, Effects& effects);
  // A phase of the attempt whose press may still be a tap: a listening one
  // keeps only its words, and a hold cancelled was the tap, which may bring
  // back the held template's offer. False once the press is no tap, and the
  // phase is shown as any other.
  bool taken_as_tap(session::DictationAttemptId attempt, const session::DictationPhase& phase,
                    const BarLocalValues& values, Effects& effects);
  // The listening frame with the words heard so far, as the settings show
  // them.
  void listening(const session::DictationPhase::Listening& which, const BarLocalValues& values, Effects& effects);
  // The replacement's preview, kept for the frame while it is executed.
  void previewing(const session::DictationPhase::Previewing& which, const BarLocalValues& values, Effects& effects);
  // The preview or the writing frame while the action is executed, no
  // longer cancelable.
  void executing(const BarLocalValues& values, Effects& effects);
  void intent(const BarIntent& intent, const BarLocalValues& values, Effects& effects);
  void recovery_copied(const BarLocalValues& values, Effects& effects);
  // The warning, shown frame and hold of an attempt that ended.
  void end_with(session::DictationAttemptId attempt, BarDrawn drawn, const BarLocalValues& values, Effects& effects);
  void completed_with(session::DictationAttemptId attempt, protocol::generated::SessionOutcome outcome,
                      const BarLocalValues& values, Effects& effects);
  std::optional<std::string> summary_application() const;

  std::optional<session::DictationAttemptId> attempt_;
  // The attempt whose press may still be a tap: its listening frame waits.
  std::optional<session::DictationAttemptId> tap_pending_;
  // The generation at which the template's other version was asked for.
  std::optional<std::uint64_t> alternative_copy_;
  std::optional<std::string> hold_key_name_;
  // The previous partial text of this attempt.
  std::optional<std::string> last_partial_;
  std::optional<session::TemplateView> held_template_;
  // The application the template headlines name: that of the last success.
  std::optional<std::string> template_application_;
  std::optional<session::ports::DictationSummary> summary_;
  std::optional<BarReplacing> replacing_;
  // What the previewing frame showed, kept for the executing phase.
  std::optional<std::string> preview_wording_;
  std::optional<BarReplacing> preview_replacing_;
  BarDrawn drawn_{BarDrawn::Hidden{}};
  session::DictationAttemptId warning_attempt_;
  std::optional<session::reliability::ReliabilityWarningReport> warning_;
  // Bumped for every frame shown and every rest; expiries carry it.
  std::uint64_t generation_ = 0;
  std::optional<BarClipboardReport> clipboard_report_;
  BarEdge edge_ = BarEdge::bottom;
  bool escape_cancels_ = true;
  bool recovery_available_ = false;
  // The frame on screen is held: a template, a template note or a success.
  bool held_ = false;
  bool armed_ = false;
  bool executing_ = false;
  bool hovering_ = false;
  bool expiry_deferred_ = false;
  // A tap just happened: the next template change may show its frame.
  bool tap_shows_template_ = false;
  bool switch_in_flight_ = false;
  // The service's answer to the writing frame's attempt is late.
  bool writing_late_ = false;
};

}  // namespace velunor::features::bar
