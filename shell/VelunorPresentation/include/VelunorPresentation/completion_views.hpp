#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "VelunorCore/generated/setup_screen.hpp"
#include "VelunorPlatform/Views/Nodes/node.hpp"

namespace VelunorPlatform {
class AccessibilityAnnouncer;
}  // namespace VelunorPlatform

// The closing page of the setup window: where the system lives and how to
// dictate, a first practice dictation, the notices and the button that
// starts using the system.
namespace VelunorPresentation {

using VelunorPlatform::Views::Node;
class SetupSection;

// The hint of the practice box: text with inline key caps at the screen's
// scale but never below 2, spoken as its strings joined with nothing.
struct TryHint {
  std::vector<VelunorCore::TextSegment> segments;
  Node body() const;
};

// The practice box: the practice field over the section's practice text,
// with a microphone disc and what the phase shows beside it. Return in the
// field runs `startUsing`. The box keeps its own focus flag, false at first.
struct TryBox {
  std::shared_ptr<SetupSection> section;
  VelunorCore::DonePractice practice;
  std::function<void()> startUsing;
  Node body() const;
};

// Speaks a change of the sign-in notice, the push-to-talk notice, the
// practice status and the practice notice to another present text.
struct CompletionView {
  std::shared_ptr<SetupSection> section;
  VelunorCore::DonePage page;
  VelunorPlatform::AccessibilityAnnouncer* announcer = nullptr;
  Node body() const;
};

// The numbered cards, the practice box or the push-to-talk notice in its
// place, the sign-in notice, and the footer.
struct CompletionPane {
  std::shared_ptr<SetupSection> section;
  VelunorCore::DonePage page;
  Node body() const;

  // Sends the first enabled primary control of `page.controls`; without one
  // it does nothing. Worked out afresh for each build of the pane.
  std::function<void()> startUsing() const;
};

}  // namespace VelunorPresentation
