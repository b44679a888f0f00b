#include "VelunorPresentation/bar_refusal_view.hpp"

#include <utility>
#include <vector>

#include "VelunorPresentation/bar_style.hpp"
#include "bar_drawing.hpp"

namespace VelunorPresentation {

namespace Views = VelunorPlatform::Views;
namespace Tokens = VelunorDesignTokens::VelunorTokens;

Views::Node BarRefusalView::body() const {
  std::vector<Views::Node> row{BarLead{"lock", BarStyle::lead}.body(),
                               BarDrawing::wrappingText(Views::text(refusal.headline).foreground(BarStyle::say)),
                               Views::spacer()};
  if (refusal.appSettings) row.push_back(BarDrawing::controlButton(*refusal.appSettings, send));
  // The refused application's name, after the button; it keeps its width
  // before the headline does.
  if (refusal.application) {
    row.push_back(Views::text(*refusal.application)
                      .font(BarStyle::hintFont)
                      .foreground(BarStyle::hint)
                      .lineLimit(1)
                      .layoutPriority(1));
  }
  return BarCapsule{BarStyle::padding, true}
      .apply(Views::hstack(std::move(row), Views::Alignment::center, Tokens::Bar::spacing))
      .accessibilityChildren(Views::AccessibilityChildren::combine)
      .accessibilityIdentifier("bar.refusal");
}

}  // namespace VelunorPresentation
