// A panel that floats above the other windows without the keyboard (the
// dictation bar) and a window given a place, shown by GTK 4 on kwin: the
// compositor's own window list says where they are; and the bar on sway,
// whose tree says where it is. Each skipped in any other session; where
// another compositor places them itself, nothing is asked.
#include <gtest/gtest.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstring>
#include <map>
#include <optional>
#include <string_view>

#include "VelunorPlatform/Linux/common/Threads/main_loop.hpp"
#include "VelunorPlatform/Linux/wayland/Compositor/sway_ipc.hpp"
#include "VelunorPlatform/Linux/testing/sway_windows.hpp"
#include "VelunorPlatform/Threads/host_clock.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorPlatform/Views/Gtk/view_host.hpp"
#include "VelunorPlatform/Views/Nodes/node.hpp"
#include "VelunorPlatform/Views/Runtime/window.hpp"
#include "desktop.hpp"
#include "gtk_host_fixture.hpp"
#include "plasma-window-management-client.h"

namespace VelunorPlatform::Linux::tests {
namespace {

namespace Views = VelunorPlatform::Views;
using Views::Gtk::HostedWindowSetup;
using Views::Gtk::ViewHost;

// kwin's list of windows, as a task bar of the desktop reads it: each
// window's process and place.
class CompositorWindows {
 public:
  struct Facts {
    std::optional<std::int32_t> pid;
    std::optional<std::pair<int, int>> topLeft;
    std::uint32_t state = 0;
  };

  CompositorWindows() : display_(wl_display_connect(nullptr)) {
    if (display_ == nullptr) return;
    registry_ = wl_display_get_registry(display_);
    static const wl_registry_listener listener{&CompositorWindows::global, [](void*, wl_registry*, std::uint32_t) {}};
    wl_registry_add_listener(registry_, &listener, this);
    wl_display_roundtrip(display_);
  }
  ~CompositorWindows() {
    for (const auto& [window, facts] : windows_) org_kde_plasma_window_destroy(window);
    if (management_ != nullptr) org_kde_plasma_window_management_destroy(management_);
    if (registry_ != nullptr) wl_registry_destroy(registry_);
    if (display_ != nullptr) wl_display_disconnect(display_);
  }
  CompositorWindows(const CompositorWindows&) = delete;
  CompositorWindows& operator=(const CompositorWindows&) = delete;

  bool offered() const { return management_ != nullptr; }
  // This process's window as the compositor said last, after a round trip.
  std::optional<Facts> ours() {
    wl_display_roundtrip(display_);
    wl_display_roundtrip(display_);
    for (const auto& [window, facts] : windows_)
      if (facts.pid == ::getpid()) return facts;
    return std::nullopt;
  }

 private:
  static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                     std::uint32_t version) {
    auto* self = static_cast<CompositorWindows*>(data);
    if (std::strcmp(interface, org_kde_plasma_window_management_interface.name) != 0 || version < 13) return;
    self->management_ = static_cast<org_kde_plasma_window_management*>(
        wl_registry_bind(registry, name, &org_kde_plasma_window_management_interface, 13));
    wl_proxy_add_dispatcher(reinterpret_cast<wl_proxy*>(self->management_), &CompositorWindows::listed, nullptr, self);
  }
  static int listed(const void*, void* target, std::uint32_t, const wl_message* message, wl_argument* arguments) {
    auto* self = static_cast<CompositorWindows*>(wl_proxy_get_user_data(static_cast<wl_proxy*>(target)));
    if (std::string_view(message->name) != "window_with_uuid") return 0;
    auto* window = org_kde_plasma_window_management_get_window_by_uuid(self->management_, arguments[1].s);
    wl_proxy_add_dispatcher(reinterpret_cast<wl_proxy*>(window), &CompositorWindows::told, nullptr, self);
    self->windows_.emplace(window, Facts{});
    return 0;
  }
  static int told(const void*, void* target, std::uint32_t, const wl_message* message, wl_argument* arguments) {
    auto* self = static_cast<CompositorWindows*>(wl_proxy_get_user_data(static_cast<wl_proxy*>(target)));
    auto& facts = self->windows_[static_cast<org_kde_plasma_window*>(target)];
    const std::string_view name = message->name;
    if (name == "pid_changed") facts.pid = static_cast<std::int32_t>(arguments[0].u);
    if (name == "geometry") facts.topLeft = std::pair{arguments[0].i, arguments[1].i};
    if (name == "state_changed") facts.state = arguments[0].u;
    // A window gone is no one's.
    if (name == "unmapped") facts.pid.reset();
    return 0;
  }

  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  org_kde_plasma_window_management* management_ = nullptr;
  std::map<org_kde_plasma_window*, Facts> windows_;
};

class WaylandBarPlace : public ::testing::Test {
 protected:
  void SetUp() override {
    if (desktop().compositor() != testing::DesktopSession::Compositor::kwin) GTEST_SKIP() << "not a kwin session";
    // GTK draws on the session's compositor, with cairo.
    setenv("GSK_RENDERER", "cairo", 0);
  }
  bool runUntil(const std::function<bool()>& condition) { return runLoopUntil(queue_, loop_, condition); }

