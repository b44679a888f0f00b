#include "velunor/session/target/admission.hpp"

#include "velunor/session/ports/focused_target.hpp"

namespace velunor::session::target {

namespace {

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
    });
  }
  auto captured = port_->complete(*pending);
  if (!captured) {
    return std::unexpected(TargetRefusal{
        .cause = TargetRefusalCause::unknown(UnknownSecureReason::capture_failed(captured.error())),
        .application_name = port_->application_name(*pending),
    });
  }
  // A password field never becomes a cleared target: nothing downstream
  // reads or writes it.
  if (captured->is_secure_field()) {
    return std::unexpected(TargetRefusal{
        .cause = TargetRefusalCause::secure(SecureEvidence::secureSubrole),
        .application_name = port_->application_name(*pending),
    });
  }
  if (unclassified_role(*captured)) {
    return std::unexpected(TargetRefusal{
        .cause = TargetRefusalCause::unknown(UnknownSecureReason::unclassified_role()),
        .application_name = port_->application_name(*pending),
    });
  }
  return ClearedTarget(std::move(*captured));
}

std::ostream& operator<<(std::ostream& out, const TargetRefusal& refusal) {
  return out << "TargetRefusal { cause: " << refusal.cause
             << ", named: " << (refusal.application_name ? "true" : "false") << " }";
}

}  // namespace velunor::session::target
