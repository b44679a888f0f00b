#include "VelunorPresentation/templates_views.hpp"

#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "VelunorDesignTokens/velunor_tokens.hpp"
#include "VelunorPlatform/Views/Runtime/window.hpp"
#include "VelunorPresentation/library_kit.hpp"
#include "VelunorPresentation/pane_top.hpp"
#include "VelunorPresentation/setup_intent.hpp"
#include "VelunorPresentation/setup_style.hpp"
#include "VelunorPresentation/templates_composes_modals.hpp"
#include "VelunorPresentation/templates_example_views.hpp"
#include "VelunorPresentation/templates_list_views.hpp"
#include "VelunorPresentation/templates_rows.hpp"
#include "content_pane.hpp"
#include "kit_drawing.hpp"

namespace VelunorPresentation {

namespace {

namespace Views = VelunorPlatform::Views;
namespace Tokens = VelunorDesignTokens::VelunorTokens;
using VelunorCore::TemplatesBody;
using VelunorCore::TemplatesConfirmation;
using VelunorCore::TemplatesIntent;
using VelunorCore::TemplatesState;
using Views::Alignment;
using Views::EdgeInsets;
using Views::Node;

// The floating card of a composed confirmation: it keeps its own size
// whatever the pane around it.
Node templatesCard(Node view) {
  const Views::Shape card = Views::roundedRectangle(10, Views::CornerStyle::continuous);
  return std::move(view)
      .background(Drawing::filled(card, SetupStyle::surface))
      .overlay(Drawing::bordered(card, SetupStyle::line, 1))
      .shadow(Tokens::Colours::blackOpacity0Point2, 16, 0, 6)
      .fixedSize(true, true);
}

// The pane's own drawing of a confirmation: the core's title and message
// over one full-width bordered button per control. A busy control shows a
// spinner and stays pressable; the control's role and label are not shown.
struct TemplatesComposedConfirmation {
  TemplatesConfirmation confirmation;
  TemplatesPerform perform;

  Node body() const {
    std::vector<Node> buttons;
    for (const auto& control : confirmation.controls) {
      const bool cancels = VelunorCore::isCancel(control.intent);
      std::vector<Node> label;
      if (control.busy) label.push_back(Views::spinner().controlSize(Views::ControlSize::small));
      label.push_back(Views::text(control.title).flexibleFrame(Drawing::maxWidth()));
      buttons.push_back(Views::button(Views::hstack(std::move(label), Alignment::center, 6),
                                      [perform = perform, intent = control.intent] {
                                        if (perform) perform(intent);
                                      })
                            .buttonRole(cancels ? Views::ButtonRole::cancel : Views::ButtonRole::destructive)
                            .buttonStyle(Views::ButtonStyleKind::bordered)
                            .foreground(cancels ? Tokens::Colours::primary : Tokens::Colours::red)
                            .disabled(!control.enabled)
                            .accessibilityIdentifier(control.id)
                            .id(control.id));
    }
    // The column is 240 wide, its margin outside it.
    return Drawing::wrap(
               Views::vstack({Views::text(confirmation.title).font(Tokens::Typography::system13semibold),
                              Views::text(confirmation.message)
                                  .font(Tokens::Typography::system11Point5)
                                  .foreground(Tokens::Hierarchy::secondary),
                              Views::vstack(std::move(buttons), Alignment::center, 6).padding(EdgeInsets{6, 0, 0, 0})},
                             Alignment::center, 8)
                   .multilineAlignment(Views::TextAlignment::center)
                   .frame(240, std::nullopt))
        .padding(18);
  }
};

struct TemplatesBodyView {
  TemplatesState content;
  TemplatesPerform perform;

  Node foot() const { return TemplatesFoot{content, perform}.body(); }

  bool previewing() const {
    const auto* editor = std::get_if<TemplatesBody::editor>(&content.body.value);
    return editor && editor->value.preview.has_value();
  }

