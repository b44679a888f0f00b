#include "VelunorPresentation/accessibility_views.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VelunorDesignTokens/velunor_tokens.hpp"
#include "VelunorPlatform/Accessibility/accessibility_announcer.hpp"
#include "VelunorPresentation/glyph_shape.hpp"
#include "VelunorPresentation/setup_chrome.hpp"
#include "VelunorPresentation/setup_components.hpp"
#include "VelunorPresentation/setup_section.hpp"
#include "VelunorPresentation/setup_style.hpp"
#include "kit_drawing.hpp"
#include "setup_pages.hpp"

namespace VelunorPresentation {

namespace Views = VelunorPlatform::Views;
namespace Tokens = VelunorDesignTokens::VelunorTokens;
using Drawing::wrap;
using SetupPages::announcingNotice;
using SetupPages::converted;
using SetupPages::noticeCard;
using SetupPages::sending;
using VelunorCore::SetupAccessibilityScreen;
using Views::Alignment;

namespace {

Node header(const VelunorCore::AccessibilityPage& page) {
  return SetupHeader{std::nullopt, page.heading, {}, page.body}.body();
}

// The notice takes no place in the column when there is none.
void addNotice(std::vector<Node>& content, const std::shared_ptr<SetupSection>& section,
               const VelunorCore::AccessibilityPage& page) {
  if (page.notice) content.push_back(AccessibilityNotice{section, page}.body());
}

}  // namespace

Node AccessibilityView::body() const {
  const bool explaining = page.screen == SetupAccessibilityScreen::explain;
  Node shown =
      explaining ? AccessibilityExplainPane{section, page}.body() : AccessibilityWaitingPane{section, page}.body();
  // Each screen is a view of its own, swapped in place under the view that
  // watches the record.
  shown = wrap(std::move(shown).id(explaining ? "explain" : "waiting"));
  shown = std::move(shown).onChange<SetupAccessibilityScreen>(
      page.screen, [announcer = announcer, heading = page.heading](const SetupAccessibilityScreen&,
                                                                   const SetupAccessibilityScreen& now) {
        if (announcer && now == SetupAccessibilityScreen::waiting) announcer->postAnnouncement(heading);
      });
  return announcingNotice(std::move(shown), page.notice, announcer);
}

Node AccessibilityExplainPane::body() const {
  std::vector<Node> content;
  if (!page.notice) content.push_back(GlyphTile{GlyphSymbol::key, false, {44, 14, 18, 1.6}}.body());
  content.push_back(header(page));
  std::vector<Node> rows;
  for (std::size_t n = 0; n < page.lines.size(); ++n) {
    const auto& line = page.lines[n];
    std::vector<Node> row;
    if (n >= 1) row.push_back(SetupCardDivider{}.body());
    row.push_back(PermissionRow{line.allows ? GlyphSymbol::check : GlyphSymbol::x,
                                line.allows ? Tokens::Colours::secondary : SetupStyle::brick, line.label, line.hint}
                      .body());
    rows.push_back(Views::vstack(std::move(row), Alignment::center, 0).id("line" + std::to_string(n)));
  }
  content.push_back(SetupCard{false, {Views::vstack(std::move(rows), Alignment::center, 0)}}.body());
  addNotice(content, section, page);
  return SetupScaffold{std::move(content), AccessibilityFooter{section, page}.body()}.body();
}

Node AccessibilityWaitingPane::body() const {
  std::vector<Node> content{header(page)};
  Node systemRow =
      Views::hstack({GlyphTile{GlyphSymbol::wave, true, {26, 7, 14, 1.6}}.body(),
                     Views::text(page.appName).font(SetupStyle::rowLabel).foreground(Tokens::Hierarchy::primary),
                     Views::spacer(0), DecorativeToggle{}.body()},
                    Alignment::center, 14)
          .accessibilityChildren(Views::AccessibilityChildren::combine);
  content.push_back(
      SetupCard{true, {Views::vstack({std::move(systemRow), StatusChip{page.waiting}.body()}, Alignment::leading, 14)}}
          .body());
  addNotice(content, section, page);
  return SetupScaffold{std::move(content), AccessibilityFooter{section, page}.body()}.body();
}

Node AccessibilityNotice::body() const {
  if (auto card = noticeCard(section, page.notice)) return std::move(*card);
  return Views::vstack({});
}

Node AccessibilityFooter::body() const {
  return SetupFooter<SetupAction>{
      .dots = StepDotCount{7, 5}, .leading = {}, .controls = converted(page.controls), .perform = sending(section)}
      .body();
}

}  // namespace VelunorPresentation
