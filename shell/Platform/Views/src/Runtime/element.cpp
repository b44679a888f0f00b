#include "VelunorPlatform/Views/Runtime/element.hpp"

namespace VelunorPlatform::Views {

Element detachedElement(const Node& node, const Environment& inherited) {
  Element element;
  element.node = node;
  element.environment = inherited;
  const Modifiers& m = node.modifiers;
  if (m.disabled) element.environment.enabled = false;
  if (m.preferredColorScheme) element.environment.colorScheme = *m.preferredColorScheme;
  if (m.controlSize) element.environment.controlSize = *m.controlSize;
  element.node.children.clear();
  for (const Node& child : node.children) element.children.push_back(detachedElement(child, element.environment));
  if (m.background) element.background = std::make_shared<Element>(detachedElement(*m.background, element.environment));
  if (m.overlay) element.overlay = std::make_shared<Element>(detachedElement(*m.overlay, element.environment));
  return element;
}

}  // namespace VelunorPlatform::Views
