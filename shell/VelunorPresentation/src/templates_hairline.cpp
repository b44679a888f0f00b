#include "VelunorPresentation/templates_hairline.hpp"

#include "VelunorPresentation/setup_style.hpp"
#include "kit_drawing.hpp"

namespace VelunorPresentation {

VelunorPlatform::Views::Node TemplatesHairline::body() const {
  // One frame for both: a later frame replaces an earlier one.
  auto frame = Drawing::maxWidth();
  frame.height = 1;
  return Drawing::filled(Drawing::rectangle(), SetupStyle::line).flexibleFrame(frame).accessibilityHidden();
}

}  // namespace VelunorPresentation
