// Writes the accessibility tree of another process, as the accessibility
// bus gives it, into a file: one line per accessible, depth first, with its
// depth, role, name, description and (for texts) its characters, separated
// by tabs. A process cannot read its own tree over the bus while its main
// loop waits for the answers, so the desktop tests of the process's own
// windows run this beside them. A window the process has just shown reaches
// the bus on the toolkit's own time: the tree is written once the window
// with that title shows there. Exit 0 when written, 2 when the window did not
// come within the failure limit.

#include <atspi/atspi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "VelunorPlatform/Linux/testing/accessible_windows.hpp"

namespace {

std::string owned(gchar* text) {
  std::string out = text != nullptr ? text : "";
  g_free(text);
  for (char& c : out) {
    if (c == '\t' || c == '\n') c = ' ';
  }
  return out;
}

void write(std::ofstream& out, AtspiAccessible* object, int depth) {
  if (depth > 64) return;
  gchar* role = atspi_accessible_get_role_name(object, nullptr);
  std::string text;
  if (AtspiText* iface = atspi_accessible_get_text_iface(object)) {
    // Up to its count: GTK 4.8 clamps an end of -1 to nothing for an
    // entry or a label.
    text = owned(atspi_text_get_text(iface, 0, atspi_text_get_character_count(iface, nullptr), nullptr));
    g_object_unref(iface);
  }
  out << depth << '\t' << owned(role) << '\t' << owned(atspi_accessible_get_name(object, nullptr)) << '\t'
      << owned(atspi_accessible_get_description(object, nullptr)) << '\t' << text << '\n';
  const gint count = atspi_accessible_get_child_count(object, nullptr);
  for (gint i = 0; i < count; ++i) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, nullptr);
    if (child == nullptr) continue;
    write(out, child, depth + 1);
    g_object_unref(child);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: velunor-accessible-tree PID TITLE FILE\n");
    return 1;
  }
  const auto pid = static_cast<guint>(std::strtoul(argv[1], nullptr, 10));
  const std::string title = argv[2];
  namespace testing = VelunorPlatform::Linux::testing;
  auto windows = testing::AccessibleWindows::watch();
  if (!windows) {
    std::fprintf(stderr, "velunor-accessible-tree: %s\n", windows.error().c_str());
    return 1;
  }
  // Asked of the application each time: the window is a child its copy on
  // this side may not have yet.
  const bool shown = (*windows)->waitUntil(
      [&] {
        return std::ranges::any_of(
            (*windows)->controls(static_cast<pid_t>(pid), testing::AccessibleWindows::Reading::afresh),
            [&](const testing::AccessibleControl& control) {
              return control.showing && control.role == "frame" && control.name == title;
            });
      },
      testing::deadlineIn(std::chrono::seconds(20)));
  if (!shown) return 2;
  AtspiAccessible* desktop = atspi_get_desktop(0);
  AtspiAccessible* application = nullptr;
  const gint count = atspi_accessible_get_child_count(desktop, nullptr);
  for (gint i = 0; i < count && application == nullptr; ++i) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(desktop, i, nullptr);
    if (child == nullptr) continue;
    if (atspi_accessible_get_process_id(child, nullptr) == pid)
      application = child;
    else
      g_object_unref(child);
  }
  g_object_unref(desktop);
  if (application == nullptr) return 2;
  std::ofstream out(argv[3]);
  write(out, application, 0);
  g_object_unref(application);
  return out ? 0 : 1;
}
