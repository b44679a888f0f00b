#include "VelunorPresentation/setup_window.hpp"

#include <string>
#include <utility>
#include <variant>

#include "VelunorPresentation/accessibility_views.hpp"
#include "VelunorPresentation/completion_views.hpp"
#include "VelunorPresentation/microphone_views.hpp"
#include "VelunorPresentation/privacy_views.hpp"
#include "VelunorPresentation/profession_views.hpp"
#include "VelunorPresentation/setup_section.hpp"
#include "VelunorPresentation/setup_style.hpp"
#include "VelunorPresentation/shortcut_views.hpp"
#include "VelunorPresentation/sign_in_views.hpp"
#include "setup_pages.hpp"

namespace VelunorPresentation {

namespace Views = VelunorPlatform::Views;

Node SetupWindow::body() const {
  using Page = VelunorCore::SetupPage;
  const auto& page = section->state().page;
  Node shown = std::visit(
      [&](const auto& current) -> Node {
        using Case = std::decay_t<decltype(current)>;
        if constexpr (std::is_same_v<Case, Page::signIn>)
          return SignInView{section, current.page, announcer}.body();
        else if constexpr (std::is_same_v<Case, Page::profession>)
          return ProfessionView{section, current.page, announcer}.body();
        else if constexpr (std::is_same_v<Case, Page::microphone>)
          return MicrophoneView{section, current.page, announcer}.body();
        else if constexpr (std::is_same_v<Case, Page::accessibility>)
          return AccessibilityView{section, current.page, announcer}.body();
        else if constexpr (std::is_same_v<Case, Page::privacy>)
          return PrivacyView{section, current.page, announcer}.body();
        else if constexpr (std::is_same_v<Case, Page::done>)
          return CompletionView{section, current.page, announcer}.body();
        else if constexpr (std::is_same_v<Case, Page::shortcut>)
          return ShortcutView{section, current.page, announcer}.body();
        // The phone's pages and the blank before every page have no view.
        else
          return SetupPages::clearSurface();
      },
      page.value);
  // Each page is a view of its own, so that nothing of one outlives it.
  return Views::zstack({std::move(shown).id("page" + std::to_string(page.value.index()))})
      .frame(600, 600)
      .background(Views::colorFill(SetupStyle::surface))
      .preferredColorScheme(Views::ColorScheme::light);
}

}  // namespace VelunorPresentation
