#include "VelunorPresentation/snippets_views.hpp"

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "VelunorDesignTokens/velunor_tokens.hpp"
#include "VelunorPresentation/library_kit.hpp"
#include "VelunorPresentation/pane_top.hpp"
#include "VelunorPresentation/setup_style.hpp"
#include "VelunorPresentation/templates_echo.hpp"
#include "content_pane.hpp"
#include "kit_drawing.hpp"

namespace VelunorPresentation {

namespace {

namespace Views = VelunorPlatform::Views;
namespace Tokens = VelunorDesignTokens::VelunorTokens;
using Drawing::bordered;
using Drawing::filled;
using VelunorCore::SnippetRow;
using VelunorCore::SnippetsBody;
using VelunorCore::SnippetsIntent;
using VelunorCore::SnippetsState;
using Views::Alignment;
using Views::EdgeInsets;
using Views::Node;
using SnippetsPerform = std::function<void(const SnippetsIntent&)>;

bool deletes(const SnippetsIntent& intent) { return std::holds_alternative<SnippetsIntent::delete_>(intent.value); }

Node footOf(const SnippetsState& content, Alignment alignment, const SnippetsPerform& perform) {
  return LibraryFoot{content.notices, controlModels(setupControls(content.controls), perform), content.refreshing,
                     content.readingLabel, alignment}
      .body();
}

struct SnippetRowView {
  SnippetRow row;
  bool selected = false;
  SnippetsPerform perform;

  Node body() const {
    Node label =
        Views::vstack(
            {Views::text(row.trigger).font(SetupStyle::body).foreground(Tokens::Hierarchy::primary).lineLimit(1),
             Views::text(row.preview).font(SetupStyle::footnote).foreground(Tokens::Hierarchy::secondary).lineLimit(1)},
            Alignment::leading, 1)
            .flexibleFrame(Drawing::maxWidth(Alignment::leading))
            .contentShape(Drawing::rectangle());
    Node edit = Views::button(std::move(label), [perform = perform, intent = row.edit.intent] { perform(intent); })
                    .buttonStyle(Views::ButtonStyleKind::plain)
                    .disabled(!row.edit.enabled)
                    .accessibilityIdentifier(row.edit.id)
                    .accessibilityLabel(row.trigger)
                    .accessibilityValue(row.preview)
                    .accessibilityHint(row.editLabel);
    if (selected) edit = std::move(edit).accessibilityTraits({Views::AccessibilityTrait::selected});
    return Views::hstack(
               {std::move(edit), RowDelete{row.delete_.id, row.delete_.enabled, row.deleting, row.deleteLabel,
                                           [perform = perform, intent = row.delete_.intent] { perform(intent); }}
                                     .body()},
               Alignment::center, 8)
        .padding(Tokens::Insets::points9And13And9And13)
        .background(Views::colorFill(selected ? Tokens::Colours::quaternaryFill : Tokens::Colours::clear));
  }
};

Node snippetRows(const SnippetsBody::rows& shown, const SnippetsState& content, const SnippetsPerform& perform) {
  std::vector<Node> stacked{Views::text(shown.heading)
                                .font(Tokens::Typography::system11Point5semibold)
                                .foreground(Tokens::Hierarchy::secondary)
                                .accessibilityTraits({Views::AccessibilityTrait::header})
                                .padding(EdgeInsets{12, 12, 6, 12})};
  std::vector<std::string> ids;
  for (const auto& row : shown.entries) {
    ids.push_back(row.id);
    stacked.push_back(SnippetRowView{row, content.selected == row.id, perform}.body().id(row.id));
    // Every row is followed by its rule, the last one too.
    // One frame for both: a later frame replaces an earlier one.
    auto rule = Drawing::maxWidth();
    rule.height = 1;
    stacked.push_back(
        filled(Drawing::rectangle(), SetupStyle::line).flexibleFrame(rule).accessibilityHidden().id("rule." + row.id));
  }
  stacked.push_back(footOf(content, Alignment::leading, perform).padding(12));
  return scrollingToAdded(
      Views::vstack(std::move(stacked), Alignment::leading, 0).flexibleFrame(Drawing::maxWidth(Alignment::leading)),
      std::move(ids), content.added);
}

struct SnippetsBodyView {
  SnippetsState content;
  SnippetsPerform perform;

