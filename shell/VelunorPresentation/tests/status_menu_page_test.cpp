#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "VelunorPlatform/Views/Render/menu_view.hpp"
#include "VelunorPlatform/Views/Runtime/window.hpp"
#include "page_writer.hpp"
#include "status_menu_pages.hpp"

namespace VelunorPresentation::status_menu_page_test {
namespace {

namespace Platform = VelunorPlatform;
namespace Views = VelunorPlatform::Views;
using VelunorAgent::RegistrationStatus;

class PageStatusMenu : public ::testing::Test, protected Testing::StatusMenuPages {};

TEST_F(PageStatusMenu, SignedOut) {
  registration_->current = RegistrationStatus{RegistrationStatus::signedOut{}};
  start();
  page("signed-out", {"Sign in"});
}

TEST_F(PageStatusMenu, IdleWithTheToneSubmenuOpen) {
  holdSettings(Testing::toneSettings());
  start();
  page("idle-tone", {"Velunor is on", "Default tone", "Formal", "Friendly", "\u2318,"}, "menu.defaultTone");
}

TEST_F(PageStatusMenu, Listening) {
  start();
  model_->observe(VelunorCore::DictationPhase{VelunorCore::DictationPhase::listening{{}, std::nullopt}});
  page("listening", {"Velunor is listening"});
  EXPECT_FALSE(item_->item()->button()->image->isTemplate);
}

TEST_F(PageStatusMenu, PausedByThePerson) {
  start();
  model_->perform(VelunorCore::MenuIntent{VelunorCore::MenuIntent::pause{}});
  page("paused", {"Resume Velunor"});
}

TEST_F(PageStatusMenu, AccessibilityLostWithTheProblemDot) {
  registration_->current = RegistrationStatus{RegistrationStatus::untrusted{VelunorAgent::HoldToTalkKey::fn}};
  start();
  page("accessibility-lost", {"Open System Settings"});
  EXPECT_EQ(item_->menu()->menu()->items().front()->image->configuration->palette.front(),
            Platform::Colour(Platform::SystemColour::red));
}

// The three status icons side by side, each carrying its label.
TEST_F(PageStatusMenu, TheThreeIcons) {
  using Icon = VelunorCore::MenuBarIcon;
  std::vector<Views::Node> icons;
  for (const auto& [icon, label] :
       {std::pair{Icon::idle, "idle"}, std::pair{Icon::listening, "listening"}, std::pair{Icon::off, "off"}}) {
    icons.push_back(Views::imageView(StatusIcon::image(icon, label, symbols_), bar_.appearance())
                        .padding(8)
                        .accessibilityIdentifier(std::string("icon.") + label));
  }
  Views::ViewWindow window(queue_, clock_, "status-menu",
                           [&] { return Views::hstack(icons, Views::Alignment::center, 12); });
  window.render();
  Views::PageOptions options;
  options.contentSize = {200, 60};
  options.symbols = &symbols_;
  const auto written = Views::Testing::writePage(window, "icons", options, {"icon.idle", "icon.listening", "icon.off"},
                                                 {"idle", "listening", "off"});
  EXPECT_EQ(Views::Testing::parsePage(written), 0) << written;
}

}  // namespace
}  // namespace VelunorPresentation::status_menu_page_test
