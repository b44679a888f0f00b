#pragma once

#include <expected>
#include <vector>

#include "velunor/protocol/generated/application_policy.hpp"
#include "velunor/protocol/runtime/decode_error.hpp"

namespace velunor::protocol::bundled {

// The floor of application denials the core carries with it, whatever policy
// the server sends: replacing the selection in Word, and writing directly or
// replacing the selection in Terminal. Pasting through the clipboard stays
// allowed in both.
struct BundledApplicationPolicy {
  // The floor, normalised (Terminal first, lower-case bundle ids), built
  // afresh on every call. Fails only if a fixed row were invalid.
  static std::expected<std::vector<generated::ApplicationDenial>, runtime::DecodeError> denials();
};

}  // namespace velunor::protocol::bundled
