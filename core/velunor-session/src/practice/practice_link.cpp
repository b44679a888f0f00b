#include "velunor/session/practice/practice_link.hpp"

#include <variant>

namespace velunor::session::practice {

namespace generated = protocol::generated;

void PracticeLink::attach(std::shared_ptr<PracticeReport> report) {
  std::shared_ptr<PracticeReport> released;
  {
    const std::lock_guard lock(report_mutex_);
    released = std::exchange(report_, std::move(report));
  }
  forget_sent();
}

void PracticeLink::detach() {
  std::shared_ptr<PracticeReport> released;
  {
    const std::lock_guard lock(report_mutex_);
    released = std::exchange(report_, nullptr);
  }
  forget_sent();
}

bool PracticeLink::reporting() const { return report() != nullptr; }

std::shared_ptr<PracticeReport> PracticeLink::report() const {
  const std::lock_guard lock(report_mutex_);
  return report_;
}

void PracticeLink::forget_sent() {
  const std::lock_guard lock(sent_mutex_);
  last_sent_.reset();
}

void PracticeLink::send(const PracticeProgress& progress) {
  {
    const std::lock_guard lock(sent_mutex_);
    if (last_sent_ == progress) return;
    last_sent_ = progress;
  }
  if (const auto receiver = report()) receiver->progress(progress);
}

void PracticeLink::observe(const DictationPhase& phase) {
  std::visit(
      [&](const auto& p) {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, DictationPhase::Listening>) {
          send(PracticeProgress{PracticeProgress::Listening{}});
        } else if constexpr (std::is_same_v<P, DictationPhase::Writing> ||
                             std::is_same_v<P, DictationPhase::Previewing> ||
                             std::is_same_v<P, DictationPhase::Executing>) {
          send(PracticeProgress{PracticeProgress::Writing{}});
        } else if constexpr (std::is_same_v<P, DictationPhase::Idle>) {
          forget_sent();
        }
      },
      phase.value);
}

void PracticeLink::ended(const DictationTerminal& terminal, const PracticeSummary& summary) {
  forget_sent();
  if (const auto receiver = report()) receiver->progress(progress_of(terminal, summary));
}

PracticeProgress progress_of(const DictationTerminal& terminal, const PracticeSummary& summary) {
  if (std::holds_alternative<DictationCancel>(terminal.value)) return PracticeProgress{PracticeProgress::Cancelled{}};
  if (const auto* failure = std::get_if<DictationFailure>(&terminal.value)) {
    return PracticeProgress::failed(std::holds_alternative<DictationFailure::Offline>(failure->value)
                                        ? PracticeFailure::offline
                                        : PracticeFailure::unavailable);
  }
  if (const auto* refusal = std::get_if<DictationRefusal>(&terminal.value)) {
    if (std::holds_alternative<DictationRefusal::MicrophoneBlocked>(refusal->value)) {
      return PracticeProgress::failed(PracticeFailure::microphoneBlocked);
    }
    if (std::holds_alternative<target::TargetRefusal>(refusal->value) ||
        std::holds_alternative<DictationRefusal::OutsidePractice>(refusal->value)) {
      return PracticeProgress::failed(PracticeFailure::elsewhere);
    }
    return PracticeProgress::failed(PracticeFailure::unavailable);
  }
  switch (std::get<generated::SessionOutcome>(terminal.value).value()) {
    case generated::SessionOutcome::Applied:
      return PracticeProgress::inserted(summary.words.value_or(0), summary.duration.value_or(async::Duration{}));
    case generated::SessionOutcome::Failed:
      return PracticeProgress::failed(summary.local_failure &&
                                              *summary.local_failure == generated::ActionFailureReason::permissionDenied
                                          ? PracticeFailure::untrusted
                                          : PracticeFailure::unavailable);
    case generated::SessionOutcome::Stale:
      return PracticeProgress::failed(PracticeFailure::moved);
    case generated::SessionOutcome::Rejected:
      return PracticeProgress::failed(summary.rejection &&
                                              *summary.rejection == generated::ActionRejectionReason::emptyTranscript
                                          ? PracticeFailure::nothingHeard
                                          : PracticeFailure::unavailable);
    case generated::SessionOutcome::Unverified:
      break;
  }
  return PracticeProgress::failed(PracticeFailure::unavailable);
}

std::ostream& operator<<(std::ostream& out, const PracticeLink& link) {
  return out << "PracticeLink { reporting: " << (link.reporting() ? "true" : "false") << " }";
}

}  // namespace velunor::session::practice
