#include "VelunorPresentation/pane_heading.hpp"

#include <optional>

#include "VelunorPresentation/pane_top.hpp"
#include "VelunorPresentation/setup_style.hpp"
#include "kit_drawing.hpp"

namespace VelunorPresentation {

namespace Views = VelunorPlatform::Views;

Views::Node PaneHeading::body() const {
  Views::Modifiers::Frame fill = Drawing::maxWidth(Views::Alignment::topLeading);
  fill.maxHeight = Drawing::infinity;
  return Views::vstack({PaneTop{title, std::nullopt, std::nullopt}.body(), Views::divider(), Views::spacer(0)},
                       Views::Alignment::leading, 0)
      .flexibleFrame(fill)
      .background(Views::colorFill(SetupStyle::surface));
}

}  // namespace VelunorPresentation
