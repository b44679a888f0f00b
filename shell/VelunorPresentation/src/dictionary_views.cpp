#include "VelunorPresentation/dictionary_views.hpp"

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "VelunorDesignTokens/velunor_tokens.hpp"
#include "VelunorPresentation/library_kit.hpp"
#include "VelunorPresentation/pane_top.hpp"
#include "VelunorPresentation/setup_components.hpp"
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
using VelunorCore::DictionaryBody;
using VelunorCore::DictionaryIntent;
using VelunorCore::DictionaryRow;
using VelunorCore::DictionaryState;
using Views::Alignment;
using Views::EdgeInsets;
using Views::Node;
using DictionaryPerform = std::function<void(const DictionaryIntent&)>;

// The sheet's item: a new id is a new sheet, presented afresh.
std::string sheetItem(std::uint64_t id) { return "dictionary.sheet." + std::to_string(id); }

std::function<void()> sending(const DictionaryPerform& perform, DictionaryIntent intent) {
  return [perform, intent = std::move(intent)] { perform(intent); };
}

Node footOf(const DictionaryState& content, Alignment alignment, const DictionaryPerform& perform) {
  return LibraryFoot{content.notices, controlModels(setupControls(content.controls), perform), content.refreshing,
                     content.readingLabel, alignment}
      .body();
}

struct WordRow {
  DictionaryRow row;
  DictionaryPerform perform;

  Node body() const {
    return Views::hstack(
               {Views::text(row.phrase).font(Tokens::Typography::system13semibold).lineLimit(1), Views::spacer(),
                Views::button(row.edit.title, sending(perform, row.edit.intent))
                    .buttonStyle(Views::ButtonStyleKind::bordered)
                    .controlSize(Views::ControlSize::small)
                    .disabled(!row.edit.enabled)
                    .accessibilityIdentifier(row.edit.id)
                    .accessibilityLabel(row.editLabel),
                RowDelete{row.delete_.id, row.delete_.enabled, row.deleting, row.deleteLabel,
                          sending(perform, row.delete_.intent)}
                    .body()},
               Alignment::center, 10)
        .padding(EdgeInsets{9, 14, 9, 14});
  }
};

struct WordList {
  std::vector<DictionaryRow> rows;
  DictionaryPerform perform;

  Node body() const {
    const Views::Shape card = Views::roundedRectangle(9, Views::CornerStyle::continuous);
    std::vector<Node> stacked;
    for (const auto& row : rows) {
      if (!stacked.empty()) {
        stacked.push_back(filled(Drawing::rectangle(), SetupStyle::line)
                              .frame(std::nullopt, 1)
                              .accessibilityHidden()
                              .id("rule." + row.id));
      }
      stacked.push_back(WordRow{row, perform}.body().id(row.id));
    }
    return Views::vstack(std::move(stacked), Alignment::center, 0)
        .background(filled(card, SetupStyle::surface))
        .overlay(bordered(card, SetupStyle::line, 1))
        .clipShape(card);
  }
};

Node wordsArea(const DictionaryBody::rows& shown, const DictionaryState& content, const DictionaryPerform& perform) {
  std::vector<std::string> ids;
  for (const auto& row : shown.entries) ids.push_back(row.id);
  return scrollingToAdded(Views::vstack({Views::text(shown.heading)
                                             .font(Tokens::Typography::system11Point5semibold)
                                             .foreground(Tokens::Hierarchy::secondary)
                                             .accessibilityTraits({Views::AccessibilityTrait::header})
                                             .padding(EdgeInsets{0, 0, 8, 0}),
                                         WordList{shown.entries, perform}.body(),
                                         footOf(content, Alignment::leading, perform).padding(EdgeInsets{12, 0, 0, 0})},
                                        Alignment::leading, 0)
                              .padding(20)
                              .flexibleFrame(Drawing::maxWidth(Alignment::leading)),
                          std::move(ids), content.added);
}

struct DictionaryBodyView {
  DictionaryState content;
  DictionaryPerform perform;

  Node body() const {
    return std::visit(
        [&](const auto& shown) -> Node {
          using Case = std::decay_t<decltype(shown)>;
          if constexpr (std::is_same_v<Case, DictionaryBody::reading>) {
            return ContentPane::spinner(content.readingLabel);
          } else if constexpr (std::is_same_v<Case, DictionaryBody::message>) {
            // A failure's message offers the state's buttons, never its
            // notices or the refresh spinner.
            return Views::vstack({Views::text(shown.text)
                                      .font(SetupStyle::body)
                                      .foreground(Tokens::Hierarchy::primary)
                                      .multilineAlignment(Views::TextAlignment::center),
                                  setupFoot(controlModels(setupControls(content.controls), perform))},
                                 Alignment::center, 14)
                .padding(30);
          } else if constexpr (std::is_same_v<Case, DictionaryBody::nothing>) {
            return Views::vstack(
                       {Views::text(shown.text).font(SetupStyle::body).foreground(Tokens::Hierarchy::secondary),
                        footOf(content, Alignment::center, perform)},
                       Alignment::center, 12)
                .padding(30);
          } else {
            return wordsArea(shown, content, perform);
          }
        },
        content.body.value);
  }
};

}  // namespace

