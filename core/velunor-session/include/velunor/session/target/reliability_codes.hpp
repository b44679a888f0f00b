#pragma once

#include <optional>
#include <ostream>
#include <string_view>

#include "velunor/protocol/generated/reliability_vocab.hpp"
#include "velunor/session/target/captured_target.hpp"

namespace velunor::session::target {

// A dictation target reduced to the three codes reliability diagnostics
// report: the supported application, its class and the target's role. The
// codes of a target not yet classified are other, other and none.
struct ReliabilityTargetCodes {
  protocol::generated::ReliabilitySupportedApp supported_app = protocol::generated::ReliabilitySupportedApp::other;
  protocol::generated::ReliabilityAppClass app_class = protocol::generated::ReliabilityAppClass::other;
  protocol::generated::ReliabilityTargetRole target_role = protocol::generated::ReliabilityTargetRole::none;

  // The application's codes from the built-in classification of its macOS
  // bundle id (other and other without one), with the given role.
  static ReliabilityTargetCodes of(std::optional<std::string_view> bundle_id,
                                   protocol::generated::ReliabilityTargetRole role);
  // A captured target's codes: a keyboard-extension field has no macOS
  // bundle id; the role is the field's own.
  static ReliabilityTargetCodes of(const target::CapturedTarget& target);

  friend bool operator==(const ReliabilityTargetCodes&, const ReliabilityTargetCodes&) = default;
};

// ReliabilityTargetCodes { supported_app: Notes, app_class: Document, target_role: TextArea }
std::ostream& operator<<(std::ostream& out, const ReliabilityTargetCodes& codes);

}  // namespace velunor::session::target
