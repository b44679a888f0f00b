#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "VelunorPlatform/Views/Hosting/hosting_view.hpp"
#include "app_windows_fixture.hpp"
#include "every_window_screens.hpp"
#include "bar_pages.hpp"
#include "completion_screens.hpp"
#include "move_screens.hpp"
#include "page_fixture.hpp"
#include "service_screens.hpp"
#include "status_menu_pages.hpp"

namespace VelunorPresentation::every_window_page_test {
namespace {

// Every window the owner makes, each shown through the owner and its hosted
// content written as the window draws it.
struct OwnersWindows : Testing::AppWindowsFixture {
  void write() {
    screens_.settingsScreen->publish(Testing::everyWindowsSettings());
    // The setup window at its last page, as a finished setup shows it.
    setupScreen_->publish(Testing::doneState(Testing::donePage()));
    make();
    const auto shown = Testing::everyWindow();
    ASSERT_EQ(shown.size(), allAppWindowKinds.size());
    for (const auto& one : shown) {
      owner_->open(one.destination);
      settle();
      auto* window = owner_->window(one.kind);
      ASSERT_NE(window, nullptr);
      const auto hosted = std::dynamic_pointer_cast<VelunorPlatform::Views::HostedContent>(window->contentView());
      ASSERT_NE(hosted, nullptr);
      hosted->content().render();
      const auto content = window->contentRect();
      Testing::checkPage(hosted->content(), "through-the-owner", {content.width, content.height}, one.texts);
    }
  }
};

struct TheBar : Testing::BarPages {
  void write() { page("every-window", Testing::dormantState(), {}); }
};

struct TheStatusMenu : Testing::StatusMenuPages {
  void write() {
    start();
    // Rows span the menu, leading-aligned; a key equivalent ends at its
    // row's trailing inset; a separator is a one-point line across.
    using VelunorPlatform::Views::Testing::Edge;
    using Rule = VelunorPlatform::Views::Testing::FrameRule;
    page("every-window", {"Velunor is on"}, {},
         {{"menu.*", Edge::minX, Rule::Against::parent, Edge::minX, 0},
          {"menu.*", Edge::width, Rule::Against::parent, Edge::width, 0},
          {"menu.settings/last", Edge::maxX, Rule::Against::parent, Edge::maxX, 0},
          {"menu.quit/last", Edge::maxX, Rule::Against::parent, Edge::maxX, 0},
          {"menu.pause>+1", Edge::drawnHeight, Rule::Against::length, Edge::height, 1},
          {"menu.pause>+1", Edge::width, Rule::Against::parent, Edge::width, 0}});
  }
};

TEST(PageEveryWindow, EachWindowOfTheApplicationRendersToAPageThatParses) {
  OwnersWindows().write();
  TheBar().write();
  TheStatusMenu().write();
}

}  // namespace
}  // namespace VelunorPresentation::every_window_page_test
