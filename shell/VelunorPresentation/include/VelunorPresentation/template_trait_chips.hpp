#pragma once

#include <vector>

#include "VelunorCore/generated/library_screens.hpp"
#include "VelunorPlatform/Views/Nodes/node.hpp"
#include "VelunorPresentation/templates_rows.hpp"

// A template's formatting traits as capsule chips that wrap onto further
// lines when the width runs out, 6 apart on a line and between lines. A
// chip that is on is filled with ink and read as selected; pressing one
// sends its toggle's intent, and the look changes once the core says so.
namespace VelunorPresentation {

// A chip's look: filled when selected, dimmed while pressed or disabled.
struct TemplateChipStyle {
  bool selected = false;
  VelunorPlatform::Views::Node body(const VelunorPlatform::Views::Node& label, bool pressed, bool enabled) const;
  operator VelunorPlatform::Views::CustomButtonStyle() const;
};

struct TemplateTraitChips {
  std::vector<VelunorCore::TraitChip> traits;
  TemplatesPerform perform;
  VelunorPlatform::Views::Node body() const;
};

}  // namespace VelunorPresentation
