#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "VelunorPresentation/about_views.hpp"
#include "VelunorPresentation/move_to_applications_views.hpp"
#include "move_screens.hpp"
#include "page_fixture.hpp"
#include "settings_screens.hpp"

namespace VelunorPresentation::move_and_about_page_test {
namespace {

// The move-to-Applications window's pages at the window's own size, each
// over a settings section of a screen the test holds.
class PageMove : public ::testing::Test, protected Testing::PageFixture {
 protected:
  void window(const std::string& state, VelunorCore::MoveWindowState move, const std::vector<std::string>& texts) {
    screen_ = std::make_shared<Testing::HeldSettings>(Testing::withMoveWindow(std::move(move)));
    section_ = SettingsSection::make(queue_, screen_, nullptr, nullptr);
    writeChecked(
        "move-to-applications", state,
        [this] {
          return MoveToApplicationsView{section_, {}}.body();
        },
        {560, 300}, texts);
  }

  std::shared_ptr<Testing::HeldSettings> screen_;
  std::shared_ptr<SettingsSection> section_;
};

TEST_F(PageMove, Offered) {
  window("offered", Testing::moveOffered(),
         {"Move Velunor to Applications", "Updates work best from there.", "Not now", "Move to Applications"});
}

TEST_F(PageMove, Moving) {
  window("moving", Testing::moveMoving(), {"Move Velunor to Applications", "Updates work best from there."});
}

class PageAbout : public ::testing::Test, protected Testing::PageFixture {};

TEST_F(PageAbout, TheCoresLines) {
  const AboutView view({"1.4.0", "140"});
  const auto& lines = view.lines();
  writeChecked("about", "about", [view] { return view.body(); }, {360, 232},
               {lines.name, lines.version, lines.protocol});
}

}  // namespace
}  // namespace VelunorPresentation::move_and_about_page_test
