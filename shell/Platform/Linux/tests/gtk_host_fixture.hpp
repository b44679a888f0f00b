#pragma once

#include <glib.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "VelunorPlatform/Linux/common/Threads/main_loop.hpp"
#include "VelunorPlatform/Threads/host_clock.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorPlatform/Views/Gtk/view_host.hpp"
#include "desktop.hpp"
#include "x_window_pictures.hpp"

namespace VelunorPlatform::Linux::tests {

// Runs the loop until the condition holds, looking again each time the
// loop wakes for anything; false when it still does not after the failure
// limit (a limit, not a pause). A condition seen to hold is not asked
// again: one that reads the screen may see it otherwise a moment later,
// and what it kept of the moment it held is what the caller goes on with.
// `afterDrawing`: asked only when nothing the toolkit does (its drawing,
// at G_PRIORITY_HIGH_IDLE + 20, and all before it) waits, for a condition
// that pictures the screen while a window is drawn anew: slow on a busy
// machine, and asked before the drawing at each wake it holds the drawing
// off for as long as there is something else to wake for.
inline bool runLoopUntil(MainQueue& queue, MainLoop& loop, const std::function<bool()>& condition,
                         bool afterDrawing = false) {
  if (condition()) return true;
  struct Source {
    GSource source;
    const std::function<bool()>* condition;
    MainQueue* queue;
    bool held;
  };
  static const auto holds = [](GSource* source) -> gboolean {
    auto* self = reinterpret_cast<Source*>(source);
    if (!self->held) self->held = (*self->condition)();
    return self->held;
  };
  static GSourceFuncs funcs = {[](GSource* source, gint* timeout) -> gboolean {
                                 *timeout = -1;
                                 return holds(source);
                               },
                               [](GSource* source) -> gboolean { return holds(source); },
                               [](GSource* source, GSourceFunc, gpointer) -> gboolean {
                                 reinterpret_cast<Source*>(source)->queue->stop();
                                 return G_SOURCE_CONTINUE;
                               },
                               nullptr,
                               nullptr,
                               nullptr};
  GSource* source = g_source_new(&funcs, sizeof(Source));
  reinterpret_cast<Source*>(source)->condition = &condition;
  reinterpret_cast<Source*>(source)->queue = &queue;
  reinterpret_cast<Source*>(source)->held = false;
  if (afterDrawing) g_source_set_priority(source, G_PRIORITY_HIGH_IDLE + 21);
  g_source_attach(source, nullptr);
  const guint limit = g_timeout_add_seconds(
      10,
      [](gpointer data) -> gboolean {
        static_cast<MainQueue*>(data)->stop();
        return G_SOURCE_REMOVE;
      },
      &queue);
  loop.run();
  const bool met = reinterpret_cast<Source*>(source)->held || condition();
  g_source_destroy(source);
  g_source_unref(source);
  if (GSource* pending = g_main_context_find_source_by_id(nullptr, limit)) g_source_destroy(pending);
  return met;
}

// GTK draws with cairo into the windows of the session's X server, or of
// its compositor in a Wayland session: no GL on the virtual screen.
inline void useTheSessionsWindows() {
  setenv("GSK_RENDERER", "cairo", 0);
  setenv("GDK_BACKEND", desktop().waylandDisplay().empty() ? "x11" : "wayland", 1);
}

// The X server's pictures go to gtk/, a compositor's to wayland/ under its
// name.
inline std::filesystem::path screenshotPath(const std::string& name) {
  const std::filesystem::path pictures(VELUNOR_SCREENSHOTS_DIR);
  const auto compositor = desktop().compositor();
  if (!compositor) return pictures / "gtk" / (name + ".png");
  using Compositor = testing::DesktopSession::Compositor;
  const char* named = *compositor == Compositor::kwin ? "kwin" : *compositor == Compositor::mutter ? "mutter" : "sway";
  return pictures / "wayland" / named / (name + ".png");
}

// One accessible of this process's tree as the accessibility bus gives it.
struct AccessibleLine {
  int depth = 0;
  std::string role, name, description, text;
};

// This process's accessibility tree, read over the bus by a program beside
// it while the loop serves the bus's questions, once this process's window
// with that title shows on the bus; empty when it could not be read.
inline std::vector<AccessibleLine> ownAccessibleTree(MainQueue& queue, MainLoop& loop, const std::string& title) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("velunor-accessible-tree-" + std::to_string(getpid()) + ".txt");
  const std::string pid = std::to_string(getpid());
  const std::string path = file.string();
  gchar* argv[] = {const_cast<gchar*>(VELUNOR_ACCESSIBLE_TREE), const_cast<gchar*>(pid.c_str()),
                   const_cast<gchar*>(title.c_str()), const_cast<gchar*>(path.c_str()), nullptr};
  gchar** environment = g_environ_setenv(g_get_environ(), "ASAN_OPTIONS", "detect_leaks=0", TRUE);
  GPid child = 0;
  const gboolean spawned =
      g_spawn_async(nullptr, argv, environment, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &child, nullptr);
  g_strfreev(environment);
  if (!spawned) return {};
  struct Exit {
    bool done = false;
    int status = 0;
  } exit;
  const guint watch = g_child_watch_add(
      child,
      [](GPid ended, gint status, gpointer data) {
        auto* told = static_cast<Exit*>(data);
        told->done = true;
        told->status = status;
        g_spawn_close_pid(ended);
      },
      &exit);
  // The program gives up on the window at a limit of its own, within these
  // rounds; one that hangs on the bus is ended, and never left behind.
  for (int round = 0; round < 4 && !exit.done; ++round) runLoopUntil(queue, loop, [&] { return exit.done; });
  if (!exit.done) {
    kill(child, SIGKILL);
    runLoopUntil(queue, loop, [&] { return exit.done; });
  }
  if (!exit.done) g_source_remove(watch);
  if (!exit.done || !g_spawn_check_wait_status(exit.status, nullptr)) return {};
  std::vector<AccessibleLine> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::stringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    fields.resize(5);
    lines.push_back({std::atoi(fields[0].c_str()), fields[1], fields[2], fields[3], fields[4]});
  }
  std::filesystem::remove(file);
  return lines;
}

// Windows of views shown by GTK on the session's X server, on the main
// loop that joins the main queue and GLib, timed by the real clock.
class GtkHostFixture : public ::testing::Test {
 protected:
  GtkHostFixture() { useTheSessionsWindows(); }

  bool runUntil(const std::function<bool()>& condition) { return runLoopUntil(queue_, loop_, condition); }

  // Shows the host and waits until it is mapped and drawn.
  bool showDrawn(Views::Gtk::ViewHost& host) {
    const std::size_t before = host.drawCount();
    host.show();
    return runUntil([&] { return host.isMapped() && host.xWindow() != 0 && host.drawCount() > before; });
  }

  // Draws the host's window once more, whole, as it shows now, and waits
  // for that drawing: a drawing of the last update may already be done.
  bool nextDrawing(Views::Gtk::ViewHost& host) {
    const std::size_t before = host.drawCount();
    if (host.xWindow() != 0) exposeWhole(host.xWindow());
    return runUntil([&] { return host.drawCount() > before; });
  }

  MainQueue queue_;
  MainLoop loop_{queue_};
  RealTimeHostClock clock_;
};

}  // namespace VelunorPlatform::Linux::tests
