#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "VelunorPlatform/Views/Layout/geometry.hpp"
#include "VelunorPlatform/Views/Layout/text_metrics.hpp"
#include "VelunorPlatform/Views/Runtime/element.hpp"
#include "VelunorPlatform/Windows/rect.hpp"

namespace VelunorPlatform::Views {

// A piece of a laid-out text line: characters of one run, or the run's
// inline image (`text` empty), at `x` from the line's start.
struct TextPiece {
  std::size_t run = 0;
  std::string text;
  double x = 0;
  double width = 0;
};

// One line of a text as the layout broke it, in the text's own box.
struct TextLine {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  std::vector<TextPiece> pieces;
};

// One element as laid out: where its box is, in window points (the origin
// at the window's top-leading corner, y growing downwards), and where its
// children, background and overlay went. Every renderer draws these frames
// as they are; none lays anything out again.
struct LayoutNode {
  const Element* element = nullptr;
  // The whole box the element takes in its parent: its frame and padding
  // included. Backgrounds and overlays are laid out in it.
  Rect frame;
  // Where the element's own body draws: inside its padding, placed in its
  // frame by the frame's alignment.
  Rect content;
  // A control's own look within `content`: a switch's or checkbox's mark, a
  // picker's options; the whole content for a button.
  Rect control;
  std::vector<LayoutNode> children;
  std::shared_ptr<LayoutNode> background;
  std::shared_ptr<LayoutNode> overlay;
  std::vector<TextLine> lines;  // a text's lines, relative to `content`
  double fontSize = 13;         // the size its texts are measured in
  // The modal content of a presented sheet or dialog, laid out over the
  // rest: a child of this node, at this index.
  std::size_t modalChild = static_cast<std::size_t>(-1);
};

// Lays the window's root out in a window of `window` points: the root is
// offered the whole window and centred in it. Stacks offer their room to
// the least flexible children first (higher layout priority before lower)
// and flexible spacers take what is left along the stack, at least their
// minimum; children sit across a stack at its alignment. A flexible frame
// with an unbounded maximum takes all it is offered and places its content
// at its alignment; a fixed size on an axis ignores what is offered there;
// texts wrap at spaces within the width they are offered.
LayoutNode layOut(const Element& root, Size window, const TextMetrics& metrics);

// The first node, outer before inner, whose element carries this
// accessibility identifier; null when none does.
const LayoutNode* findIdentified(const LayoutNode& root, std::string_view identifier);

// Every node that carries an accessibility identifier, outer before inner.
std::vector<const LayoutNode*> identifiedNodes(const LayoutNode& root);

}  // namespace VelunorPlatform::Views
