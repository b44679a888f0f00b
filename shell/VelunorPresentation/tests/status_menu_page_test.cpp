#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "VelunorPlatform/Simulated/scripted_host.hpp"
#include "VelunorPlatform/Simulated/status_bar_server.hpp"
#include "VelunorPlatform/Simulated/symbol_set.hpp"
#include "VelunorPlatform/Views/Render/menu_view.hpp"
#include "VelunorPlatform/Views/Runtime/window.hpp"
#include "VelunorPlatform/Simulated/manual_host_clock.hpp"
#include "VelunorPresentation/velunor_status_item.hpp"
#include "menu_fixture.hpp"
#include "page_writer.hpp"

namespace VelunorPresentation::status_menu_page_test {
namespace {

namespace Platform = VelunorPlatform;
namespace Views = VelunorPlatform::Views;
using VelunorAgent::RegistrationStatus;

// The open status menu as the core computes it for chosen facts, each a
// page that the strict parse checks here and the browser run shoots.
class PageStatusMenu : public ::testing::Test, protected Testing::MenuFixture {
 protected:
  void start() { item_ = std::make_unique<VelunorStatusItem>(bar_, host_, symbols_, make()); }
  void page(const std::string& name, const std::vector<std::string>& texts, const std::string& submenu = {}) {
    ASSERT_TRUE(bar_.open(*item_->item()));
    if (!submenu.empty()) {
      ASSERT_TRUE(bar_.openSubmenu(submenu));
    }
    std::vector<std::string> ids;
    for (const auto& menu : bar_.openMenus()) {
      for (const auto& entry : menu->items()) {
        if (entry->identifier) ids.push_back(*entry->identifier);
      }
    }
    const auto open = bar_.openMenus();
    Views::ViewWindow window(queue_, clock_, "status-menu",
                             [&] { return Views::openMenuView(*item_->item(), open, bar_.appearance()); });
    window.render();
    Views::PageOptions options;
    options.contentSize = {submenu.empty() ? 340.0 : 640.0, 520};
    options.symbols = &symbols_;
    const auto written = Views::Testing::writePage(window, name, options, ids, texts);
    EXPECT_EQ(Views::Testing::parsePage(written), 0) << written;
  }

  Platform::Simulated::StatusBarServer bar_;
  Platform::Simulated::ScriptedHost host_;
  Platform::Simulated::SymbolSet symbols_;
  Platform::Simulated::ManualHostClock clock_;
  std::unique_ptr<VelunorStatusItem> item_;
};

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
  for (const auto& [icon, label] : {std::pair{Icon::idle, "idle"}, std::pair{Icon::listening, "listening"},
                                    std::pair{Icon::off, "off"}}) {
    icons.push_back(Views::imageView(StatusIcon::image(icon, label, symbols_), bar_.appearance())
                        .padding(8)
                        .accessibilityIdentifier(std::string("icon.") + label));
  }
  Views::ViewWindow window(queue_, clock_, "status-menu", [&] { return Views::hstack(icons, Views::Alignment::center, 12); });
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
