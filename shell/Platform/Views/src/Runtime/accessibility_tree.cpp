#include "VelunorPlatform/Views/Runtime/accessibility_tree.hpp"

#include <algorithm>
#include <utility>

namespace VelunorPlatform::Views {
namespace {

std::string role(NodeKind kind) {
  switch (kind) {
    case NodeKind::text:
      return "text";
    case NodeKind::image:
      return "image";
    case NodeKind::button:
      return "button";
    case NodeKind::toggle:
      return "checkbox";
    case NodeKind::picker:
      return "radiogroup";
    case NodeKind::menu:
      return "menu";
    case NodeKind::textField:
      return "textbox";
    case NodeKind::textEditor:
    case NodeKind::hostedText:
      return "textbox";
    case NodeKind::sidebarList:
      return "list";
    case NodeKind::spinner:
      return "progressbar";
    case NodeKind::scroll:
      return "group";
    default:
      return "";
  }
}

std::string runsText(const Node& node) {
  std::string text;
  for (const TextRun& run : node.runs) text += run.text;
  return text;
}

std::vector<AccessibilityNode> build(const Element& element);

std::string joinedLabels(const std::vector<AccessibilityNode>& nodes) {
  std::string joined;
  for (const AccessibilityNode& node : nodes) {
    std::string label = node.label.empty() ? joinedLabels(node.children) : node.label;
    if (label.empty()) continue;
    if (!joined.empty()) joined += ", ";
    joined += label;
  }
  return joined;
}

std::vector<AccessibilityNode> childrenOf(const Element& element) {
  std::vector<AccessibilityNode> nodes;
  // Of alternatives, the first stands for the one shown.
  const std::size_t shown = element.node.kind == NodeKind::firstThatFits
                                ? std::min<std::size_t>(element.children.size(), 1)
                                : element.children.size();
  for (std::size_t i = 0; i < shown; ++i) {
    auto built = build(element.children[i]);
    for (auto& node : built) nodes.push_back(std::move(node));
  }
  if (element.overlay) {
    for (auto& node : build(*element.overlay)) nodes.push_back(std::move(node));
  }
  return nodes;
}

std::vector<AccessibilityNode> build(const Element& element) {
  const Modifiers& m = element.node.modifiers;
  if (m.accessibilityHidden) return {};
  const NodeKind kind = element.node.kind;
  AccessibilityNode node;
  node.identity = element.identity;
  node.identifier = m.accessibilityIdentifier.value_or("");
  node.role = kind == NodeKind::toggle && element.node.toggleStyle == ToggleStyle::switchStyle ? "switch" : role(kind);
  node.value = m.accessibilityValue.value_or("");
  node.hint = m.accessibilityHint.value_or("");
  node.traits = m.accessibilityTraits;
  node.enabled = element.environment.enabled;
  if (element.modal) node.traits.push_back(AccessibilityTrait::modal);

  std::vector<AccessibilityNode> children;
  switch (kind) {
    case NodeKind::text:
      node.label = runsText(element.node);
      break;
    case NodeKind::button:
    case NodeKind::toggle:
    case NodeKind::menu:
      // The label node names the control.
      if (!element.children.empty()) node.label = joinedLabels(build(element.children.front()));
      if (kind == NodeKind::toggle) node.value = element.node.isOn ? "1" : "0";
      break;
    case NodeKind::picker:
      if (!element.children.empty()) node.label = joinedLabels(build(element.children.front()));
      node.value = element.node.selection;
      break;
    case NodeKind::textField:
      node.label = element.node.prompt;
      break;
    default:
      children = childrenOf(element);
      break;
  }
  if (m.accessibilityLabel) node.label = *m.accessibilityLabel;

  switch (m.accessibilityChildren) {
    case AccessibilityChildren::ignore:
      if (node.role.empty()) node.role = "group";
      return {std::move(node)};
    case AccessibilityChildren::combine:
      if (!m.accessibilityLabel) node.label = joinedLabels(children);
      if (node.role.empty()) node.role = "group";
      return {std::move(node)};
    case AccessibilityChildren::contain:
      node.role = node.role.empty() ? "group" : node.role;
      node.children = std::move(children);
      return {std::move(node)};
    case AccessibilityChildren::keep:
      break;
  }
  const bool stands = !node.role.empty() || !node.identifier.empty() || m.accessibilityLabel || element.modal;
  if (!stands) return children;
  if (node.role.empty()) node.role = element.modal ? "dialog" : "group";
  node.children = std::move(children);
  return {std::move(node)};
}

}  // namespace

std::vector<AccessibilityNode> accessibilityTree(const Element& root) { return build(root); }

}  // namespace VelunorPlatform::Views
