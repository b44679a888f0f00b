#include "VelunorPresentation/templates_list_views.hpp"

#include <string>
#include <utility>
#include <vector>

#include "VelunorDesignTokens/velunor_tokens.hpp"
#include "VelunorPresentation/library_kit.hpp"
#include "kit_drawing.hpp"

namespace VelunorPresentation {

namespace Views = VelunorPlatform::Views;
namespace Tokens = VelunorDesignTokens::VelunorTokens;
using Views::Alignment;
using Views::EdgeInsets;
using Views::Node;

namespace {

// A group 12 below the one before; the space stays outside its surface.
Node spaced(Node group) { return Drawing::wrap(std::move(group)).padding(EdgeInsets{12, 0, 0, 0}); }

Node textRow(std::string title, std::string detail, const VelunorCore::TemplatesControl& control,
             const TemplatesPerform& perform) {
  return TemplatesRowLayout{TemplatesRowText{std::move(title), std::move(detail)}.body(),
                            TemplatesButton{control, perform}.body()}
      .body();
}

}  // namespace

Node TemplateRowView::body() const {
  const auto& remove = row.delete_;
  Node deleting = RowDelete{
      remove.id, remove.enabled, remove.busy, spokenLabel(remove), [perform = perform, intent = remove.intent] {
        if (perform) perform(intent);
      }}.body();
  return TemplatesRowLayout{
      TemplatesRowText{row.name, row.detail}.body(),
      Views::hstack({TemplatesButton{row.edit, perform}.body(), std::move(deleting)}, Alignment::center, 10)}
      .body();
}

Node TemplatesListView::body() const {
  std::vector<Node> page;
  page.push_back(TemplatesRows{
      {TemplatesRowLayout{Views::text(list.makeHeading)
                              .font(Tokens::Typography::system13semibold)
                              .accessibilityTraits({Views::AccessibilityTrait::header}),
                          TemplatesButton{list.paste, perform}.body()}
           .body()}}.body());
  if (!list.mine.empty()) {
    std::vector<TemplatesKeyedRow> mine;
    for (const auto& row : list.mine) mine.push_back({row.id, TemplateRowView{row, perform}.body()});
    page.push_back(spaced(templatesGroup(std::move(mine))));
  }
  page.push_back(TemplatesSectionLabel{list.startersHeading}.body().padding(EdgeInsets{20, 0, 0, 0}));
  std::vector<TemplatesKeyedRow> starters;
  for (const auto& starter : list.starters) {
    starters.push_back({starter.useControl.id, textRow(starter.name, starter.detail, starter.useControl, perform)});
  }
  page.push_back(templatesGroup(std::move(starters)));
  if (!list.rules.empty()) {
    std::vector<TemplatesKeyedRow> rules;
    for (const auto& rule : list.rules)
      rules.push_back({rule.undo.id, textRow(rule.title, rule.detail, rule.undo, perform)});
    page.push_back(spaced(templatesGroup(std::move(rules))));
  }
  return Views::vstack(std::move(page), Alignment::leading, 0);
}

}  // namespace VelunorPresentation
