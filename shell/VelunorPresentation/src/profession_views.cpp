#include "VelunorPresentation/profession_views.hpp"

#include <utility>
#include <vector>

#include "VelunorPresentation/setup_chrome.hpp"
#include "VelunorPresentation/setup_section.hpp"
#include "setup_pages.hpp"

namespace VelunorPresentation {

namespace Views = VelunorPlatform::Views;
using SetupPages::announcingNotice;
using SetupPages::converted;
using SetupPages::noticeCard;
using SetupPages::sending;

Node ProfessionView::body() const {
  Node shown = page.screen == VelunorCore::SetupProfessionScreen::choose ? ProfessionPane{section, page}.body()
                                                                         : ProfessionReadingPane{}.body();
  return announcingNotice(std::move(shown), page.notice, announcer);
}

Node ProfessionReadingPane::body() const { return Views::spinner().controlSize(Views::ControlSize::regular); }

Node ProfessionPane::body() const {
  std::vector<Node> rows;
  for (std::size_t n = 0; n < page.options.size(); ++n) {
    const auto& option = page.options[n];
    std::vector<Node> row;
    if (n >= 1) row.push_back(SetupCardDivider{}.body());
    row.push_back(SetupButton<SetupAction>{optionControl(option), false, true, std::nullopt, sending(section)}.body());
    rows.push_back(Views::vstack(std::move(row), Views::Alignment::center, 0).id(option.id));
  }
  std::vector<Node> content{SetupHeader{std::nullopt, page.heading, {}, page.body}.body(),
                            SetupCard{false, {Views::vstack(std::move(rows), Views::Alignment::center, 0)}}.body()};
  if (auto card = noticeCard(section, page.notice)) content.push_back(std::move(*card));
  Node foot =
      SetupFooter<SetupAction>{
          .dots = StepDotCount{7, 3}, .leading = {}, .controls = converted(page.controls), .perform = sending(section)}
          .body();
  return SetupScaffold{std::move(content), std::move(foot)}.body();
}

}  // namespace VelunorPresentation
