#pragma once

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "VelunorPlatform/Linux/Threads/main_loop.hpp"
#include "VelunorPlatform/Threads/host_clock.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorPlatform/Views/Gtk/view_host.hpp"
#include "desktop.hpp"

namespace VelunorPlatform::Linux::tests {

// Runs the loop until the condition holds, looking again each time the
// loop wakes for anything; false when it still does not after the failure
// limit (a limit, not a pause).
inline bool runLoopUntil(MainQueue& queue, MainLoop& loop, const std::function<bool()>& condition) {
  if (condition()) return true;
  struct Source {
    GSource source;
    const std::function<bool()>* condition;
    MainQueue* queue;
  };
  static GSourceFuncs funcs = {
      [](GSource* source, gint* timeout) -> gboolean {
        *timeout = -1;
        return (*reinterpret_cast<Source*>(source)->condition)();
      },
      [](GSource* source) -> gboolean { return (*reinterpret_cast<Source*>(source)->condition)(); },
      [](GSource* source, GSourceFunc, gpointer) -> gboolean {
        reinterpret_cast<Source*>(source)->queue->stop();
        return G_SOURCE_CONTINUE;
      },
      nullptr, nullptr, nullptr};
  GSource* source = g_source_new(&funcs, sizeof(Source));
  reinterpret_cast<Source*>(source)->condition = &condition;
  reinterpret_cast<Source*>(source)->queue = &queue;
  g_source_attach(source, nullptr);
  const guint limit = g_timeout_add_seconds(
      10,
      [](gpointer data) -> gboolean {
        static_cast<MainQueue*>(data)->stop();
        return G_SOURCE_REMOVE;
      },
      &queue);
  loop.run();
  g_source_destroy(source);
  g_source_unref(source);
  const bool met = condition();
  if (GSource* pending = g_main_context_find_source_by_id(nullptr, limit)) g_source_destroy(pending);
  return met;
}

// GTK draws with cairo into the X windows of the session's X server: no GL
// on the virtual screen.
inline void useTheSessionsXServer() {
  (void)desktop();
  setenv("GSK_RENDERER", "cairo", 0);
  setenv("GDK_BACKEND", "x11", 1);
}

inline std::filesystem::path screenshotPath(const std::string& name) {
  return std::filesystem::path(VELUNOR_SCREENSHOTS_DIR) / "gtk" / (name + ".png");
}

// Windows of views shown by GTK on the session's X server, on the main
// loop that joins the main queue and GLib, timed by the real clock.
class GtkHostFixture : public ::testing::Test {
 protected:
  GtkHostFixture() { useTheSessionsXServer(); }

  bool runUntil(const std::function<bool()>& condition) { return runLoopUntil(queue_, loop_, condition); }

  // Shows the host and waits until it is mapped and drawn.
  bool showDrawn(Views::Gtk::ViewHost& host) {
    const std::size_t before = host.drawCount();
    host.show();
    return runUntil([&] { return host.isMapped() && host.xWindow() != 0 && host.drawCount() > before; });
  }

  // Waits for the host's next drawing.
  bool nextDrawing(Views::Gtk::ViewHost& host) {
    const std::size_t before = host.drawCount();
    return runUntil([&] { return host.drawCount() > before; });
  }

  MainQueue queue_;
  MainLoop loop_{queue_};
  RealTimeHostClock clock_;
};

}  // namespace VelunorPlatform::Linux::tests
