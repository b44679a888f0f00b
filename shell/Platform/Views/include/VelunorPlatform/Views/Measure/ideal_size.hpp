#pragma once

#include <optional>

#include "VelunorPlatform/Views/Layout/geometry.hpp"
#include "VelunorPlatform/Views/Layout/text_metrics.hpp"
#include "VelunorPlatform/Views/Runtime/element.hpp"

namespace VelunorPlatform::Views {

// The room offered to a view; an absent length leaves that axis to the view,
// which then takes its ideal length.
struct ProposedSize {
  std::optional<double> width;
  std::optional<double> height;
};

// The size a rendered element takes when offered `proposal`, texts measured
// by `metrics`: the fitting size a view needs before anything is drawn, by
// the rules the layout of a window follows (layout.hpp). Stacks share the
// room among their children the least flexible first (higher layout
// priority before lower), spacers get what is left; texts wrap at spaces
// within the width they are offered, breaking a word only when it alone is
// wider; frames, padding and fixed sizes apply as their modifiers say;
// backgrounds and overlays take no room.
Size idealSize(const Element& element, const TextMetrics& metrics, ProposedSize proposal = {});

}  // namespace VelunorPlatform::Views