  // A page that scrolls above the foot; the foot and its divider are there
  // only while the foot has something to show. Each kind of page is a view
  // of its own, so that opening one starts from its first appearance.
  Node page(const char* kind, Node inner) const {
    Node padded = std::move(inner).padding(20).flexibleFrame(Drawing::maxWidth(Alignment::leading));
    // An editor that has, or gains, a preview brings it into view; losing
    // it leaves the page where the user put it.
    Node scroll = Views::dynamic([padded = std::move(padded), wanted = previewing()](Views::BuildContext& context) {
      const auto scrolledTo = context.state<std::optional<std::string>>("scrolledTo", std::nullopt);
      return Views::scrollView({padded}, scrolledTo.get())
          .onChange<bool>(
              wanted,
              [scrolledTo](const bool&, const bool& now) {
                if (now) scrolledTo.set(templatesPreviewAnchor);
              },
              true);
    });
    std::vector<Node> column{std::move(scroll)};
    if (content.refreshing || content.notice || !content.controls.empty()) {
      column.push_back(Views::divider());
      column.push_back(foot().padding(EdgeInsets{12, 20, 12, 20}).flexibleFrame(Drawing::maxWidth(Alignment::leading)));
    }
    return Views::vstack(std::move(column), Alignment::leading, 0).id(std::string("templates.page.") + kind);
  }

  Node fixed(Node first) const { return Views::vstack({std::move(first), foot()}, Alignment::center, 14).padding(30); }

  Node body() const {
    return std::visit(
        [&](const auto& shown) -> Node {
          using Case = std::decay_t<decltype(shown)>;
          if constexpr (std::is_same_v<Case, TemplatesBody::message>) {
            return fixed(Views::text(shown.text)
                             .font(SetupStyle::body)
                             .foreground(Tokens::Hierarchy::primary)
                             .multilineAlignment(Views::TextAlignment::center)
                             .fixedSize(false, true));
          } else if constexpr (std::is_same_v<Case, TemplatesBody::reading>) {
            return fixed(ContentPane::spinner(content.readingLabel));
          } else if constexpr (std::is_same_v<Case, TemplatesBody::list>) {
            return page("list", TemplatesListView{shown.value, perform}.body());
          } else if constexpr (std::is_same_v<Case, TemplatesBody::example>) {
            return page("example", TemplateExampleView{shown.value,
                                                       [perform = perform](const std::string& text) {
                                                         perform({TemplatesIntent::exampleText{text}});
                                                       },
                                                       perform}
                                       .body());
          } else {
            return page("editor", TemplateEditorView{shown.value, perform}.body());
          }
        },
        content.body.value);
  }
};

}  // namespace

Node TemplatesPane::body() const {
  ContentPane::onMain(main, "the templates pane was drawn");
  const TemplatesState& state = store->state();
  const TemplatesPerform perform = ContentPane::forwarding(store, main);
  Node pane =
      ContentPane::frame({PaneTop{state.heading, state.subtitle, std::nullopt}.body(), Views::divider(),
                          TemplatesBodyView{state, perform}.body().flexibleFrame(Drawing::filling(Alignment::center))},
                         state.notice, announcer);
  return Views::dynamic([pane = std::move(pane), store = store, main = &main, perform,
                         asked = state.confirmation](Views::BuildContext& context) {
    const bool composes = templatesComposesModals(context.environment());
    Node shown = pane;
    if (composes && asked) {
      shown = std::move(shown).overlay(
          Views::zstack({Views::colorFill(Tokens::Colours::blackOpacity0Point18).accessibilityHidden(),
                         templatesCard(TemplatesComposedConfirmation{*asked, perform}.body())}));
    }
    // The dialog asks the store at each build; a composed pane never shows it.
    std::function<bool()> asking = [store] { return store->state().confirmation.has_value(); };
    if (composes) asking = [] { return false; };
    return LibraryConfirmation{
        asked ? asked->title : std::string{},
        std::move(asking),
        asked ? controlModels(setupControls(asked->controls), perform) : std::vector<ControlModel>{},
        asked ? asked->message : std::string{},
        main,
        [perform] { perform({TemplatesIntent::cancelDelete{}}); }}
        .over(std::move(shown));
  });
}

}  // namespace VelunorPresentation
