#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "VelunorAgent/Accessibility/element_readings.hpp"
#include "VelunorAgent/Accessibility/input_activity_revision.hpp"
#include "VelunorAgent/Accessibility/target_handles.hpp"
#include "VelunorAgent/Targets/focused_target.hpp"
#include "VelunorCore/generated/target_context.hpp"

namespace VelunorAgent {

using VelunorCore::FocusChange;
using VelunorCore::TargetCaptureFailure;
using VelunorCore::TargetChange;
using VelunorCore::TargetComparison;
using VelunorCore::TargetShape;
// The changes seen since the target was captured and whether the element
// itself was observed; the default value saw nothing and observed nothing.
using VelunorCore::TargetSignals;

// What pins a target to one element of one process.
struct TargetIdentity {
  std::int32_t pid = 0;
  ElementShape shape{ElementRole::other, ElementSubrole::none};
  // Shared and immutable, so it may cross threads; the capture stores a
  // TargetHandles here and fails an operation on anything else.
  std::shared_ptr<const OpaqueTargetHandles> handles;
  // Set only for this application's own practice fields.
  bool practiceField = false;
  bool previewField = false;
  // The key and button counters at the very start of the capture.
  std::optional<InputActivityRevision> inputActivity;
  // Whether the desktop counts the user's presses at all: a Wayland
  // compositor tells no client of the keys and buttons pressed in another's
  // window.
  bool inputCounted = true;
  // The focused widget is a terminal's screen: it takes a terminal's paste.
  bool terminal = false;
  // The focused widget is a document its GTK program draws itself, or a
  // spreadsheet's sheet whose current cell takes what is typed: it takes
  // Ctrl+V.
  bool drawnDocument = false;
  // The focused widget is such a sheet: its paste replaces what the
  // current cell held.
  bool sheet = false;
  friend bool operator==(const TargetIdentity&, const TargetIdentity&) = default;

  // A target known only by its window is checked later by that window and,
  // where the desktop counts presses, by the counters read at its capture.
  bool windowCheckable() const noexcept { return inputActivity.has_value() || !inputCounted; }

  // The live handles, when that is what the identity holds.
  std::shared_ptr<const TargetHandles> targetHandles() const {
    return std::dynamic_pointer_cast<const TargetHandles>(handles);
  }
};

// The first half of a capture: the application and element, fixed.
struct PendingTarget {
  std::string bundleId;
  TargetShape shape{VelunorCore::SecureHint::unclassified, ElementShape{ElementRole::other, ElementSubrole::none}};
  TargetIdentity identity;
  friend bool operator==(const PendingTarget&, const PendingTarget&) = default;
};

// A completed capture: the element's facts under a fresh identifier.
struct CapturedTarget {
  std::string id;
  FocusedTarget facts;
  TargetIdentity identity;
  friend bool operator==(const CapturedTarget&, const CapturedTarget&) = default;
};

}  // namespace VelunorAgent
