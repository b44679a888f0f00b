#include <utility>

#include "VelunorPresentation/setup_style.hpp"
#include "kit_drawing.hpp"
#include "off_chip.hpp"

namespace VelunorPresentation {

namespace Views = VelunorPlatform::Views;

Views::Node OffChip::apply(Views::Node menu) const {
  if (!on) return std::move(menu).buttonStyle(Views::ButtonStyleKind::bordered);
  Views::Shape outline = Views::capsule();
  outline.cornerStyle = Views::CornerStyle::circular;
  return std::move(menu)
      .buttonStyle(Views::ButtonStyleKind::plain)
      .font(SetupStyle::footnote)
      .foreground(VelunorDesignTokens::VelunorTokens::Hierarchy::secondary)
      .padding(Views::EdgeInsets{3, 9, 3, 9})
      .background(Drawing::bordered(std::move(outline), SetupStyle::line, 1));
}

}  // namespace VelunorPresentation
