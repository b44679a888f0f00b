#include "setup_pages.hpp"

#include "VelunorDesignTokens/velunor_tokens.hpp"
#include "VelunorPresentation/setup_chrome.hpp"

namespace VelunorPresentation::SetupPages {

namespace Tokens = VelunorDesignTokens::VelunorTokens;

Views::Node clearSurface() { return Views::colorFill(Tokens::Colours::clear).frame(600, 600); }

std::optional<Views::Node> noticeCard(const std::shared_ptr<SetupSection>& section,
                                      const std::optional<VelunorCore::SetupScreenNotice>& notice) {
  if (!notice) return std::nullopt;
  std::optional<SetupControl<SetupAction>> action;
  if (notice->action) action = setupControl(*notice->action);
  return SetupNoticeCard<SetupAction>{notice->message, std::move(action), notice->id, sending(section)}.body();
}

Views::Node announcing(Views::Node page, const std::optional<std::string>& text,
                       VelunorPlatform::AccessibilityAnnouncer* announcer) {
  return std::move(page).onChange<std::optional<std::string>>(
      text, [announcer](const std::optional<std::string>&, const std::optional<std::string>& now) {
        if (announcer && now) announcer->postAnnouncement(*now);
      });
}

Views::Node announcingNotice(Views::Node page, const std::optional<VelunorCore::SetupScreenNotice>& notice,
                             VelunorPlatform::AccessibilityAnnouncer* announcer) {
  std::optional<std::string> message;
  if (notice) message = notice->message;
  return announcing(std::move(page), message, announcer);
}

std::vector<std::string> characters(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t width = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // Continuation bytes after the lead only; a broken sequence ends early.
    std::size_t taken = 1;
    while (taken < width && i + taken < text.size() && (static_cast<unsigned char>(text[i + taken]) & 0xC0) == 0x80)
      ++taken;
    out.push_back(text.substr(i, taken));
    i += taken;
  }
  return out;
}

}  // namespace VelunorPresentation::SetupPages
