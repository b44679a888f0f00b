#include "shown_windows.hpp"

#include <cairo.h>
#include <gdk/wayland/gdkwayland.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cmath>
#include <memory>
#include <string>

#include "VelunorPlatform/Linux/testing/child_process.hpp"
#include "VelunorPlatform/Linux/testing/session_user.hpp"
#include "VelunorPlatform/Linux/testing/sway_windows.hpp"
#include "desktop.hpp"

namespace VelunorPlatform::Linux::tests {

namespace {

bool onCompositor() { return !desktop().waylandDisplay().empty(); }

// Everything GTK has sent the compositor is taken once it answers a sync
// sent after it, on a queue of this helper's own so that none of GTK's
// events is handled here; false when the connection is broken.
bool tookAll(wl_display* display) {
  wl_event_queue* queue = wl_display_create_queue(display);
  auto* wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), queue);
  wl_callback* callback = wl_display_sync(wrapped);
  bool done = false;
  static const wl_callback_listener listener{
      [](void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }};
  wl_callback_add_listener(callback, &listener, &done);
  while (!done && wl_display_dispatch_queue(display, queue) >= 0) {
  }
  wl_callback_destroy(callback);
  wl_proxy_wrapper_destroy(wrapped);
  wl_event_queue_destroy(queue);
  return done;
}

void compositorTookAll() {
  auto* display = gdk_wayland_display_get_wl_display(gdk_display_get_default());
  ASSERT_NE(display, nullptr) << "GTK is not on the compositor";
  EXPECT_TRUE(tookAll(display)) << "the compositor did not answer";
}

// A window a test destroyed is only asked to go: GTK sends that when its
// loop next runs, and the compositor may still show and focus the window
// while the next test starts (a workspace opened then names this process
// frontmost). So each test ends once the compositor has taken everything
// GTK sent it, the windows' ends among it, and what a test's window
// leaves behind on the compositor is gone before the next one begins.
class WindowsGoneWithTheirTest final : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override {
    GdkDisplay* gtk = gdk_display_get_default();
    if (gtk == nullptr || !GDK_IS_WAYLAND_DISPLAY(gtk)) return;
    wl_display* display = gdk_wayland_display_get_wl_display(gtk);
    // A compositor a test ended with its own session has nothing to take.
    if (wl_display_get_error(display) == 0) tookAll(display);
  }
};

[[maybe_unused]] const bool windowsGoWithTheirTest = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new WindowsGoneWithTheirTest);
  return true;
}();

std::optional<testing::SwayWindow> listed(std::string_view title) {
  compositorTookAll();
  auto window = testing::swayWindow(desktop(), ::getpid(), title);
  EXPECT_TRUE(window) << window.error();
  return window ? *window : std::nullopt;
}

testing::SessionUser& person() {
  static std::unique_ptr<testing::SessionUser> user = [] {
    auto connected = testing::SessionUser::connect(desktop());
    EXPECT_TRUE(connected) << connected.error();
    return connected ? std::move(*connected) : nullptr;
  }();
  return *user;
}

}  // namespace

bool onScreen(const Views::Gtk::ViewHost& host) { return onCompositor() || host.xWindow() != 0; }

XWindowFacts shownFacts(const Views::Gtk::ViewHost& host, std::string_view title) {
  if (!onCompositor()) return windowFacts(host.xWindow());
  XWindowFacts facts;
  const auto window = listed(title);
  if (!window) return facts;
  facts.x = window->x;
  facts.y = window->y;
  facts.width = window->width;
  facts.height = window->height;
  facts.title = window->title;
  facts.viewable = true;
  return facts;
}

XPicture shownPicture(const Views::Gtk::ViewHost& host, std::string_view title, const std::filesystem::path& path) {
  if (!onCompositor()) return screenshot(host.xWindow(), path);
  XPicture picture;
  const auto window = listed(title);
  if (!window) {
    ADD_FAILURE() << "the compositor lists no window " << title;
    return picture;
  }
  std::filesystem::create_directories(path.parent_path());
  // The compositor's own copy of its output, cut to the window's box.
  const std::string box = std::to_string(window->x) + "," + std::to_string(window->y) + " " +
                          std::to_string(window->width) + "x" + std::to_string(window->height);
  const auto log = desktop().logFor("grim");
  auto grim =
      testing::ChildProcess::start({"grim", {"grim", "-g", box, path.string()}, desktop().childEnvironment(), log, {}});
  if (!grim) {
    ADD_FAILURE() << grim.error();
    return picture;
  }
  const auto status = grim->waitForExit(testing::deadlineIn(std::chrono::seconds(30)));
  if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
    ADD_FAILURE() << "grim: " << testing::logTail(log);
    return picture;
  }
  cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
    cairo_surface_flush(image);
    picture.width = cairo_image_surface_get_width(image);
    picture.height = cairo_image_surface_get_height(image);
    const int stride = cairo_image_surface_get_stride(image);
    const auto* data = cairo_image_surface_get_data(image);
    picture.pixels.reserve(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height));
    for (int row = 0; row < picture.height; ++row)
      for (int column = 0; column < picture.width; ++column)
        picture.pixels.push_back(reinterpret_cast<const std::uint32_t*>(data + row * stride)[column] & 0xffffffu);
  } else {
    ADD_FAILURE() << "grim's picture does not load: " << path;
  }
  cairo_surface_destroy(image);
  return picture;
}

void clickIn(const Views::Gtk::ViewHost& host, std::string_view title, double x, double y) {
  if (!onCompositor()) return clickAt(host.xWindow(), x, y);
  compositorTookAll();
  EXPECT_TRUE(person().click(::getpid(), title, static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))))
      << "no click into " << title;
}

void bringForward(const Views::Gtk::ViewHost& host, std::string_view title) {
  if (!onCompositor()) return focusWindow(host.xWindow());
  compositorTookAll();
  EXPECT_TRUE(person().activate(::getpid(), title)) << "not brought forward: " << title;
}

void typeText(std::string_view text) {
  if (!onCompositor()) return typeKeys(text);
  EXPECT_TRUE(person().type(text)) << "not typed: " << text;
}

}  // namespace VelunorPlatform::Linux::tests
