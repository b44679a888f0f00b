#include "VelunorPresentation/templates_rows.hpp"

#include <type_traits>
#include <utility>
#include <variant>

#include "VelunorDesignTokens/velunor_tokens.hpp"
#include "VelunorPresentation/library_kit.hpp"
#include "VelunorPresentation/setup_components.hpp"
#include "VelunorPresentation/setup_intent.hpp"
#include "VelunorPresentation/setup_style.hpp"
#include "VelunorPresentation/templates_hairline.hpp"
#include "content_pane.hpp"
#include "kit_drawing.hpp"

namespace VelunorPresentation {

namespace Views = VelunorPlatform::Views;
namespace Tokens = VelunorDesignTokens::VelunorTokens;
using Views::Alignment;
using Views::EdgeInsets;
using Views::Node;

std::string spokenLabel(const VelunorCore::TemplatesControl& control) { return control.label.value_or(control.title); }

Node TemplatesRows::body() const {
  const Views::Shape box = Views::roundedRectangle(9, Views::CornerStyle::continuous);
  return Views::vstack(content, Alignment::center, 0)
      .background(Drawing::filled(box, SetupStyle::surface))
      .overlay(Drawing::bordered(box, SetupStyle::line, 1))
      .clipShape(box);
}

Node templatesGroup(std::vector<TemplatesKeyedRow> rows) {
  std::vector<Node> content;
  for (std::size_t at = 0; at < rows.size(); ++at) {
    std::vector<Node> parts;
    if (at > 0) parts.push_back(TemplatesHairline{}.body());
    parts.push_back(std::move(rows[at].row));
    content.push_back(Views::vstack(std::move(parts), Alignment::center, 0).id(std::move(rows[at].id)));
  }
  return TemplatesRows{std::move(content)}.body();
}

Node TemplatesRowLayout::body() const {
  return Views::hstack({leading, Views::spacer(0), trailing}, Alignment::center, 10).padding(EdgeInsets{9, 14, 9, 14});
}

Node TemplatesRowText::body() const {
  return Views::vstack({Views::text(title).font(Tokens::Typography::system13semibold).lineLimit(1),
                        Views::text(detail)
                            .font(Tokens::Typography::system11Point5)
                            .foreground(Tokens::Hierarchy::secondary)
                            .fixedSize(false, true)},
                       Alignment::leading, 2);
}

Node TemplatesSectionLabel::body() const {
  return Views::text(text)
      .font(Tokens::Typography::system11Point5semibold)
      .foreground(Tokens::Hierarchy::secondary)
      .accessibilityTraits({Views::AccessibilityTrait::header})
      .padding(EdgeInsets{0, 0, 8, 0});
}

Node TemplatesButton::body() const {
  std::vector<Node> parts;
  if (control.busy) parts.push_back(Views::spinner().controlSize(Views::ControlSize::small));
  parts.push_back(Views::text(control.title));
  Node button = Views::button(Views::hstack(std::move(parts), Alignment::center, 6),
                              [perform = perform, intent = control.intent] {
                                if (perform) perform(intent);
                              });
  button = std::visit(
      [&](const auto& role) -> Node {
        using Role = std::decay_t<decltype(role)>;
        if constexpr (std::is_same_v<Role, SetupControlRole::quiet>) {
          return std::move(button).buttonStyle(Views::ButtonStyleKind::plain).foreground(Tokens::Hierarchy::secondary);
        } else if constexpr (std::is_same_v<Role, SetupControlRole::secondary>) {
          return std::move(button).buttonStyle(Views::ButtonStyleKind::bordered);
        } else if constexpr (std::is_same_v<Role, SetupControlRole::primary>) {
          return std::move(button).buttonStyle(Views::ButtonStyleKind::borderedProminent).tint(SetupStyle::ink);
        } else {
          // The core never sends an option role here; a choice is a key cap.
          Node capped = std::move(button).buttonStyle(KeyCapStyle{role.selected});
          if (role.selected) capped = std::move(capped).accessibilityTraits({Views::AccessibilityTrait::selected});
          return capped;
        }
      },
      setupRole(control.role).value);
  return std::move(button)
      .controlSize(Views::ControlSize::small)
      .disabled(!control.enabled)
      .accessibilityIdentifier(control.id)
      .accessibilityLabel(spokenLabel(control));
}

Node TemplatesFoot::body() const {
  std::vector<Node> items;
  if (content.refreshing) items.push_back(ContentPane::spinner(content.readingLabel));
  if (content.notice) {
    items.push_back(Views::text(*content.notice)
                        .font(SetupStyle::notice)
                        .foreground(Tokens::Hierarchy::primary)
                        .fixedSize(false, true)
                        .accessibilityIdentifier("templates.notice"));
  }
  if (!content.controls.empty()) {
    items.push_back(
        SetupFoot<VelunorCore::TemplatesIntent>{setupControls(content.controls), perform}.body().controlSize(
            Views::ControlSize::small));
  }
  return Views::vstack(std::move(items), Alignment::leading, 8)
      .accessibilityChildren(Views::AccessibilityChildren::contain);
}

}  // namespace VelunorPresentation
