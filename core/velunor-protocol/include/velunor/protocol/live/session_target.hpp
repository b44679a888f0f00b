#pragma once

#include <string>

#include "velunor/protocol/generated/applications.hpp"
#include "velunor/protocol/generated/live_identifiers.hpp"
#include "velunor/protocol/generated/live_kinds.hpp"
#include "velunor/protocol/generated/live_literals.hpp"

namespace velunor::protocol::live {

// The dictation session's own description of an admitted target field, from
// which the target of either contract's session start is made.
struct SessionTarget {
  generated::TargetId target_id;
  generated::Application application;
  generated::TargetRole role;
  bool editable = false;
  generated::SecureState secure_state;
  generated::TargetCapabilities capabilities;

  // SessionTarget { target_id: ..., application: ..., ... }
  std::string debug() const;

  friend bool operator==(const SessionTarget&, const SessionTarget&) = default;
};

}  // namespace velunor::protocol::live
