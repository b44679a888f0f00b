#pragma once

#include <string>
#include <vector>

#include "VelunorPlatform/Views/Runtime/element.hpp"

namespace VelunorPlatform::Views {

// One element as assistive technology sees it.
struct AccessibilityNode {
  std::string identity;  // of the element it stands for
  std::string identifier;
  std::string role;  // "button", "text", "group", ...
  std::string label;
  std::string value;
  std::string hint;
  std::vector<AccessibilityTrait> traits;
  bool enabled = true;
  std::vector<AccessibilityNode> children;
};

// Hidden subtrees vanish; plain stacks pass their children through; "ignore"
// makes one element with the given label, "combine" one labelled with its
// children's labels joined by ", ", "contain" a container of its children.
std::vector<AccessibilityNode> accessibilityTree(const Element& root);

}  // namespace VelunorPlatform::Views
