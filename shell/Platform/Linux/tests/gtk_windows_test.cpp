#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "VelunorPlatform/Views/Gtk/gtk_windows.hpp"
#include "VelunorPlatform/Views/Hosting/hosting_view.hpp"
#include "VelunorPlatform/Views/Nodes/node.hpp"
#include "gtk_host_fixture.hpp"
#include "x_window_pictures.hpp"

namespace VelunorPlatform::Linux::tests {
namespace {

namespace Views = VelunorPlatform::Views;

// A strip of three dots whose brightness runs round on a timeline, on a
// label that stays: what a floating bar animates.
struct PulsingDots {
  Views::Node body() const {
    using namespace Views;
    return hstack({text("Listening").accessibilityIdentifier("label"),
                   timeline(AnimationSchedule{std::chrono::milliseconds(30), false},
                            [](double seconds) {
                              std::vector<Node> dots;
                              for (int i = 0; i < 3; ++i) {
                                const double phase = std::fmod(seconds * 2 + i / 3.0, 1.0);
                                dots.push_back(
                                    shape(circle(), ShapePaint{ShapePaint::Mode::fill,
                                                               Foreground{Color{0.1, 0.3, 0.9, 0.2 + 0.8 * phase}},
                                                               {}})
                                        .frame(14, 14));
                              }
                              return hstack(std::move(dots), Alignment::center, 6).accessibilityIdentifier("dots");
                            })},
                  Alignment::center, 16)
        .flexibleFrame({.maxWidth = INFINITY, .maxHeight = INFINITY});
  }
};

class GtkWindowsTest : public GtkHostFixture {
 protected:
  Views::Gtk::GtkWindows server_;
};

// A borderless floating panel that never becomes active, placed at the bottom
// centre of the work area: on the X server it is there at that size, never
// takes the keyboard, stays above, and two pictures 100 ms apart differ in
// the dots only.
TEST_F(GtkWindowsTest, AFloatingPanelShowsAboveAtItsPlaceWithoutTheKeyboardAndAnimatesItsDots) {
  const auto screens = server_.screens();
  ASSERT_EQ(screens.size(), 1u);
  const Rect visible = screens.front().visibleFrame;
  const std::vector<long> area = workArea();
  EXPECT_EQ(visible.width, static_cast<double>(area[2]));
  constexpr double width = 320, height = 64, gap = 22;
  auto panel = std::make_unique<Panel>(
      server_, WindowSetup{{std::round(visible.midX() - width / 2), visible.minY() + gap, width, height},
                           WindowStyle::borderless | WindowStyle::nonactivatingPanel});
  panel->level = WindowLevel::floating;
  panel->floatingPanel = true;
  auto content = std::make_shared<Views::HostingView<PulsingDots>>(queue_, clock_, "dots", PulsingDots{});
  content->content().render();
  panel->setContentView(content);
  panel->showWithoutActivating();
  Views::Gtk::ViewHost* host = server_.hostOf(*panel);
  ASSERT_NE(host, nullptr);
  ASSERT_TRUE(runUntil([&] { return host->isMapped() && host->xWindow() != 0 && host->drawCount() > 0; }));
  EXPECT_FALSE(panel->makeActive()) << "a borderless panel never becomes active";

  const XWindowFacts facts = windowFacts(host->xWindow());
  EXPECT_EQ(facts.width, width);
  EXPECT_EQ(facts.height, height);
  EXPECT_EQ(facts.x, static_cast<int>(std::round(visible.midX() - width / 2)));
  // The bottom edge keeps the gap from the work area's bottom.
  EXPECT_EQ(facts.y + facts.height, area[1] + area[3] - static_cast<long>(gap));
  EXPECT_FALSE(facts.takesFocus);
  EXPECT_TRUE(facts.keptAbove);
  // A panel no task bar or pager lists.
  EXPECT_FALSE(facts.listedByTaskbars);
  EXPECT_EQ(facts.type, "_NET_WM_WINDOW_TYPE_DOCK");

  const XPicture first = screenshot(host->xWindow(), screenshotPath("floating-panel-1"));
  EXPECT_GT(first.colours(), 3u);
  const auto taken = clock_.hostNanoseconds();
  ASSERT_TRUE(runUntil([&] { return clock_.hostNanoseconds() - taken >= 100'000'000 && host->drawCount() > 0; }));
  ASSERT_TRUE(nextDrawing(*host));
  const XPicture second = screenshot(host->xWindow(), screenshotPath("floating-panel-2"));
  const std::vector<int> changed = differingBox(first, second);
  ASSERT_GT(changed[2], 0) << "the dots did not move";
  const auto dots = host->frameOf("dots");
  ASSERT_TRUE(dots);
  EXPECT_GE(changed[0], static_cast<int>(std::floor(dots->x)));
  EXPECT_GE(changed[1], static_cast<int>(std::floor(dots->y)));
  EXPECT_LE(changed[0] + changed[2], static_cast<int>(std::ceil(dots->x + dots->width)));
  EXPECT_LE(changed[1] + changed[3], static_cast<int>(std::ceil(dots->y + dots->height)));

  panel->hide();
  EXPECT_TRUE(runUntil([&] { return !host->isMapped(); }));
}

// A titled window shows its title and is closed by the close button's
// request as the window manager sends it: the window is closed and gone
// from the screen.
TEST_F(GtkWindowsTest, ATitledWindowShowsItsTitleAndItsCloseRequestClosesIt) {
  auto window = std::make_unique<Window>(server_, WindowSetup{{100, 100, 300, 120}});
  window->title = "Pulse";
  window->releasedWhenClosed = false;
  auto content = std::make_shared<Views::HostingView<PulsingDots>>(queue_, clock_, "titled", PulsingDots{});
  content->content().render();
  window->setContentView(content);
  window->present();
  EXPECT_TRUE(window->isActiveWindow());
  Views::Gtk::ViewHost* host = server_.hostOf(*window);
  ASSERT_NE(host, nullptr);
  ASSERT_TRUE(runUntil([&] { return host->isMapped() && host->xWindow() != 0 && host->drawCount() > 0; }));
  const XWindowFacts facts = windowFacts(host->xWindow());
  EXPECT_EQ(facts.title, "Pulse");
  EXPECT_TRUE(facts.takesFocus);
  EXPECT_FALSE(facts.keptAbove);
  EXPECT_TRUE(facts.listedByTaskbars);
  EXPECT_NE(facts.type, "_NET_WM_WINDOW_TYPE_DOCK");

  askToClose(host->xWindow());
  ASSERT_TRUE(runUntil([&] { return window->isClosed() && !host->isMapped(); }));
  EXPECT_EQ(server_.activeWindow(), nullptr);
}

}  // namespace
}  // namespace VelunorPlatform::Linux::tests
