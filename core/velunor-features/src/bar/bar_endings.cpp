#include "velunor/features/bar/bar_endings.hpp"

#include <type_traits>
#include <variant>

namespace velunor::features::bar {

namespace {

using protocol::generated::ActionFailureReason;
using protocol::generated::ActionRejectionReason;
using protocol::generated::ReliabilityWarningDetail;
using protocol::generated::RequestedOperation;
using protocol::generated::SessionOutcome;

constexpr const char* cannot_access = "Velunor couldn't access this text field";
// A field that says it takes a password: why Velunor stays out of it.
constexpr const char* password_field = "Velunor couldn't access this password field";
constexpr const char* stays_off = "Velunor stays off";

BarDrawn failure(BarFailure code) { return BarDrawn{BarDrawn::Failure{code}}; }

BarDrawn refusal(std::optional<std::string> application, std::string headline, bool app_settings,
                 ReliabilityWarningDetail warning) {
  return BarDrawn{BarDrawn::Refusal{.application = std::move(application),
                                    .headline = std::move(headline),
                                    .app_settings = app_settings,
                                    .warning = warning}};
}

BarDrawn unsupported(std::optional<std::string> application, bool clipboard_helps, bool paste_target) {
  return BarDrawn{BarDrawn::Unsupported{BarUnsupported{
      .application = std::move(application), .clipboard_helps = clipboard_helps, .paste_target = paste_target}}};
}

BarDrawn failed(const std::optional<session::ports::DictationSummary>& summary,
                const std::optional<BarClipboardReport>& report, bool consent) {
  if (!summary || !summary->local_failure) return failure(BarFailure::CannotTypeHere);
  switch (summary->local_failure->value()) {
    case ActionFailureReason::unsupportedAction:
    case ActionFailureReason::capabilityMissing:
      return unsupported(summary->application_name, !consent && report && report->consent_would_help,
                         summary->clipboard_editor_target);
    case ActionFailureReason::secureTarget:
      return refusal(summary->application_name, password_field, false, ReliabilityWarningDetail::passwordField);
    case ActionFailureReason::permissionDenied:
      return failure(BarFailure::AccessibilityOff);
    case ActionFailureReason::targetUnavailable:
    case ActionFailureReason::executionFailed:
      break;
  }
  return failure(BarFailure::CannotTypeHere);
}

BarDrawn rejected(const std::optional<session::ports::DictationSummary>& summary, bool consent) {
  if (!summary || !summary->rejection) return failure(BarFailure::NothingInserted);
  switch (summary->rejection->value()) {
    case ActionRejectionReason::operationMismatch:
    case ActionRejectionReason::capabilityMissing:
      return unsupported(summary->application_name,
                         !consent && (summary->paste_only_target || summary->clipboard_editor_target),
                         summary->clipboard_editor_target);
    case ActionRejectionReason::secureTarget:
      return refusal(summary->application_name, password_field, false, ReliabilityWarningDetail::passwordField);
    case ActionRejectionReason::preconditionMissing:
      return failure(summary->operation == RequestedOperation::replaceSelection ? BarFailure::CursorMoved
                                                                                : BarFailure::SelectionNotReplaceable);
    case ActionRejectionReason::actionDisabled:
      return refusal(summary->application_name, stays_off, true, ReliabilityWarningDetail::applicationOff);
    case ActionRejectionReason::emptyTranscript:
      return failure(BarFailure::NothingHeard);
  }
  return failure(BarFailure::NothingInserted);
}

// The notice of a refused target, by the capture failure or the reason the
// field's security is unknown.
BarDrawn target_refused(const session::target::TargetRefusal& refused) {
  using session::target::SecureEvidence;
  using session::target::TargetCaptureFailure;
  using session::target::UnknownSecureReason;
  if (std::holds_alternative<SecureEvidence>(refused.cause.value)) {
    return refusal(refused.application_name, password_field, false, ReliabilityWarningDetail::passwordField);
  }
  const auto& reason = std::get<UnknownSecureReason>(refused.cause.value);
  std::string headline = cannot_access;
  if (const auto capture = reason.capture_failure()) {
    switch (*capture) {
      case TargetCaptureFailure::untrusted:
        return failure(BarFailure::AccessibilityOff);
      case TargetCaptureFailure::noFocusedApplication:
      case TargetCaptureFailure::noFocusedElement:
      case TargetCaptureFailure::elementGone:
        headline = "Click into a text field first";
        break;
      default:
        break;
    }
  } else if (reason.kind() == UnknownSecureReason::Kind::unclassifiedRole) {
    headline = "Can't type in this control yet";
  }
  return refusal(refused.application_name, std::move(headline), false, ReliabilityWarningDetail::unverifiable);
}

}  // namespace

BarDrawn completed(SessionOutcome outcome, const std::optional<session::ports::DictationSummary>& summary,
                   const std::optional<BarClipboardReport>& report, bool clipboard_consent) {
  if (report && report->restore_failed) return BarDrawn{BarDrawn::ClipboardNotRestored{}};
  switch (outcome.value()) {
    case SessionOutcome::Applied:
      return BarDrawn{BarDrawn::Hidden{}};
    case SessionOutcome::Failed:
      return failed(summary, report, clipboard_consent);
    case SessionOutcome::Unverified:
      // A paste into a field that only takes the clipboard cannot be read
      // back; the paste being accepted is all the confirmation there is.
      if (summary && summary->paste_only_target && summary->operation == RequestedOperation::insert && report &&
          report->used_clipboard && report->paste_accepted) {
        return BarDrawn{BarDrawn::Hidden{}};
      }
      return failure(BarFailure::WriteUnconfirmed);
    case SessionOutcome::Stale:
      return failure(BarFailure::CursorMoved);
    case SessionOutcome::Rejected:
      return rejected(summary, clipboard_consent);
  }
  return failure(BarFailure::NothingInserted);
}

BarDrawn refused(const session::DictationRefusal& refusal_, const std::optional<std::string>& application) {
  using R = session::DictationRefusal;
  return std::visit(
      [&application](const auto& which) -> BarDrawn {
        using C = std::decay_t<decltype(which)>;
        if constexpr (std::is_same_v<C, R::MicrophoneBlocked>) {
          return failure(BarFailure::MicrophoneBlocked);
        } else if constexpr (std::is_same_v<C, R::NoInput>) {
          using Input = audio::microphone::MicrophoneInputFailure;
          return failure(std::holds_alternative<Input::ChosenInputMissing>(which.failure.value)
                             ? BarFailure::ChosenMicrophoneMissing
                             : BarFailure::NoMicrophone);
        } else if constexpr (std::is_same_v<C, session::target::TargetRefusal>) {
          return target_refused(which);
        } else if constexpr (std::is_same_v<C, R::ApplicationOff>) {
          return refusal(application, stays_off, true, ReliabilityWarningDetail::applicationOff);
        } else if constexpr (std::is_same_v<C, R::OutsidePractice>) {
          return failure(BarFailure::OutsidePractice);
        } else {
          static_assert(std::is_same_v<C, session::ReplacementRefusal>);
          return BarDrawn{
              BarDrawn::ReplacementRefused{BarReplacementRefused{.application = application, .refusal = which}}};
        }
      },
      refusal_.value);
}

BarDrawn for_replacement(BarDrawn drawn, const std::optional<std::string>& application) {
  if (const auto* failed_ = std::get_if<BarDrawn::Failure>(&drawn.value)) {
    if (replacement_sentence(failed_->code) == sentence(failed_->code)) return drawn;
    return BarDrawn{BarDrawn::ReplacementFailure{failed_->code}};
  }
  if (const auto* refused_ = std::get_if<BarDrawn::Unsupported>(&drawn.value)) {
    return BarDrawn{BarDrawn::ReplacementRefused{BarReplacementRefused{
        .application = refused_->unsupported.application ? refused_->unsupported.application : application,
        .refusal = session::ReplacementRefusal::Unsupported}}};
  }
  return drawn;
}

}  // namespace velunor::features::bar
