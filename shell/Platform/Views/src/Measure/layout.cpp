#include "VelunorPlatform/Views/Measure/layout.hpp"

#include "layout_engine.hpp"

namespace VelunorPlatform::Views {
namespace {

template <typename Visit>
void walk(const LayoutNode& node, Visit& visit) {
  visit(node);
  for (const LayoutNode& child : node.children) walk(child, visit);
  if (node.background) walk(*node.background, visit);
  if (node.overlay) walk(*node.overlay, visit);
}

}  // namespace

LayoutNode layOut(const Element& root, Size window, const TextMetrics& metrics) {
  LayoutEngine engine(metrics);
  const ProposedSize offer{window.width, window.height};
  const Size size = engine.size(root, offer, {}, Axis::column);
  return engine.place(root, offer, {(window.width - size.width) / 2, (window.height - size.height) / 2}, {},
                      Axis::column);
}

const LayoutNode* findIdentified(const LayoutNode& root, std::string_view identifier) {
  const LayoutNode* found = nullptr;
  auto visit = [&](const LayoutNode& node) {
    const auto& id = node.element->node.modifiers.accessibilityIdentifier;
    if (found == nullptr && id && *id == identifier) found = &node;
  };
  walk(root, visit);
  return found;
}

std::vector<const LayoutNode*> identifiedNodes(const LayoutNode& root) {
  std::vector<const LayoutNode*> out;
  auto visit = [&](const LayoutNode& node) {
    if (node.element->node.modifiers.accessibilityIdentifier) out.push_back(&node);
  };
  walk(root, visit);
  return out;
}

}  // namespace VelunorPlatform::Views
