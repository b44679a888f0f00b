#include "velunor/session/target/captured_target.hpp"

namespace velunor::session::target {

bool CapturedTarget::is_secure_field() const noexcept {
  return identity.shape.subrole == ElementSubrole::secureTextField || facts.secure_hint == SecureHint::secureSubrole;
}

PendingTarget PendingTarget::of(const CapturedTarget& target) {
  return PendingTarget{
      .bundle_id = target.facts.bundle_id,
      .shape = TargetShape{.secure_hint = SecureHint::unclassified, .element = target.identity.shape},
      .identity = target.identity,
      .keyboard = target.facts.keyboard,
  };
}

std::ostream& operator<<(std::ostream& out, const CapturedTarget& target) {
  out << "CapturedTarget { id: " << target.id.text() << ", bundle_id: " << target.facts.bundle_id
      << ", role: " << target.facts.role << ", subrole: " << target.identity.shape.subrole
      << ", secure_hint: " << target.facts.secure_hint << ", insertion: " << target.facts.insertion
      << ", keyboard: " << (target.facts.keyboard ? "true" : "false") << " }";
  return out;
}

std::ostream& operator<<(std::ostream& out, const PendingTarget& target) {
  return out << "PendingTarget { bundle_id: " << target.bundle_id << ", role: " << target.shape.element.role
             << ", subrole: " << target.shape.element.subrole << ", keyboard: " << (target.keyboard ? "true" : "false")
             << " }";
}

}  // namespace velunor::session::target
