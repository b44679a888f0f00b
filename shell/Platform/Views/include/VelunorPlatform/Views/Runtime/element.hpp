#pragma once

#include <any>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "VelunorPlatform/Views/Nodes/node.hpp"

namespace VelunorPlatform::Views {

// A key a view declares for the environment, with its default.
template <typename T>
struct EnvironmentKey {
  std::string name;
  T defaultValue;
};

// What a node inherits from the nodes around it.
struct Environment {
  bool enabled = true;
  double displayScale = 2;
  bool reduceMotion = false;
  ColorScheme colorScheme = ColorScheme::light;
  ControlSize controlSize = ControlSize::regular;
  std::map<std::string, std::any> values;

  template <typename T>
  T value(const EnvironmentKey<T>& key) const {
    const auto found = values.find(key.name);
    return found == values.end() ? key.defaultValue : std::any_cast<T>(found->second);
  }
};

// One node of a rendered window: the node's value (its children moved into
// `children`), its identity and what it inherited.
struct Element {
  std::string identity;
  Node node;
  Environment environment;
  bool modal = false;  // a presented sheet's content or dialog: it takes all input
  std::vector<Element> children;
  std::shared_ptr<Element> background;
  std::shared_ptr<Element> overlay;
};

// A node that never went through a window (an inline picture of a text) as
// an element: its children, background and overlay in place, with what it
// inherits from around it. It keeps no state and runs no handlers.
Element detachedElement(const Node& node, const Environment& inherited);

}  // namespace VelunorPlatform::Views
