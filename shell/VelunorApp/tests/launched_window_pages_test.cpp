// The windows as the launched application opens them, each written as a
// page where the browser run of the view layer loads it and checked here by
// a strict parse: the setup window a first launch shows, the main window
// on home, the about and update windows from the status menu, and the move
// window a copy that is not installed shows.

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "VelunorPlatform/Views/Hosting/hosting_view.hpp"
#include "VelunorPlatform/Views/Render/html_renderer.hpp"
#include "VelunorPlatform/Views/Runtime/accessibility_tree.hpp"
#include "VelunorPresentation/app_windows.hpp"
#include "frame_rules.hpp"
#include "launched_app.hpp"
#include "page_writer.hpp"

namespace VelunorApp::launched_window_pages_test {
namespace {

namespace Views = VelunorPlatform::Views;
using VelunorPresentation::AppWindowKind;

class PageAppWindows : public testing::LaunchedApp {
 protected:
  // Writes the window of the kind as it shows now, under the state's name.
  void page(AppWindowKind kind, const std::string& state, const std::vector<std::string>& texts,
            const std::vector<Views::Testing::FrameRule>& rules = {}) {
    const auto* window = delegate_->windows()->window(kind);
    ASSERT_TRUE(window && window->isVisible());
    auto* host = dynamic_cast<Views::HostedContent*>(window->contentView().get());
    ASSERT_TRUE(host);
    auto& content = host->content();
    content.render();
    Views::PageOptions options;
    const auto size = window->contentRect();
    options.contentSize = {size.width, size.height};
    options.symbols = &symbols_;
    std::vector<std::string> identifiers;
    Views::Testing::collectIdentifiers(Views::accessibilityTree(content.root()), identifiers);
    const auto written = Views::Testing::writePage(content, state, options, identifiers, texts);
    EXPECT_EQ(Views::Testing::parsePage(written), 0) << written;
    if (!rules.empty()) Views::Testing::expectFrames(content, options.contentSize, rules, state);
  }
  // An entry of the status menu's Help submenu.
  void help(const char* entry) {
    ASSERT_TRUE(statusTray_.open(*statusTray_.items().front()));
    ASSERT_TRUE(statusTray_.openSubmenu("menu.help"));
    ASSERT_TRUE(statusTray_.choose(entry));
    settle();
  }
};

TEST_F(PageAppWindows, TheSetupWindowOfAFirstLaunch) {
  launch();
  using Page = VelunorCore::SetupPage;
  const auto welcome = [](const VelunorCore::SetupScreenState& state) {
    const auto* signIn = std::get_if<Page::signIn>(&state.page.value);
    return signIn != nullptr && signIn->page.screen == VelunorCore::SetupSignInScreen::welcome;
  };
  serveUntilSetup(welcome);
  ASSERT_TRUE(welcome(delegate_->setup()->state()));
  const auto heading = std::get<Page::signIn>(delegate_->setup()->state().page.value).page.heading;
  // The sign-in control stretched across the page inside its margins.
  using Views::Testing::Edge;
  using Rule = Views::Testing::FrameRule;
  page(AppWindowKind::setup, "launched-first-page", {heading},
       {{"setup.signIn.email", Edge::minX, Rule::Against::window, Edge::minX, 40},
        {"setup.signIn.email", Edge::maxX, Rule::Against::window, Edge::maxX, -40}});
}

TEST_F(PageAppWindows, TheMainWindowOnHome) {
  completeSetup();
  launch();
  delegate_->windows()->open({VelunorPresentation::WindowDestination::main{VelunorCore::MainPane::home}});
  settle();
  page(AppWindowKind::main, "launched-home", {"Home"});
}

TEST_F(PageAppWindows, TheAboutAndUpdateWindowsFromTheStatusMenu) {
  completeSetup();
  launch();
  help("menu.about");
  page(AppWindowKind::about, "launched", {"Version 1.4.0 (140)"});
  help("menu.checkForUpdates");
  // The window shows what the core's settings screen publishes for it, which
  // can arrive after the queues have gone quiet.
  serveUntilSettings(
      [](const VelunorCore::SettingsState& state) { return state.update.visible && !state.update.heading.empty(); });
  page(AppWindowKind::update, "launched", {"Software Update"});
}

TEST_F(PageAppWindows, TheMoveWindowOfACopyThatIsNotInstalled) {
  notInstalled();
  updatesOn();
  launch();
  page(AppWindowKind::moveToApplications, "launched", {"Move Velunor to Applications?"});
}

}  // namespace
}  // namespace VelunorApp::launched_window_pages_test
