#include "VelunorPresentation/templates_example_views.hpp"

#include <utility>
#include <vector>

#include "VelunorDesignTokens/velunor_tokens.hpp"
#include "VelunorPresentation/setup_style.hpp"
#include "VelunorPresentation/templates_echo.hpp"
#include "kit_drawing.hpp"

namespace VelunorPresentation {

namespace Views = VelunorPlatform::Views;
namespace Tokens = VelunorDesignTokens::VelunorTokens;
using Views::Alignment;
using Views::EdgeInsets;
using Views::Node;

Node TemplateExampleField::body() const {
  return TemplatesEcho{text, enabled, changed,
                       [label = label](const std::string& shown, TemplatesEcho::Write write) {
                         const Views::Shape well = Views::roundedRectangle(8, Views::CornerStyle::continuous);
                         return Views::textEditor(shown, std::move(write))
                             .font(Tokens::Typography::system12Point5)
                             .padding(6)
                             .frame(std::nullopt, 180)
                             .background(Drawing::filled(well, SetupStyle::surface))
                             .overlay(Drawing::bordered(well, SetupStyle::chipLine, 1))
                             .accessibilityLabel(label)
                             .accessibilityIdentifier("templates.example.text");
                       }}
      .body();
}

Node TemplateExampleView::body() const {
  std::vector<Node> page{Views::text(example.title)
                             .font(Tokens::Typography::system15semibold)
                             .accessibilityTraits({Views::AccessibilityTrait::header}),
                         Views::text(example.sentence)
                             .font(Tokens::Typography::system12Point5)
                             .foreground(Tokens::Hierarchy::secondary)
                             .fixedSize(false, true)
                             .padding(EdgeInsets{4, 0, 12, 0}),
                         TemplateExampleField{example.text, example.title, example.fieldEnabled, changed}.body()};
  if (example.limit) {
    page.push_back(Views::text(*example.limit)
                       .font(SetupStyle::notice)
                       .foreground(Tokens::Hierarchy::primary)
                       .fixedSize(false, true)
                       .padding(EdgeInsets{8, 0, 0, 0}));
  }
  if (example.reading) {
    page.push_back(Views::hstack({Views::spinner().controlSize(Views::ControlSize::small).accessibilityHidden(),
                                  Views::text(example.readingLabel)
                                      .font(Tokens::Typography::system12)
                                      .foreground(Tokens::Hierarchy::secondary)},
                                 Alignment::center, 6)
                       .padding(EdgeInsets{8, 0, 0, 0}));
  }
  page.push_back(
      Views::hstack({TemplatesButton{example.read, perform}.body(), TemplatesButton{example.back, perform}.body()},
                    Alignment::center, 8)
          .padding(EdgeInsets{14, 0, 0, 0}));
  return Views::vstack(std::move(page), Alignment::leading, 0);
}

}  // namespace VelunorPresentation
