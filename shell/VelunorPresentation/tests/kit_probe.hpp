#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "VelunorPlatform/Views/Runtime/accessibility_tree.hpp"
#include "VelunorPlatform/Views/Runtime/element.hpp"
#include "VelunorPresentation/glyph_shape.hpp"

// Looking into a rendered window's elements: what the probe's identifiers
// do not reach (decorations, styled faces, inline pictures).
namespace VelunorPresentation::Testing {

using VelunorPlatform::Views::Element;
using VelunorPlatform::Views::NodeKind;

inline void eachElement(const Element& element, const std::function<void(const Element&)>& visit) {
  visit(element);
  for (const Element& child : element.children) eachElement(child, visit);
  if (element.background) eachElement(*element.background, visit);
  if (element.overlay) eachElement(*element.overlay, visit);
}

inline std::vector<const Element*> findAll(const Element& root, const std::function<bool(const Element&)>& matches) {
  std::vector<const Element*> found;
  eachElement(root, [&](const Element& element) {
    if (matches(element)) found.push_back(&element);
  });
  return found;
}

inline bool isGlyph(const Element& element, GlyphSymbol symbol) {
  if (element.node.kind != NodeKind::shape || element.node.shape.kind != VelunorPlatform::Views::Shape::Kind::path)
    return false;
  const auto size = element.node.shape.pathSize;
  return element.node.shape == glyphPath(symbol, {0, 0}, size);
}

inline std::string runsText(const Element& element) {
  std::string text;
  for (const auto& run : element.node.runs) text += run.text;
  return text;
}

// Every text of the tree, as drawn, in order.
inline std::vector<std::string> drawnTexts(const Element& root) {
  std::vector<std::string> out;
  for (const auto* text : findAll(root, [](const Element& e) { return e.node.kind == NodeKind::text; })) {
    out.push_back(runsText(*text));
  }
  return out;
}

// The styled face of a button with a custom style.
inline const Element& face(const Element& button) { return button.children.back(); }

// Identifiers as assistive technology meets them, in order.
inline std::vector<std::string> identifiers(const Element& root) {
  std::vector<std::string> out;
  std::function<void(const std::vector<VelunorPlatform::Views::AccessibilityNode>&)> walk = [&](const auto& nodes) {
    for (const auto& node : nodes) {
      if (!node.identifier.empty()) out.push_back(node.identifier);
      walk(node.children);
    }
  };
  walk(VelunorPlatform::Views::accessibilityTree(root));
  return out;
}

inline std::vector<VelunorPlatform::Views::AccessibilityNode> tree(const Element& root) {
  return VelunorPlatform::Views::accessibilityTree(root);
}

// The first node with the identifier, as assistive technology meets them.
inline std::optional<VelunorPlatform::Views::AccessibilityNode> accessibilityNode(const Element& root,
                                                                                  const std::string& identifier) {
  std::function<const VelunorPlatform::Views::AccessibilityNode*(
      const std::vector<VelunorPlatform::Views::AccessibilityNode>&)>
      walk = [&](const auto& nodes) -> const VelunorPlatform::Views::AccessibilityNode* {
    for (const auto& node : nodes) {
      if (node.identifier == identifier) return &node;
      if (const auto* found = walk(node.children)) return found;
    }
    return nullptr;
  };
  const auto nodes = tree(root);
  const auto* found = walk(nodes);
  if (found == nullptr) return std::nullopt;
  return *found;
}

}  // namespace VelunorPresentation::Testing