  Node body() const {
    return std::visit(
        [&](const auto& shown) -> Node {
          using Case = std::decay_t<decltype(shown)>;
          if constexpr (std::is_same_v<Case, SnippetsBody::reading>) {
            return Views::vstack(
                       {ContentPane::spinner(content.readingLabel), footOf(content, Alignment::center, perform)},
                       Alignment::center, 12)
                .flexibleFrame(Drawing::filling(Alignment::center));
          } else if constexpr (std::is_same_v<Case, SnippetsBody::message>) {
            return Views::vstack({Views::text(shown.text)
                                      .font(SetupStyle::body)
                                      .foreground(Tokens::Hierarchy::primary)
                                      .multilineAlignment(Views::TextAlignment::center)
                                      .fixedSize(false, true),
                                  footOf(content, Alignment::center, perform)},
                                 Alignment::center, 14)
                .padding(20)
                .flexibleFrame(Drawing::filling(Alignment::center));
          } else if constexpr (std::is_same_v<Case, SnippetsBody::nothing>) {
            std::vector<Node> lines{
                Views::text(shown.text).font(SetupStyle::body).foreground(Tokens::Hierarchy::secondary)};
            if (shown.detail) {
              lines.push_back(Views::text(*shown.detail)
                                  .font(SetupStyle::footnote)
                                  .foreground(Tokens::Hierarchy::tertiary)
                                  .fixedSize(false, true));
            }
            lines.push_back(footOf(content, Alignment::center, perform));
            return Views::vstack(std::move(lines), Alignment::center, 8)
                .multilineAlignment(Views::TextAlignment::center)
                .padding(20)
                .flexibleFrame(Drawing::filling(Alignment::center));
          } else {
            return snippetRows(shown, content, perform);
          }
        },
        content.body.value);
  }
};

struct SnippetsDetail {
  SnippetsState content;
  SnippetsPerform perform;

