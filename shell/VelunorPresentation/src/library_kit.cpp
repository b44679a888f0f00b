#include "VelunorPresentation/library_kit.hpp"

#include <algorithm>
#include <utility>

#include "VelunorPlatform/Views/Runtime/window.hpp"

#include "VelunorDesignTokens/velunor_tokens.hpp"
#include "VelunorPresentation/setup_components.hpp"
#include "VelunorPresentation/setup_style.hpp"
#include "VelunorPresentation/templates_echo.hpp"
#include "content_pane.hpp"
#include "kit_drawing.hpp"

namespace VelunorPresentation {

namespace Views = VelunorPlatform::Views;
namespace Tokens = VelunorDesignTokens::VelunorTokens;
using Drawing::bordered;
using Drawing::filled;
using Views::Alignment;
using Views::EdgeInsets;
using Views::Node;

Node SearchField::body() const {
  const Views::Shape box = Views::roundedRectangle(6, Views::CornerStyle::continuous);
  Node field = TemplatesEcho{
      text, enabled, changed,
      [placeholder = placeholder, identifier = identifier](const std::string& shown, TemplatesEcho::Write write) {
        return Views::textField(placeholder, shown, std::move(write))
            .textFieldStyle(Views::TextFieldStyle::plain)
            .font(Tokens::Typography::system12)
            .accessibilityLabel(placeholder)
            .accessibilityIdentifier(identifier);
      }}.body();
  return Views::hstack({Views::symbolImage("magnifyingglass")
                            .font(Tokens::Typography::system11)
                            .foreground(Tokens::Hierarchy::tertiary)
                            .accessibilityHidden(),
                        std::move(field)},
                       Alignment::center, 5)
      .padding(EdgeInsets{4, 8, 4, 8})
      .frame(150, std::nullopt)
      .background(filled(box, SetupStyle::surface))
      .overlay(bordered(box, SetupStyle::chipLine, 1))
      .opacity(enabled ? 1 : 0.45);
}

Node addButton(const ControlModel& control) {
  return Views::button(Views::hstack({Views::symbolImage("plus"), Views::text(control.title)}, Alignment::center, 4)
                           .font(Tokens::Typography::system12),
                       control.activate)
      .buttonStyle(Views::ButtonStyleKind::borderedProminent)
      .tint(SetupStyle::ink)
      .controlSize(Views::ControlSize::small)
      .disabled(!control.isEnabled)
      .accessibilityIdentifier(control.id)
      .accessibilityLabel(control.title);
}

Node LibraryFoot::body() const {
  std::vector<Node> lines;
  for (const auto& notice : notices) {
    lines.push_back(Views::text(notice)
                        .font(SetupStyle::notice)
                        .foreground(Tokens::Hierarchy::primary)
                        .fixedSize(false, true)
                        .id("notice." + notice));
  }
  if (!controls.empty()) lines.push_back(setupFoot(controls).controlSize(Views::ControlSize::small));
  if (refreshing) lines.push_back(ContentPane::spinner(readingLabel));
  return Views::vstack(std::move(lines), alignment, 8).accessibilityChildren(Views::AccessibilityChildren::contain);
}

Node RowDelete::body() const {
  if (deleting) return ContentPane::spinner(label);
  return Views::button(Views::symbolImage("trash").font(Tokens::Typography::system13), activate)
      .buttonStyle(Views::ButtonStyleKind::plain)
      .foreground(Tokens::Hierarchy::tertiary)
      .disabled(!enabled)
      .accessibilityIdentifier(id)
      .accessibilityLabel(label);
}

Node scrollingToAdded(Node content, std::vector<std::string> ids, std::optional<std::string> added) {
  return Views::dynamic(
      [content = std::move(content), ids = std::move(ids), added = std::move(added)](Views::BuildContext& context) {
        const auto scrolledTo = context.state<std::optional<std::string>>("scrolledTo", std::nullopt);
        return Views::scrollView({content}, scrolledTo.get())
            .onChange<std::optional<std::string>>(
                added, [scrolledTo, ids](const auto&, const std::optional<std::string>& now) {
                  if (now && std::ranges::find(ids, *now) != ids.end()) scrolledTo.set(*now);
                });
      });
}

Node LibraryConfirmation::over(Node base) const {
  std::vector<Views::DialogAction> actions;
  for (const auto& control : controls) {
    actions.push_back(Views::DialogAction{control.title,
                                          control.cancels ? Views::ButtonRole::cancel : Views::ButtonRole::destructive,
                                          control.activate, control.id, control.isEnabled});
  }
  return Views::confirmationDialog(std::move(base), title, asking && asking(), std::move(actions), message,
                                   [main = main, dismissed = dismissed] {
                                     if (main && dismissed) main->post([dismissed] { dismissed(); });
                                   });
}

}  // namespace VelunorPresentation
