#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "velunor/protocol/generated/live_identifiers.hpp"
#include "velunor/session/target/facts.hpp"
#include "velunor/session/target/identity.hpp"

namespace velunor::session::target {

// A field the shell has captured: its id (given by the shell with the
// capture, carried by every later record about the field), its facts and
// its element.
struct CapturedTarget {
  protocol::generated::TargetId id;
  TargetFacts facts;
  TargetIdentity identity;

  // True when the element announced itself as a password field, by its
  // subrole or by the secure hint of its facts.
  bool is_secure_field() const noexcept;

  friend bool operator==(const CapturedTarget&, const CapturedTarget&) = default;
};

struct TargetShape {
  SecureHint secure_hint = SecureHint::unclassified;
  ElementShape element;

  friend bool operator==(const TargetShape&, const TargetShape&) = default;
};

// What the first half of a capture yields: the focused application and
// element, before the element's facts are read.
struct PendingTarget {
  std::string bundle_id;
  TargetShape shape;
  TargetIdentity identity;
  std::optional<KeyboardContext> keyboard;

  // The pending form of a captured target: its bundle id, identity and
  // keyboard context, with an unclassified hint over the element's shape.
  static PendingTarget of(const CapturedTarget& target);

  friend bool operator==(const PendingTarget&, const PendingTarget&) = default;
};

// CapturedTarget { id: ..., bundle_id: ..., role: ..., insertion: ..., keyboard: ... }
std::ostream& operator<<(std::ostream& out, const CapturedTarget& target);
std::ostream& operator<<(std::ostream& out, const PendingTarget& target);

}  // namespace velunor::session::target
