#pragma once

#include <gtest/gtest.h>

#include <algorithm>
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

// The edges and lengths of a node's frame; `drawnHeight` is the height of
// its content box (inside its padding and frame).
enum class Edge { minX, maxX, minY, maxY, width, height, drawnHeight };

struct FrameRule {
  enum class Against { parent, node, window, length };
  // An identifier, or a prefix ending in '*' for every node it starts; then
  // optionally ">+N", the Nth node after it in its parent, or "/last", its
  // last child.
  std::string identifier;
  Edge edge = Edge::width;
  Against against = Against::parent;
  Edge otherEdge = Edge::width;
  double offset = 0;    // added to the other side; the length itself for `length`
  std::string other{};  // for `node`
};

inline double edgeOf(const Rect& box, Edge edge) {
  switch (edge) {
    case Edge::minX:
      return box.minX();
    case Edge::maxX:
      return box.maxX();
    case Edge::minY:
      return box.minY();
    case Edge::maxY:
      return box.maxY();
    case Edge::width:
      return box.width;
    case Edge::height:
    case Edge::drawnHeight:
      return box.height;
  }
  return 0;
}

inline double edgeOf(const LayoutNode& node, Edge edge) {
  return edgeOf(edge == Edge::drawnHeight ? node.content : node.frame, edge);
}

inline const char* edgeName(Edge edge) {
  static constexpr const char* names[] = {"minX", "maxX", "minY", "maxY", "width", "height", "drawn height"};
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

// Follows a rule's step from an identified node: to a later sibling or to
// the last child; null when there is none.
inline std::pair<const LayoutNode*, const LayoutNode*> step(const LayoutNode* node, const LayoutNode* parent,
                                                            const std::string& how) {
  if (how.empty()) return {node, parent};
  if (how == "/last") return {node->children.empty() ? nullptr : &node->children.back(), node};
  if (how.starts_with(">+") && parent != nullptr) {
    const std::size_t ahead = std::stoul(how.substr(2));
    for (std::size_t i = 0; i < parent->children.size(); ++i) {
      if (&parent->children[i] == node) {
        return {i + ahead < parent->children.size() ? &parent->children[i + ahead] : nullptr, parent};
      }
    }
  }
  return {nullptr, nullptr};
}

// A parent's edge is that of the box its children sit in (inside its
// padding); a node's own and another node's are their whole frames.
inline void expectFrames(const LayoutNode& root, Size window, const std::vector<FrameRule>& rules,
                         const std::string& page) {
  std::vector<std::pair<const LayoutNode*, const LayoutNode*>> nodes;
  identifiedWithParents(root, nullptr, nodes);
  for (const FrameRule& rule : rules) {
    const std::size_t cut = std::min(rule.identifier.find(">+"), rule.identifier.find("/last"));
    const std::string how = cut == std::string::npos ? std::string{} : rule.identifier.substr(cut);
    std::string wanted = rule.identifier.substr(0, cut);
    const bool prefix = wanted.ends_with('*');
    if (prefix) wanted.pop_back();
    std::size_t matched = 0;
    for (const auto& [identified, identifiedParent] : nodes) {
      const std::string& id = *identified->element->node.modifiers.accessibilityIdentifier;
      if (prefix ? !id.starts_with(wanted) : id != wanted) continue;
      const auto [node, parent] = step(identified, identifiedParent, how);
      if (node == nullptr) {
        ADD_FAILURE() << page << ": nothing at " << id << how;
        continue;
      }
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
        case FrameRule::Against::window:
          expected += edgeOf(Rect{0, 0, window.width, window.height}, rule.otherEdge);
          break;
        case FrameRule::Against::length:
          break;
      }
      const Rect& f = node->frame;
      EXPECT_NEAR(edgeOf(*node, rule.edge), expected, 0.01)
          << page << ": " << id << how << "'s " << edgeName(rule.edge) << " (frame " << f.x << "," << f.y << " "
          << f.width << "x" << f.height << ")";
    }
    if (matched == 0) ADD_FAILURE() << page << ": nothing identified as " << rule.identifier;
  }
}

// The window laid out as its page draws it.
inline void expectFrames(const ViewWindow& window, Size size, const std::vector<FrameRule>& rules,
                         const std::string& page) {
  expectFrames(layOut(window.root(), size, pageTextMetrics()), size, rules, page);
}

}  // namespace VelunorPlatform::Views::Testing
