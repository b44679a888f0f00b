#include "velunor/features/setup/first_dictation.hpp"

#include "velunor/features/settings/recording/conflict_sentence.hpp"
#include "velunor/features/setup/state.hpp"
#include "velunor/protocol/copy/catalogue.hpp"

namespace velunor::features::setup::first_dictation {

namespace {

namespace g = generated;
namespace copy = protocol::copy;
using session::practice::PracticeFailure;
using session::practice::PracticeOutcome;
using session::practice::PracticeProgress;
using Intent = g::SetupFirstDictationIntent;
using R = g::KeyRegistration;

bool untrusted(const std::optional<PracticeProblem>& problem) {
  if (!problem) return false;
  const auto* f = std::get_if<PracticeProblem::Failure>(&problem->value);
  return f && f->failure == PracticeFailure::untrusted;
}

// A practice failure other than a missing trust: a later registration
// never clears it.
bool practice_failure(const std::optional<PracticeProblem>& problem) {
  return problem && std::holds_alternative<PracticeProblem::Failure>(problem->value) && !untrusted(problem);
}

}  // namespace

std::string result_line(std::uint32_t words, async::Duration duration) {
  // Halves round away from zero: 1.5 s reads as 2.
  const bool half_up = duration.subsec_nanos() >= async::Duration::nanos_per_second / 2;
  std::uint64_t seconds = duration.seconds() + (half_up ? 1 : 0);
  if (seconds < 1) seconds = 1;
  const auto shown = static_cast<std::int64_t>(std::min<std::uint64_t>(seconds, INT64_MAX));
  if (shown <= 1) return words == 1 ? "1 word in 1 second" : copy::first_dictation_result_one_second(words);
  return words == 1 ? copy::first_dictation_result_one_word(shown) : copy::first_dictation_result(words, shown);
}

std::optional<g::SetupScreenControl> FirstDictationStep::problem_control(bool practised) const {
  if (!problem_) return std::nullopt;
  const char* id = "setup.firstDictation.tryAgain";
  std::string title = "Try again";
  Intent intent = Intent::tryAgain;
  const bool opens_settings = copy::words().opens_settings;
  if (std::holds_alternative<PracticeProblem::Conflict>(problem_->value)) {
    id = "setup.firstDictation.changeKey", title = "Choose another key", intent = Intent::changeKey;
  } else if (std::holds_alternative<PracticeProblem::Failed>(problem_->value)) {
    id = "setup.firstDictation.retryHotkey", title = "Try again", intent = Intent::retryHotkey;
  } else {
    const auto failure = std::get<PracticeProblem::Failure>(problem_->value).failure;
    if (failure == PracticeFailure::untrusted && opens_settings) {
      id = "setup.firstDictation.openSettings", title = copy::open_settings(), intent = Intent::openSettings;
    } else if (failure == PracticeFailure::microphoneBlocked && opens_settings) {
      id = "setup.firstDictation.openMicrophone", title = copy::open_settings(), intent = Intent::openMicrophone;
    }
  }
  return state::control(id, std::move(title), practised ? state::secondary() : state::primary(),
                        state::screen_intent(intent), true);
}

std::vector<g::SetupScreenControl> FirstDictationStep::controls() const {
  if (phase_ == Phase::none) return {};
  const auto next = [&](bool enabled) {
    return state::control("setup.firstDictation.continue", "Continue", state::primary(),
                          state::screen_intent(Intent::continueSetup), enabled);
  };
  if (!problem_) return {next(practised_ && phase_ != Phase::listening && phase_ != Phase::writing)};
  if (!practised_) {
    return {state::control("setup.firstDictation.skip", "Skip for now", state::quiet(),
                           state::screen_intent(Intent::skip), true),
            *problem_control(false)};
  }
  return {*problem_control(true), next(true)};
}

std::string FirstDictationStep::notice_message() const {
  if (const auto* c = std::get_if<PracticeProblem::Conflict>(&problem_->value)) {
    return settings::recording::conflict_sentence(key_, c->conflict);
  }
  if (std::holds_alternative<PracticeProblem::Failed>(problem_->value)) {
    return copy::completion_failed(context::name(key_));
  }
  switch (std::get<PracticeProblem::Failure>(problem_->value).failure) {
    case PracticeFailure::untrusted:
      return "Velunor needs Accessibility access to type here.";
    case PracticeFailure::offline:
      return copy::computer_offline();
    case PracticeFailure::unavailable:
      return "Velunor couldn't finish that dictation.";
    case PracticeFailure::nothingHeard:
      return "Velunor didn't hear anything. Hold the key while you speak.";
    case PracticeFailure::elsewhere:
      return "That started outside this box, so nothing changed. Click the box, then try again.";
    case PracticeFailure::moved:
      return "Your cursor moved, so nothing changed";
    case PracticeFailure::microphoneBlocked:
      return copy::microphone_blocked();
  }
  return {};
}

std::optional<PracticePage> FirstDictationStep::page() const {
  if (phase_ == Phase::none) return std::nullopt;
  PracticePage page;
  switch (phase_) {
    case Phase::none:
    case Phase::ready:
      page.phase = g::FirstDictationPhase::ready;
      break;
    case Phase::listening:
      page.phase = g::FirstDictationPhase::listening;
      page.status = "Listening…";
      break;
    case Phase::writing:
      page.phase = g::FirstDictationPhase::writing;
      page.status = "Writing…";
      break;
    case Phase::done:
      page.phase = g::FirstDictationPhase::done;
      page.status = result_line(words_, duration_);
      break;
  }
  page.field_label = "Your first dictation";
  if (problem_) page.notice = g::SetupScreenNotice{"setup.firstDictation.notice", notice_message(), std::nullopt};
  page.controls = controls();
  page.field_generation = field_generation_;
  return page;
}

void FirstDictationStep::reset(effect::SetupEffects& out) {
  if (running_) {
    running_ = false;
    out.push_back(effect::SetupEffect::StopPractice{});
  }
  ++generation_;
  ++field_generation_;
  practised_ = false;
  problem_.reset();
  phase_ = Phase::none;
}

bool FirstDictationStep::enter(std::optional<context::HoldKey> key, ports::AccessibilityTrust trust,
                               effect::SetupEffects& out) {
  reset(out);
  if (!has_practice_port_ || !key) return false;
  key_ = *key;
  phase_ = Phase::ready;
  if (trust == ports::AccessibilityTrust::untrusted)
    problem_ = PracticeProblem{PracticeProblem::Failure{PracticeFailure::untrusted}};
  running_ = true;
  ++generation_;
  out.push_back(effect::SetupEffect::StartPractice{generation_});
  return true;
}

Verdict FirstDictationStep::perform(Intent intent, effect::SetupEffects& out) {
  if (!state::offers(controls(), state::screen_intent(intent))) return Verdict::stay;
  switch (intent) {
    case Intent::continueSetup:
      reset(out);
      return Verdict::practised;
    case Intent::openSettings:
      reset(out);
      return Verdict::openAccessibility;
    case Intent::openMicrophone:
      reset(out);
      return Verdict::openMicrophone;
    case Intent::retryHotkey:
      problem_.reset();
      return Verdict::retry;
    case Intent::changeKey:
      reset(out);
      return Verdict::changeKey;
    case Intent::tryAgain:
      problem_.reset();
      return Verdict::stay;
    case Intent::skip:
      reset(out);
      return Verdict::skipped;
  }
  return Verdict::stay;
}

void FirstDictationStep::progress(std::uint64_t generation, const PracticeProgress& progress) {
  if (generation != generation_ || !running_ || phase_ == Phase::none) return;
  std::visit(
      [&](const auto& p) {
        using T = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<T, PracticeProgress::Listening>) {
          if (!untrusted(problem_)) problem_.reset();
          phase_ = Phase::listening;
        } else if constexpr (std::is_same_v<T, PracticeProgress::Writing>) {
          phase_ = Phase::writing;
        } else if constexpr (std::is_same_v<T, PracticeProgress::Cancelled>) {
          phase_ = Phase::ready;
        } else if (const auto* failed = std::get_if<PracticeOutcome::Failed>(&p.outcome.value)) {
          problem_ = PracticeProblem{PracticeProblem::Failure{failed->failure}};
          phase_ = Phase::ready;
        } else {
          const auto& result = std::get<PracticeOutcome::Inserted>(p.outcome.value).result;
          practised_ = true;
          problem_.reset();
          phase_ = Phase::done;
          words_ = result.words;
          duration_ = result.duration;
        }
      },
      progress.value);
}

void FirstDictationStep::hotkey_changed(const R& registration) {
  if (phase_ == Phase::none) return;
  std::visit(
      [&](const auto& r) {
        using T = std::decay_t<decltype(r)>;
        if constexpr (requires { r.key; }) key_ = r.key;
        if constexpr (std::is_same_v<T, R::rejected>) {
          problem_ = PracticeProblem{PracticeProblem::Conflict{r.conflict}};
        } else if constexpr (std::is_same_v<T, R::untrusted>) {
          problem_ = PracticeProblem{PracticeProblem::Failure{PracticeFailure::untrusted}};
        } else if constexpr (std::is_same_v<T, R::failed>) {
          if (!practice_failure(problem_) && !untrusted(problem_))
            problem_ = PracticeProblem{PracticeProblem::Failed{}};
        } else if constexpr (std::is_same_v<T, R::registered>) {
          if (!practice_failure(problem_)) problem_.reset();
        }
      },
      registration.value);
}

}  // namespace velunor::features::setup::first_dictation