  Node body() const {
    std::optional<Node> right;
    if (content.editor) {
      // A new editor id is a new editor, without the old one's typed text.
      right = SnippetEditorView{*content.editor, perform}.body().id("snippets.editor." +
                                                                    std::to_string(content.editor->id));
    } else if (content.placeholder) {
      right = Views::text(*content.placeholder)
                  .font(SetupStyle::body)
                  .foreground(Tokens::Hierarchy::secondary)
                  .multilineAlignment(Views::TextAlignment::center)
                  .flexibleFrame(Drawing::filling(Alignment::center));
    }
    if (!right) return SnippetsBodyView{content, perform}.body();
    Views::Modifiers::Frame list;
    list.width = 236;
    list.maxHeight = Drawing::infinity;
    return Views::hstack({SnippetsBodyView{content, perform}.body().flexibleFrame(list), Views::divider(),
                          Views::vstack({std::move(*right)}, Alignment::leading, 0)
                              .padding(EdgeInsets{18, 20, 18, 20})
                              .flexibleFrame(Drawing::filling(Alignment::topLeading))},
                         Alignment::center, 0);
  }
};

Node fieldLabel(const std::string& text) {
  return Views::text(text).font(Tokens::Typography::system11Point5semibold).foreground(Tokens::Hierarchy::secondary);
}

}  // namespace

Node EditorButton::body() const {
  std::vector<Node> parts;
  if (control.isBusy) parts.push_back(Views::spinner().controlSize(Views::ControlSize::small));
  parts.push_back(Views::text(control.title));
  Node button = Views::button(Views::hstack(std::move(parts), Alignment::center, 6),
                              [perform = perform, intent = control.intent] { perform(intent); })
                    .buttonRole(deletes(control.intent) ? Views::ButtonRole::destructive : Views::ButtonRole::none)
                    .controlSize(Views::ControlSize::small)
                    .disabled(!control.isEnabled)
                    .accessibilityIdentifier(control.id)
                    .accessibilityLabel(control.title);
  if (control.role.is<SetupControlRole::primary>()) {
    return std::move(button).buttonStyle(Views::ButtonStyleKind::borderedProminent).tint(SetupStyle::ink);
  }
  button = std::move(button).buttonStyle(Views::ButtonStyleKind::bordered);
  if (VelunorCore::isCancel(control.intent)) {
    button = std::move(button).keyboardShortcut({Views::KeyboardShortcut::Kind::cancelAction, {}, 0});
  }
  return button;
}

Node SnippetEditorView::body() const {
  std::vector<Node> form{
      Views::text(editor.title)
          .font(Tokens::Typography::system15semibold)
          .accessibilityTraits({Views::AccessibilityTrait::header})
          .padding(EdgeInsets{0, 0, 14, 0}),
      fieldLabel(editor.triggerLabel).padding(EdgeInsets{0, 0, 5, 0}),
      TemplatesEcho{editor.triggerText, editor.fieldsEnabled,
                    [perform = perform](const std::string& text) { perform({SnippetsIntent::triggerChanged{text}}); },
                    [label = editor.triggerLabel](const std::string& shown, TemplatesEcho::Write write) {
                      return Views::textField(label, shown, std::move(write))
                          .accessibilityLabel(label)
                          .accessibilityIdentifier("snippets.editor.trigger");
                    }}
          .body(),
      Views::text(editor.triggerNote)
          .font(SetupStyle::footnote)
          .foreground(Tokens::Hierarchy::tertiary)
          .fixedSize(false, true)
          .padding(EdgeInsets{5, 0, 14, 0}),
      fieldLabel(editor.expansionLabel),
      TemplatesEcho{editor.expansionText, editor.fieldsEnabled,
                    [perform = perform](const std::string& text) { perform({SnippetsIntent::expansionChanged{text}}); },
                    [label = editor.expansionLabel](const std::string& shown, TemplatesEcho::Write write) {
                      const Views::Shape well = Views::roundedRectangle(7, Views::CornerStyle::continuous);
                      Views::Modifiers::Frame grow;
                      grow.minHeight = 120;
                      grow.maxHeight = Drawing::infinity;
                      return Views::textEditor(shown, std::move(write))
                          .font(SetupStyle::body)
                          .padding(6)
                          .flexibleFrame(grow)
                          .background(filled(well, SetupStyle::surface))
                          .overlay(bordered(well, SetupStyle::chipLine, 1))
                          .accessibilityLabel(label)
                          .accessibilityIdentifier("snippets.editor.text");
                    }}
          .body(),
      Views::text(editor.count)
          .font(SetupStyle::footnote)
          .foreground(editor.over ? Tokens::Colours::red : Tokens::Colours::secondary)
          .flexibleFrame(Drawing::maxWidth(Alignment::trailing))
          .padding(EdgeInsets{5, 0, 0, 0})};
  if (editor.notice) {
    form.push_back(Views::text(*editor.notice)
                       .font(SetupStyle::notice)
                       .foreground(Tokens::Hierarchy::primary)
                       .fixedSize(false, true)
                       .padding(EdgeInsets{8, 0, 0, 0})
                       .accessibilityIdentifier("snippets.editor.notice"));
  }
  // Deleting stands apart at the left, whatever the core's order.
  std::vector<Node> buttons;
  for (const auto& control : editor.controls) {
    if (deletes(control.intent)) buttons.push_back(EditorButton{setupControl(control), perform}.body().id(control.id));
  }
  buttons.push_back(Views::spacer(0));
  for (const auto& control : editor.controls) {
    if (!deletes(control.intent)) buttons.push_back(EditorButton{setupControl(control), perform}.body().id(control.id));
  }
  form.push_back(Views::hstack(std::move(buttons), Alignment::center, 8).padding(EdgeInsets{14, 0, 0, 0}));
  return Views::vstack(std::move(form), Alignment::leading, 0);
}

Node SnippetsPane::body() const {
  ContentPane::onMain(main, "the snippets pane was drawn");
  const SnippetsState& state = store->state();
  const SnippetsPerform perform = ContentPane::forwarding(store, main);
  Node trailing =
      Views::hstack({SearchField{state.searchPlaceholder, state.searchText, state.searchEnabled, "snippets.search",
                                 [perform](const std::string& text) { perform({SnippetsIntent::searchChanged{text}}); }}
                         .body(),
                     AddButton<SnippetsIntent>{setupControl(state.add), perform}.body()},
                    Alignment::center, 8);
  Node pane = ContentPane::frame(
      {PaneTop{state.heading, state.subtitle, std::move(trailing)}.body(),
       Views::text(state.intro)
           .font(Tokens::Typography::system12Point5)
           .foreground(Tokens::Hierarchy::secondary)
           .fixedSize(false, true)
           .padding(EdgeInsets{0, 22, 14, 22}),
       Views::divider(), SnippetsDetail{state, perform}.body().flexibleFrame(Drawing::filling(Alignment::center))},
      state.announcement, announcer);
  const auto& asked = state.confirmation;
  return LibraryConfirmation{
      asked ? asked->title : std::string{},
      [store = store] { return store->state().asking; },
      asked ? controlModels(setupControls(asked->controls), perform) : std::vector<ControlModel>{},
      asked ? asked->message.value_or(std::string{}) : std::string{},
      &main,
      [perform] { perform({SnippetsIntent::confirmationDismissed{}}); }}
      .over(std::move(pane));
}

}  // namespace VelunorPresentation
