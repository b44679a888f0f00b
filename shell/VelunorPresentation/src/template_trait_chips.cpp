#include "VelunorPresentation/template_trait_chips.hpp"

#include <utility>

#include "VelunorDesignTokens/velunor_tokens.hpp"
#include "VelunorPresentation/setup_style.hpp"
#include "kit_drawing.hpp"

namespace VelunorPresentation {

namespace Views = VelunorPlatform::Views;
namespace Tokens = VelunorDesignTokens::VelunorTokens;
using Views::EdgeInsets;
using Views::Node;

Node TemplateChipStyle::body(const Node& label, bool pressed, bool enabled) const {
  return Node(label)
      .font(Tokens::Typography::system12)
      .foreground(selected ? Views::Foreground{Tokens::Colours::white} : Views::Foreground{Tokens::Colours::primary})
      .padding(EdgeInsets{4, 10, 4, 10})
      .background(
          Drawing::filled(Views::capsule(), selected ? SetupStyle::ink : SetupStyle::surface)
              .overlay(Drawing::bordered(Views::capsule(), selected ? SetupStyle::ink : SetupStyle::chipLine, 1)))
      .contentShape(Views::capsule())
      .opacity(Drawing::pressOpacity(pressed, enabled));
}

TemplateChipStyle::operator Views::CustomButtonStyle() const {
  return Views::CustomButtonStyle{
      [style = *this](const Node& label, bool pressed, bool enabled) { return style.body(label, pressed, enabled); }};
}

Node TemplateTraitChips::body() const {
  std::vector<Node> chips;
  for (const auto& chip : traits) {
    Node button = Views::button(Views::text(chip.label),
                                [perform = perform, intent = chip.toggle.intent] {
                                  if (perform) perform(intent);
                                })
                      .buttonStyle(TemplateChipStyle{chip.on})
                      .disabled(!chip.toggle.enabled)
                      .accessibilityIdentifier(chip.toggle.id);
    if (chip.on) button = std::move(button).accessibilityTraits({Views::AccessibilityTrait::selected});
    chips.push_back(std::move(button).id(chip.toggle.id));
  }
  return Views::flow(6, std::move(chips));
}

}  // namespace VelunorPresentation