  MainQueue queue_;
  MainLoop loop_{queue_};
  RealTimeHostClock clock_;
  Views::ViewWindow window_{queue_, clock_, "bar",
                            [] { return Views::text("Listening").frame(200, 40).accessibilityIdentifier("words"); }};
};

// Each lands where it was placed, and where it is placed again; the panel
// takes no place in the task bar (kwin lists it as skipping it).
TEST_F(WaylandBarPlace, APlacedWindowAndTheBarLandWhereTheyArePlaced) {
  CompositorWindows windows;
  ASSERT_TRUE(windows.offered());
  struct Case {
    const char* what;
    bool decorated;
    bool focusable;
    bool keepAbove;
  };
  const Case cases[] = {{"the bar", false, false, true}, {"a placed window", true, true, false}};
  for (const auto& item : cases) {
    SCOPED_TRACE(item.what);
    window_.render();
    ViewHost host(window_, HostedWindowSetup{.title = item.what,
                                             .content = {200, 40},
                                             .decorated = item.decorated,
                                             .focusable = item.focusable,
                                             .keepAbove = item.keepAbove,
                                             .position = Views::Point{300, 520}});
    const std::size_t before = host.drawCount();
    host.show();
    ASSERT_TRUE(runUntil([&] { return host.isMapped() && host.drawCount() > before; }));
    std::optional<CompositorWindows::Facts> facts;
    ASSERT_TRUE(runUntil([&] {
      facts = windows.ours();
      return facts && facts->topLeft == std::pair{300, 520};
    })) << (facts && facts->topLeft
                ? std::to_string(facts->topLeft->first) + "," + std::to_string(facts->topLeft->second)
                : "not listed");
    EXPECT_EQ((facts->state & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_SKIPTASKBAR) != 0, !item.focusable);
    host.place(Views::Point{40, 60}, {200, 40});
    ASSERT_TRUE(runUntil([&] {
      facts = windows.ours();
      return facts && facts->topLeft == std::pair{40, 60};
    }));
    host.hide();
    ASSERT_TRUE(runUntil([&] { return !windows.ours(); }));
  }
}

// sway tiles every window and lets none place itself; the bar floats on
// every workspace where it is placed, again where it was placed last when
// it is shown again, and the window the person types in keeps the
// keyboard. (The test session floats every window, so what is seen here
// of the bar beyond that is sway's rules for it.)
class SwayBarPlace : public ::testing::Test {
 protected:
  void SetUp() override {
    if (desktop().compositor() != testing::DesktopSession::Compositor::sway) GTEST_SKIP() << "not a sway session";
    setenv("GSK_RENDERER", "cairo", 0);
    // sway's window events wake the loop, whose waits then ask its tree.
    events_ = SwayIpc::open([](std::uint32_t, std::string) {});
    ASSERT_NE(events_, nullptr);
    ASSERT_TRUE(events_->send(SwayIpc::subscribe, R"(["window"])"));
  }
  bool runUntil(const std::function<bool()>& condition) { return runLoopUntil(queue_, loop_, condition); }
  std::optional<testing::SwayWindow> listed(std::string_view title) {
    auto window = testing::swayWindow(desktop(), ::getpid(), title);
    EXPECT_TRUE(window) << window.error();
    return window ? *window : std::nullopt;
  }

  MainQueue queue_;
  MainLoop loop_{queue_};
  RealTimeHostClock clock_;
  std::unique_ptr<SwayIpc> events_;
  Views::ViewWindow field_{queue_, clock_, "field",
                           [] { return Views::text("Dear Sam").frame(300, 80).accessibilityIdentifier("text"); }};
  Views::ViewWindow bar_{queue_, clock_, "bar",
                         [] { return Views::text("Listening").frame(200, 40).accessibilityIdentifier("words"); }};
};

TEST_F(SwayBarPlace, TheBarFloatsOnEveryWorkspaceWhereItIsPlacedAndTheFieldKeepsTheKeyboard) {
  field_.render();
  ViewHost field(field_, HostedWindowSetup{.title = "the field's window", .content = {300, 80}});
  field.show();
  std::optional<testing::SwayWindow> typedIn;
  ASSERT_TRUE(runUntil([&] { return (typedIn = listed("the field's window")) && typedIn->focused; }));

  bar_.render();
  ViewHost bar(bar_, HostedWindowSetup{.title = "the bar",
                                       .content = {200, 40},
                                       .decorated = false,
                                       .focusable = false,
                                       .keepAbove = true,
                                       .position = Views::Point{300, 520}});
  const auto shownAt = [&](std::pair<int, int> place) {
    std::optional<testing::SwayWindow> shown;
    EXPECT_TRUE(runUntil([&] {
      return (shown = listed("the bar")) && std::pair{shown->x, shown->y} == place;
    })) << (shown ? std::to_string(shown->x) + "," + std::to_string(shown->y) : "not listed");
    if (!shown) return;
    EXPECT_TRUE(shown->floating);
    EXPECT_TRUE(shown->sticky);
    EXPECT_FALSE(shown->focused);
    typedIn = listed("the field's window");
    ASSERT_TRUE(typedIn);
    EXPECT_TRUE(typedIn->focused) << "the bar took the keyboard";
  };
  bar.show();
  {
    SCOPED_TRACE("shown");
    shownAt({300, 520});
  }
  bar.place(Views::Point{40, 60}, {200, 40});
  {
    SCOPED_TRACE("placed again");
    shownAt({40, 60});
  }
  bar.hide();
  ASSERT_TRUE(runUntil([&] { return !listed("the bar"); }));
  bar.show();
  {
    SCOPED_TRACE("shown again");
    shownAt({40, 60});
  }
}

}  // namespace
}  // namespace VelunorPlatform::Linux::tests
