#pragma once

#include <functional>
#include <string>

#include "VelunorCore/generated/library_screens.hpp"
#include "VelunorPlatform/Views/Nodes/node.hpp"
#include "VelunorPresentation/templates_rows.hpp"

// The templates pane's page for starting a template from an example: the
// user types or pastes a sample and asks the core to read it. The typed
// text lives in the core, which hears every edit; any limit is the core's.
namespace VelunorPresentation {

// The example's multi-line field, 180 high, echoing what is typed until the
// core's text catches up; every edit reaches `changed` with the whole text.
struct TemplateExampleField {
  std::string text;
  std::string label;
  bool enabled = true;
  std::function<void(const std::string&)> changed;
  VelunorPlatform::Views::Node body() const;
};

struct TemplateExampleView {
  VelunorCore::TemplateExample example;
  std::function<void(const std::string&)> changed;
  TemplatesPerform perform;
  VelunorPlatform::Views::Node body() const;
};

}  // namespace VelunorPresentation
