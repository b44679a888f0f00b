// A window of fixed size shown by GTK 4 on a Wayland compositor: where the
// compositor draws no title bar (GNOME's, weston) GTK draws its own, which
// adds to the window and takes nothing from the content; where it does
// (kwin, sway) the content is the window. Skipped in an X11 session, whose
// tests picture the windows themselves.

#include <gtest/gtest.h>

#include <cstdlib>

#include "VelunorPlatform/Linux/common/Threads/main_loop.hpp"
#include "VelunorPlatform/Threads/host_clock.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorPlatform/Views/Gtk/view_host.hpp"
#include "VelunorPlatform/Views/Nodes/node.hpp"
#include "VelunorPlatform/Views/Runtime/window.hpp"
#include "desktop.hpp"
#include "gtk_host_fixture.hpp"

namespace VelunorPlatform::Linux::tests {
namespace {

namespace Views = VelunorPlatform::Views;
using Views::Gtk::HostedWindowSetup;
using Views::Gtk::ViewHost;

// The bottom row of a setup page: its footer's button, whose lower half
// was cut off where the toolkit drew the title bar.
TEST(WaylandFixedWindow, KeepsItsWholeContentWhateverDrawsTheTitleBar) {
  if (!desktop().compositor()) GTEST_SKIP() << "not a Wayland session";
  setenv("GSK_RENDERER", "cairo", 0);
  MainQueue queue;
  MainLoop loop{queue};
  RealTimeHostClock clock;
  Views::ViewWindow window{
      queue, clock, "setup", [] {
        return Views::vstack({Views::spacer(), Views::text("Continue").frame(120, 40)}).accessibilityIdentifier("page");
      }};
  window.render();
  ViewHost host(window, HostedWindowSetup{.title = "Velunor", .content = {600, 600}, .resizable = false});
  const std::size_t before = host.drawCount();
  host.show();
  ASSERT_TRUE(runLoopUntil(queue, loop, [&] { return host.isMapped() && host.drawCount() > before; }));
  EXPECT_EQ(host.contentSize(), (Views::Size{600, 600}));
}

}  // namespace
}  // namespace VelunorPlatform::Linux::tests
