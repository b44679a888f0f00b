#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string_view>
#include <variant>

// What is known about whether a field is secure, and why a capture failed.
namespace velunor::session::target {

// The evidence that a field is secure.
enum class SecureEvidence : std::uint8_t { secureSubrole };

// Why the shell could not capture the focused field.
enum class TargetCaptureFailure : std::uint8_t {
  untrusted,
  noFocusedApplication,
  noFocusedElement,
  unidentifiedApplication,
  unresponsive,
  accessibilityDisabled,
  elementGone,
  unreadable,
  applicationPolicy,
};

// Why it is unknown whether a field is secure.
class UnknownSecureReason {
 public:
  enum class Kind : std::uint8_t {
    captureFailed,
    secureEventInput,
    unclassifiedRole,
    webContentUnverified,
    textHidden,
    shapeChanged,
  };

  static constexpr UnknownSecureReason capture_failed(TargetCaptureFailure failure) noexcept {
    return UnknownSecureReason(Kind::captureFailed, failure);
  }
  static constexpr UnknownSecureReason secure_event_input() noexcept {
    return UnknownSecureReason(Kind::secureEventInput, {});
  }
  static constexpr UnknownSecureReason unclassified_role() noexcept {
    return UnknownSecureReason(Kind::unclassifiedRole, {});
  }
  static constexpr UnknownSecureReason web_content_unverified() noexcept {
    return UnknownSecureReason(Kind::webContentUnverified, {});
  }
  static constexpr UnknownSecureReason text_hidden() noexcept { return UnknownSecureReason(Kind::textHidden, {}); }
  static constexpr UnknownSecureReason shape_changed() noexcept { return UnknownSecureReason(Kind::shapeChanged, {}); }

  constexpr Kind kind() const noexcept { return kind_; }
  // Present exactly for `captureFailed`.
  constexpr std::optional<TargetCaptureFailure> capture_failure() const noexcept { return failure_; }

  friend bool operator==(const UnknownSecureReason&, const UnknownSecureReason&) = default;

 private:
  constexpr UnknownSecureReason(Kind kind, std::optional<TargetCaptureFailure> failure) noexcept
      : kind_(kind), failure_(failure) {}
  Kind kind_;
  std::optional<TargetCaptureFailure> failure_;
};

// Whether a field is secure: not secure, secure with evidence, or unknown
// with a reason.
struct SecureVerdict {
  struct NotSecure {
    friend bool operator==(const NotSecure&, const NotSecure&) = default;
  };
  std::variant<NotSecure, SecureEvidence, UnknownSecureReason> value;

  static SecureVerdict not_secure() noexcept { return {NotSecure{}}; }
  static SecureVerdict secure(SecureEvidence evidence) noexcept { return {evidence}; }
  static SecureVerdict unknown(UnknownSecureReason reason) noexcept { return {reason}; }

  friend bool operator==(const SecureVerdict&, const SecureVerdict&) = default;
};

// The evidence behind a refused target: secure, or unknown with a reason.
struct TargetRefusalCause {
  std::variant<SecureEvidence, UnknownSecureReason> value;

  static TargetRefusalCause secure(SecureEvidence evidence) noexcept { return {evidence}; }
  static TargetRefusalCause unknown(UnknownSecureReason reason) noexcept { return {reason}; }

  friend bool operator==(const TargetRefusalCause&, const TargetRefusalCause&) = default;
};

// Debug forms: the case name, with the payload in parentheses where there is
// one ("unknown(captureFailed(unreadable))").
std::string_view name(SecureEvidence evidence) noexcept;
std::string_view name(TargetCaptureFailure failure) noexcept;
std::ostream& operator<<(std::ostream& out, SecureEvidence evidence);
std::ostream& operator<<(std::ostream& out, TargetCaptureFailure failure);
std::ostream& operator<<(std::ostream& out, const UnknownSecureReason& reason);
std::ostream& operator<<(std::ostream& out, const SecureVerdict& verdict);
std::ostream& operator<<(std::ostream& out, const TargetRefusalCause& cause);

}  // namespace velunor::session::target
