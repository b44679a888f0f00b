#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "velunor/async/duration.hpp"
#include "velunor/features/context/hold_key.hpp"
#include "velunor/features/generated/settings_ports.hpp"
#include "velunor/features/generated/setup_screen.hpp"
#include "velunor/features/ports/permission_status.hpp"
#include "velunor/features/setup/effect.hpp"
#include "velunor/session/practice/practice_progress.hpp"

namespace velunor::features::setup::first_dictation {

// What the practice notice reports: a refused key, one of the practice's
// own failures, or a key that could not be listened for.
struct PracticeProblem {
  struct Conflict {
    generated::KeyConflict conflict;
    friend bool operator==(const Conflict&, const Conflict&) = default;
  };
  struct Failure {
    session::practice::PracticeFailure failure;
    friend bool operator==(const Failure&, const Failure&) = default;
  };
  struct Failed {
    friend bool operator==(const Failed&, const Failed&) = default;
  };
  std::variant<Conflict, Failure, Failed> value;
  friend bool operator==(const PracticeProblem&, const PracticeProblem&) = default;
};

// The practice block as the done page shows it.
struct PracticePage {
  generated::FirstDictationPhase phase = generated::FirstDictationPhase::ready;
  std::optional<std::string> status;
  std::string field_label;
  std::optional<generated::SetupScreenNotice> notice;
  std::vector<generated::SetupScreenControl> controls;
  std::uint64_t field_generation = 0;
};

// What the user's answer on the practice means for the flow.
enum class Verdict : std::uint8_t { stay, practised, skipped, retry, openAccessibility, openMicrophone, changeKey };

// The result line of an inserted practice: "3 words in 2 seconds".
std::string result_line(std::uint32_t words, async::Duration duration);

// The practice box of the done page: a practice dictation into the box,
// armed again after every try until the step is left.
class FirstDictationStep {
 public:
  explicit FirstDictationStep(bool has_practice_port) : has_practice_port_(has_practice_port) {}

  std::optional<PracticePage> page() const;
  std::vector<generated::SetupScreenControl> controls() const;

  // Whether a practice started.
  bool enter(std::optional<context::HoldKey> key, ports::AccessibilityTrust trust, effect::SetupEffects& out);
  void leave(effect::SetupEffects& out) { reset(out); }
  Verdict perform(generated::SetupFirstDictationIntent intent, effect::SetupEffects& out);
  void progress(std::uint64_t generation, const session::practice::PracticeProgress& progress);
  void hotkey_changed(const generated::KeyRegistration& registration);

  bool running() const noexcept { return running_; }
  std::uint64_t generation() const noexcept { return generation_; }
  std::uint64_t field_generation() const noexcept { return field_generation_; }

 private:
  enum class Phase : std::uint8_t { none, ready, listening, writing, done };

  void reset(effect::SetupEffects& out);
  std::optional<generated::SetupScreenControl> problem_control(bool practised) const;
  std::string notice_message() const;

  bool has_practice_port_;
  Phase phase_ = Phase::none;
  std::uint32_t words_ = 0;
  async::Duration duration_;
  std::uint64_t generation_ = 0;
  std::uint64_t field_generation_ = 0;
  bool practised_ = false;
  bool running_ = false;
  std::optional<PracticeProblem> problem_;
  context::HoldKey key_ = context::HoldKey::fn;
};

}  // namespace velunor::features::setup::first_dictation
