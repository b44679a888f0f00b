#include "velunor/session/target/secure_verdict.hpp"

#include <array>

namespace velunor::session::target {

namespace {

std::string_view name(UnknownSecureReason::Kind kind) noexcept {
  static constexpr std::array<std::string_view, 6> names = {
      "captureFailed", "secureEventInput", "unclassifiedRole", "webContentUnverified", "textHidden", "shapeChanged"};
  return names[static_cast<std::size_t>(kind)];
}

}  // namespace

std::string_view name(SecureEvidence) noexcept { return "secureSubrole"; }

std::string_view name(TargetCaptureFailure failure) noexcept {
  static constexpr std::array<std::string_view, 9> names = {
      "untrusted",        "noFocusedApplication",  "noFocusedElement", "unidentifiedApplication",
      "unresponsive",     "accessibilityDisabled", "elementGone",      "unreadable",
      "applicationPolicy"};
  return names[static_cast<std::size_t>(failure)];
}

std::ostream& operator<<(std::ostream& out, SecureEvidence evidence) { return out << name(evidence); }
std::ostream& operator<<(std::ostream& out, TargetCaptureFailure failure) { return out << name(failure); }

std::ostream& operator<<(std::ostream& out, const UnknownSecureReason& reason) {
  out << name(reason.kind());
  if (const auto failure = reason.capture_failure()) out << "(" << name(*failure) << ")";
  return out;
}

std::ostream& operator<<(std::ostream& out, const SecureVerdict& verdict) {
  if (std::holds_alternative<SecureVerdict::NotSecure>(verdict.value)) return out << "notSecure";
  if (const auto* evidence = std::get_if<SecureEvidence>(&verdict.value)) {
    return out << "secure(" << *evidence << ")";
  }
  return out << "unknown(" << std::get<UnknownSecureReason>(verdict.value) << ")";
}

std::ostream& operator<<(std::ostream& out, const TargetRefusalCause& cause) {
  if (const auto* evidence = std::get_if<SecureEvidence>(&cause.value)) return out << "secure(" << *evidence << ")";
  return out << "unknown(" << std::get<UnknownSecureReason>(cause.value) << ")";
}

}  // namespace velunor::session::target
