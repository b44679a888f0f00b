#include "VelunorPresentation/shortcut_views.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VelunorPlatform/Accessibility/accessibility_announcer.hpp"
#include "VelunorPresentation/key_recording_views.hpp"
#include "VelunorPresentation/setup_chrome.hpp"
#include "VelunorPresentation/setup_components.hpp"
#include "VelunorPresentation/setup_section.hpp"
#include "kit_drawing.hpp"
#include "setup_pages.hpp"

namespace VelunorPresentation {

namespace Views = VelunorPlatform::Views;
using SetupPages::announcingNotice;
using SetupPages::noticeCard;
using SetupPages::sending;

Node ShortcutView::body() const {
  const bool recording = page.recording.has_value();
  // The sheet sits outside the disabled, hidden page.
  Node shown = Drawing::wrap(ShortcutPane{section, page}.body().disabled(recording).accessibilityHidden(recording));
  if (const auto& sheet = section->sheet()) {
    shown = std::move(shown).overlay(KeyRecordingOverlay{sheet, true, announcer}.body(), Views::Alignment::center);
  }
  shown = std::move(shown).onChange<bool>(
      page.held, [announcer = announcer, preview = page.preview](const bool&, const bool& now) {
        if (announcer && now) announcer->postAnnouncement(preview);
      });
  shown = std::move(shown).onChange<std::optional<std::string>>(
      page.refusal, [announcer = announcer](const std::optional<std::string>&, const std::optional<std::string>& now) {
        if (announcer && now) announcer->postAnnouncement(*now);
      });
  return announcingNotice(std::move(shown), page.openFailed, announcer);
}

Node ShortcutPane::body() const {
  std::vector<Node> keys;
  for (const auto& control : page.keys) {
    keys.push_back(
        SetupButton<SetupAction>{setupControl(control), false, true, std::nullopt, sending(section)}.body().id(
            control.id));
  }
  std::vector<Node> content{SetupHeader{std::nullopt, page.heading, {}, page.body}.body(),
                            Views::flow(10, std::move(keys))};
  // The failure to open the settings belongs to the refusal: alone it says
  // nothing the page can act on.
  if (page.refusal) {
    std::optional<SetupControl<SetupAction>> openSettings;
    if (page.openSettings) openSettings = setupControl(*page.openSettings);
    content.push_back(SetupNoticeCard<SetupAction>{*page.refusal, std::move(openSettings), "setup.shortcut.conflict",
                                                   sending(section)}
                          .body());
    if (auto failed = noticeCard(section, page.openFailed)) content.push_back(std::move(*failed));
  }
  // No preview where no key can be heard to try it with.
  if (!page.preview.empty())
    content.push_back(SetupCard{true, {HoldPreviewBar{page.preview, page.held}.body()}}.body());
  std::vector<SetupControl<SetupAction>> next;
  if (page.next) next.push_back(setupControl(*page.next));
  Node foot =
      SetupFooter<SetupAction>{
          .dots = StepDotCount{7, 6}, .leading = {}, .controls = std::move(next), .perform = sending(section)}
          .body();
  return SetupScaffold{std::move(content), std::move(foot)}.body();
}

}  // namespace VelunorPresentation