Node DictionarySheetView::body() const {
  std::vector<Node> content{Views::text(sheet.title)
                                .font(Tokens::Typography::system15semibold)
                                .accessibilityTraits({Views::AccessibilityTrait::header}),
                            Views::text(sheet.sentence)
                                .font(Tokens::Typography::system12Point5)
                                .foreground(Tokens::Hierarchy::secondary)
                                .padding(EdgeInsets{4, 0, 14, 0}),
                            Views::text(sheet.label)
                                .font(Tokens::Typography::system11Point5semibold)
                                .foreground(Tokens::Hierarchy::secondary)
                                .padding(EdgeInsets{0, 0, 5, 0}),
                            TemplatesEcho{sheet.text, sheet.fieldEnabled, changed,
                                          [label = sheet.label](const std::string& shown, TemplatesEcho::Write write) {
                                            return Views::textField(label, shown, std::move(write))
                                                .accessibilityLabel(label)
                                                .accessibilityIdentifier("dictionary.sheet.spelling");
                                          }}
                                .body()};
  if (sheet.notice) {
    content.push_back(Views::text(*sheet.notice)
                          .font(SetupStyle::notice)
                          .foreground(Tokens::Hierarchy::primary)
                          .fixedSize(false, true)
                          .padding(EdgeInsets{8, 0, 0, 0})
                          .accessibilityIdentifier("dictionary.sheet.notice"));
  }
  std::vector<Node> buttons{Views::spacer()};
  for (const auto& control : sheet.controls) {
    Node button = ControlButton<DictionaryIntent>{setupControl(control), false, perform}.body();
    if (VelunorCore::isCancel(control.intent)) {
      button = std::move(button).keyboardShortcut({Views::KeyboardShortcut::Kind::cancelAction, {}, 0});
    }
    buttons.push_back(std::move(button).id(control.id));
  }
  content.push_back(Views::hstack(std::move(buttons), Alignment::center, 8).padding(EdgeInsets{18, 0, 0, 0}));
  return Views::vstack(std::move(content), Alignment::leading, 0).padding(20);
}

Node DictionarySheetHost::body() const {
  const DictionaryState& state = store->state();
  if (!state.sheet) return Views::vstack({});
  const DictionaryPerform perform = ContentPane::forwarding(store, main);
  return DictionarySheetView{
      *state.sheet, [perform](const std::string& text) { perform({DictionaryIntent::editorTextChanged{text}}); },
      perform}
      .body()
      .frame(380, std::nullopt)
      .preferredColorScheme(Views::ColorScheme::light);
}

Node DictionaryPane::body() const {
  ContentPane::onMain(main, "the dictionary pane was drawn");
  const DictionaryState& state = store->state();
  const DictionaryPerform perform = ContentPane::forwarding(store, main);
  Node trailing = Views::hstack(
      {SearchField{state.searchPlaceholder, state.searchText, state.searchEnabled, "dictionary.search",
                   [perform](const std::string& text) { perform({DictionaryIntent::searchChanged{text}}); }}
           .body(),
       AddButton<DictionaryIntent>{setupControl(state.add), perform}.body()},
      Alignment::center, 8);
  Node pane = ContentPane::frame({PaneTop{state.heading, state.subtitle, std::move(trailing)}.body(), Views::divider(),
                                  DictionaryBodyView{state, perform}.body().flexibleFrame(Drawing::filling())},
                                 state.announcement, announcer);

  std::optional<Node> sheet;
  if (state.sheet) sheet = DictionarySheetHost{store, main}.body().id(sheetItem(state.sheet->id));
  // The platform closing the sheet on its own backs out of it; the core
  // closing it has already ended it.
  pane = Views::sheet(std::move(pane), std::move(sheet), [perform, had = state.sheet.has_value()] {
    if (had) perform({DictionaryIntent::cancel{}});
  });

  const auto& asked = state.confirmation;
  return LibraryConfirmation{
      asked ? asked->title : std::string{},
      [store = store] { return store->state().asking; },
      asked ? controlModels(setupControls(asked->controls), perform) : std::vector<ControlModel>{},
      asked ? asked->message : std::string{},
      &main,
      [perform] { perform({DictionaryIntent::confirmationDismissed{}}); }}
      .over(std::move(pane));
}

}  // namespace VelunorPresentation
