#pragma once

#include <memory>

#include "VelunorCore/generated/setup_screen.hpp"
#include "VelunorPlatform/Views/Nodes/node.hpp"
#include "VelunorPresentation/glyph_shape.hpp"

namespace VelunorPlatform {
class AccessibilityAnnouncer;
}  // namespace VelunorPlatform

// The microphone page of the setup window: the permission asked for, and
// once given the input that will be used and its live level.
namespace VelunorPresentation {

using VelunorPlatform::Views::Node;
class SetupSection;
class MicrophoneInputStore;

// The tile's glyph follows the screen: the microphone while asking or once
// granted, crossed out otherwise. The rows show only when the page asks for
// them and the section has a store for them. A change of screen speaks the
// page's announcement when it has one; a change of the notice's message to
// another present text speaks the message; neither speaks at first. Both
// go to `announcer` when there is one.
struct MicrophoneView {
  std::shared_ptr<SetupSection> section;
  VelunorCore::MicrophonePage page;
  VelunorPlatform::AccessibilityAnnouncer* announcer = nullptr;
  Node body() const;
};

// The tile, the header, the rows over `input` when given, the status and
// the notice, above the page's buttons after four of seven steps. The
// page's steps, lines and footnote are not this page's to show.
struct MicrophonePane {
  std::shared_ptr<SetupSection> section;
  VelunorCore::MicrophonePage page;
  GlyphSymbol symbol = GlyphSymbol::mic;
  std::shared_ptr<MicrophoneInputStore> input;
  Node body() const;
};

}  // namespace VelunorPresentation
