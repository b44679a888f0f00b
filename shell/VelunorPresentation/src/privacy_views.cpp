#include "VelunorPresentation/privacy_views.hpp"

#include <utility>
#include <vector>

#include "VelunorDesignTokens/velunor_tokens.hpp"
#include "VelunorPresentation/fade_mask.hpp"
#include "VelunorPresentation/setup_chrome.hpp"
#include "VelunorPresentation/setup_components.hpp"
#include "VelunorPresentation/setup_section.hpp"
#include "VelunorPresentation/setup_style.hpp"
#include "kit_drawing.hpp"
#include "setup_pages.hpp"

namespace VelunorPresentation {

namespace Views = VelunorPlatform::Views;
namespace Tokens = VelunorDesignTokens::VelunorTokens;
using Drawing::maxWidth;
using SetupPages::announcingNotice;
using SetupPages::converted;
using SetupPages::noticeCard;
using SetupPages::sending;
using Views::Alignment;

Node PrivacyView::body() const { return announcingNotice(PrivacyPane{section, page}.body(), page.notice, announcer); }

Node PrivacyPane::body() const {
  std::vector<Node> facts;
  for (const auto& fact : page.facts) {
    facts.push_back(Views::text(fact)
                        .font(SetupStyle::body)
                        .foreground(Tokens::Brand::slate)
                        .lineSpacing(4.5)
                        .fixedSize(false, true)
                        .id(fact));
  }
  std::vector<Node> rows;
  for (std::size_t n = 0; n < page.toggles.size(); ++n) {
    std::vector<Node> row;
    if (n >= 1) row.push_back(SetupCardDivider{}.body());
    row.push_back(ToggleRow<SetupAction>{setupToggle(page.toggles[n]), sending(section)}.body());
    rows.push_back(Views::vstack(std::move(row), Alignment::center, 0).id(page.toggles[n].id));
  }
  std::vector<Node> scrolled{
      Views::vstack(std::move(facts), Alignment::leading, 12).flexibleFrame(maxWidth(Alignment::leading)),
      SetupCard{false, {Views::vstack(std::move(rows), Alignment::center, 0)}}.body()};
  if (auto card = noticeCard(section, page.notice)) scrolled.push_back(std::move(*card));
  Node area = Views::scrollView({Views::vstack(std::move(scrolled), Alignment::leading, 16)
                                     .flexibleFrame(maxWidth(Alignment::leading))
                                     .padding(Views::EdgeInsets{0, 0, fadeHeight, 0})});

  std::vector<Node> content{SetupHeader{std::nullopt, page.heading, {}, std::nullopt}.body(),
                            fadingOutAtBottom(std::move(area))};
  Node foot =
      SetupFooter<SetupAction>{
          .dots = StepDotCount{7, 7}, .leading = {}, .controls = converted(page.controls), .perform = sending(section)}
          .body();
  return SetupScaffold{std::move(content), std::move(foot)}.body();
}

}  // namespace VelunorPresentation
