#include "VelunorPresentation/microphone_views.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VelunorDesignTokens/velunor_tokens.hpp"
#include "VelunorPlatform/Accessibility/accessibility_announcer.hpp"
#include "VelunorPresentation/microphone_input_views.hpp"
#include "VelunorPresentation/setup_chrome.hpp"
#include "VelunorPresentation/setup_section.hpp"
#include "VelunorPresentation/setup_style.hpp"
#include "setup_pages.hpp"

namespace VelunorPresentation {

namespace Views = VelunorPlatform::Views;
namespace Tokens = VelunorDesignTokens::VelunorTokens;
using SetupPages::announcingNotice;
using SetupPages::converted;
using SetupPages::noticeCard;
using SetupPages::sending;
using VelunorCore::SetupMicrophoneScreen;

Node MicrophoneView::body() const {
  const bool allowed = page.screen == SetupMicrophoneScreen::ask || page.screen == SetupMicrophoneScreen::granted;
  Node shown = MicrophonePane{section, page, allowed ? GlyphSymbol::mic : GlyphSymbol::micOff,
                              page.rows ? section->microphone : nullptr}
                   .body();
  shown = std::move(shown).onChange<SetupMicrophoneScreen>(
      page.screen, [announcer = announcer, announcement = page.announcement](const SetupMicrophoneScreen&,
                                                                             const SetupMicrophoneScreen&) {
        if (announcer && announcement) announcer->postAnnouncement(*announcement);
      });
  return announcingNotice(std::move(shown), page.notice, announcer);
}

Node MicrophonePane::body() const {
  std::vector<Node> content{GlyphTile{symbol, false, {44, 14, 18, 1.6}}.body(),
                            SetupHeader{std::nullopt, page.heading, {}, page.body}.body()};
  if (input) content.push_back(MicrophoneInputRows{input, 400, true}.body());
  if (page.status)
    content.push_back(Views::text(*page.status).font(SetupStyle::notice).foreground(Tokens::Hierarchy::primary));
  if (auto card = noticeCard(section, page.notice)) content.push_back(std::move(*card));
  Node foot =
      SetupFooter<SetupAction>{
          .dots = StepDotCount{7, 4}, .leading = {}, .controls = converted(page.controls), .perform = sending(section)}
          .body();
  return SetupScaffold{std::move(content), std::move(foot)}.body();
}

}  // namespace VelunorPresentation
