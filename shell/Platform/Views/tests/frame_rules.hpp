#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "VelunorPlatform/Views/Layout/text_metrics.hpp"
#include "VelunorPlatform/Views/Measure/layout.hpp"
#include "VelunorPlatform/Views/Runtime/window.hpp"

// Checks of a laid-out window's geometry: each rule ties one edge or length
// of an identified node to one of its parent, of another node, of the
// window or to a number.
namespace VelunorPlatform::Views::Testing {

enum class Edge { minX, maxX, minY, maxY, width, height };

struct FrameRule {
  enum class Against { parent, node, window, length };
  // An identifier, or a prefix ending in '*' for every node it starts.
  std::string identifier;
  Edge edge = Edge::width;
  Against against = Against::parent;
  Edge otherEdge = Edge::width;
  double offset = 0;  // added to the other side; the length itself for `length`
  std::string other{};  // for `node`
};

inline double edgeOf(const Rect& box, Edge edge) {
  switch (edge) {
    case Edge::minX: return box.minX();
    case Edge::maxX: return box.maxX();
    case Edge::minY: return box.minY();
    case Edge::maxY: return box.maxY();
    case Edge::width: return box.width;
    case Edge::height: return box.height;
  }
  return 0;
}

inline const char* edgeName(Edge edge) {
  static constexpr const char* names[] = {"minX", "maxX", "minY", "maxY", "width", "height"};
  return names[static_cast<int>(edge)];
}

// Every identified node with the node its box sits in (null for the root).
inline void identifiedWithParents(const LayoutNode& node, const LayoutNode* parent,
                                  std::vector<std::pair<const LayoutNode*, const LayoutNode*>>& out) {
  if (node.element->node.modifiers.accessibilityIdentifier) out.emplace_back(&node, parent);
  for (const LayoutNode& child : node.children) identifiedWithParents(child, &node, out);
  if (node.background) identifiedWithParents(*node.background, &node, out);
  if (node.overlay) identifiedWithParents(*node.overlay, &node, out);
}

// A parent's edge is that of the box its children sit in (inside its
// padding); a node's own and another node's are their whole frames.
inline void expectFrames(const LayoutNode& root, Size window, const std::vector<FrameRule>& rules, const std::string& page) {
  std::vector<std::pair<const LayoutNode*, const LayoutNode*>> nodes;
  identifiedWithParents(root, nullptr, nodes);
  for (const FrameRule& rule : rules) {
    const bool prefix = rule.identifier.ends_with('*');
    const std::string wanted = prefix ? rule.identifier.substr(0, rule.identifier.size() - 1) : rule.identifier;
    std::size_t matched = 0;
    for (const auto& [node, parent] : nodes) {
      const std::string& id = *node->element->node.modifiers.accessibilityIdentifier;
      if (prefix ? !id.starts_with(wanted) : id != wanted) continue;
      ++matched;
      double expected = rule.offset;
      switch (rule.against) {
        case FrameRule::Against::parent:
          if (parent == nullptr) {
            ADD_FAILURE() << page << ": " << id << " has no parent";
            continue;
          }
          expected += edgeOf(parent->content, rule.otherEdge);
          break;
        case FrameRule::Against::node: {
          const LayoutNode* other = findIdentified(root, rule.other);
          if (other == nullptr) {
            ADD_FAILURE() << page << ": no " << rule.other;
            continue;
          }
          expected += edgeOf(other->frame, rule.otherEdge);
          break;
        }
        case FrameRule::Against::window: expected += edgeOf(Rect{0, 0, window.width, window.height}, rule.otherEdge); break;
        case FrameRule::Against::length: break;
      }
      const Rect& f = node->frame;
      EXPECT_NEAR(edgeOf(f, rule.edge), expected, 0.01)
          << page << ": " << id << "'s " << edgeName(rule.edge) << " (frame " << f.x << "," << f.y << " " << f.width << "x"
          << f.height << ")";
    }
    if (matched == 0) ADD_FAILURE() << page << ": nothing identified as " << rule.identifier;
  }
}

// The window laid out as its page draws it.
inline void expectFrames(const ViewWindow& window, Size size, const std::vector<FrameRule>& rules, const std::string& page) {
  const FixedAdvanceTextMetrics metrics;
  expectFrames(layOut(window.root(), size, metrics), size, rules, page);
}

}  // namespace VelunorPlatform::Views::Testing
