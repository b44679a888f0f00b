#include "VelunorPresentation/pane_heading.hpp"

#include <optional>

#include "VelunorPresentation/pane_top.hpp"
#include "VelunorPresentation/setup_style.hpp"
#include "kit_drawing.hpp"

namespace VelunorPresentation {

namespace Views = VelunorPlatform::Views;

Views::Node PaneHeading::body() const {
  return Views::vstack({PaneTop{title, std::nullopt, std::nullopt}.body(), Views::divider(), Views::spacer(0)},
                       Views::Alignment::leading, 0)
      .flexibleFrame(Drawing::filling(Views::Alignment::topLeading))
      .background(Views::colorFill(SetupStyle::surface));
}

}  // namespace VelunorPresentation
