#include "velunor/session/target/admission.hpp"

#include "velunor/session/target/focused_target.hpp"

namespace velunor::session::target {

namespace {

using protocol::generated::ReliabilityTargetFailureBoundary;
using protocol::generated::ReliabilityTargetRole;

// The boundary an unreadable element leaves at the given capture step;
// other failures leave none.
std::optional<ReliabilityTargetFailureBoundary> boundary_of(TargetCaptureFailure failure,
                                                            ReliabilityTargetFailureBoundary step) {
  if (failure != TargetCaptureFailure::unreadable) return std::nullopt;
  return step;
}

// A pending target's application codes: a keyboard-extension field has no
// macOS bundle id. Its role is not known before the capture completes.
ReliabilityTargetCodes pending_codes(const PendingTarget& pending) {
  std::optional<std::string_view> bundle_id;
  if (!pending.keyboard) bundle_id = pending.bundle_id;
  return ReliabilityTargetCodes::of(bundle_id, ReliabilityTargetRole::none);
}

bool unclassified_role(const CapturedTarget& target) {
  return target.facts.role == protocol::generated::TargetRole::other &&
         target.facts.insertion != InsertionRoute::pasteOnly;
}

}  // namespace

std::expected<ClearedTarget, TargetRefusal> SecureTargetDetection::admit() const {
  auto pending = port_->begin();
  if (!pending) {
    return std::unexpected(TargetRefusal{
        .cause = TargetRefusalCause::unknown(UnknownSecureReason::capture_failed(pending.error())),
        .application_name = std::nullopt,
        .reliability_target = ReliabilityTargetCodes{},
        .boundary = boundary_of(pending.error(), ReliabilityTargetFailureBoundary::beginUnreadable),
    });
  }
  auto captured = port_->complete(*pending);
  if (!captured) {
    return std::unexpected(TargetRefusal{
        .cause = TargetRefusalCause::unknown(UnknownSecureReason::capture_failed(captured.error())),
        .application_name = port_->application_name(*pending),
        .reliability_target = pending_codes(*pending),
        .boundary = boundary_of(captured.error(), ReliabilityTargetFailureBoundary::completeUnreadable),
    });
  }
  // A password field never becomes a cleared target: nothing downstream
  // reads or writes it.
  if (captured->is_secure_field()) {
    return std::unexpected(TargetRefusal{
        .cause = TargetRefusalCause::secure(SecureEvidence::secureSubrole),
        .application_name = port_->application_name(*pending),
        .reliability_target = ReliabilityTargetCodes::of(*captured),
        .boundary = std::nullopt,
    });
  }
  if (unclassified_role(*captured)) {
    return std::unexpected(TargetRefusal{
        .cause = TargetRefusalCause::unknown(UnknownSecureReason::unclassified_role()),
        .application_name = port_->application_name(*pending),
        // The role is other here, as the refusal says.
        .reliability_target = ReliabilityTargetCodes::of(*captured),
        .boundary = std::nullopt,
    });
  }
  return ClearedTarget(std::move(*captured));
}

std::ostream& operator<<(std::ostream& out, const TargetRefusal& refusal) {
  return out << "TargetRefusal { cause: " << refusal.cause
             << ", named: " << (refusal.application_name ? "true" : "false")
             << ", reliability_target: " << refusal.reliability_target << " }";
}

}  // namespace velunor::session::target
