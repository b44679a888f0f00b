#include "VelunorPresentation/about_views.hpp"

#include "VelunorCore/generated/window_chrome_objects.hpp"
#include "VelunorDesignTokens/velunor_tokens.hpp"
#include "VelunorPresentation/glyph_shape.hpp"
#include "VelunorPresentation/setup_style.hpp"

namespace VelunorPresentation {

namespace {

namespace Views = VelunorPlatform::Views;
namespace Tokens = VelunorDesignTokens::VelunorTokens;
using Views::EdgeInsets;

}  // namespace

AboutView::AboutView(const AboutFacts& facts, const Lines& ask) : lines_(ask(facts.shortVersion, facts.build)) {}

Views::Node AboutView::body() const {
  std::vector<Views::Node> column{
      GlyphTile{GlyphSymbol::wave, true, {62, 16, 26, 1.4}}.body(),
      Views::text(lines_.name)
          .font(Tokens::Typography::system17semibold)
          .accessibilityTraits({Views::AccessibilityTrait::header})
          .accessibilityIdentifier("about.name")
          .padding(EdgeInsets{16, 0, 0, 0}),
      Views::vstack({Views::text(lines_.version).accessibilityIdentifier("about.version"),
                     Views::text(lines_.protocol).accessibilityIdentifier("about.protocol")},
                    Views::Alignment::center, 2)
          .font(SetupStyle::body)
          .foreground(Tokens::Hierarchy::secondary)
          .textSelection(true)
          .padding(EdgeInsets{6, 0, 0, 0}),
  };
  return Views::vstack(std::move(column), Views::Alignment::center, 0)
      .padding(EdgeInsets{28, 0, 0, 0})
      .frame(360, 232)
      .background(Views::colorFill(SetupStyle::surface))
      .preferredColorScheme(Views::ColorScheme::light);
}

}  // namespace VelunorPresentation
