#include "page_keys.hpp"

#include <atspi/atspi.h>

#include <chrono>

#include "VelunorPlatform/Linux/testing/session_user.hpp"
#include "VelunorPlatform/Linux/testing/test_editor.hpp"
#include "accessible_lookup.hpp"
#include "desktop.hpp"

namespace VelunorPlatform::Linux::tests {

bool showsTitle(pid_t pid, std::string_view title) {
  return applicationOf(pid, [title](AtspiAccessible* application) {
    bool shown = false;
    const gint windows = atspi_accessible_get_child_count(application, nullptr);
    for (gint at = 0; at < windows && !shown; ++at) {
      AtspiAccessible* window = atspi_accessible_get_child_at_index(application, at, nullptr);
      if (window == nullptr) continue;
      gchar* name = atspi_accessible_get_name(window, nullptr);
      shown = name != nullptr && std::string_view(name).starts_with(title);
      g_free(name);
      g_object_unref(window);
    }
    return shown;
  });
}

std::string answeringShift(std::string_view first) {
  return std::string(
             "<script>const answering = document.getElementById('field');"
             "answering.addEventListener('keydown', (event) => {"
             " if (event.key === 'Shift') { ") +
         std::string(first) + " document.title = '" + kKeysArrived + "'; } });</script>";
}

bool awaitKeysReachingTheField(DictationRoad& road, const VelunorAgent::AccessibilityTree::Element& field,
                               pid_t browser) {
  auto person = testing::SessionUser::connect(desktop());
  if (!person) return false;
  const auto limit = std::chrono::steady_clock::now() + testing::TestEditor::answerLimit;
  bool arrived = false;
  while (!arrived && std::chrono::steady_clock::now() < limit) {
    if (!(*person)->key("Shift_L", true) || !(*person)->key("Shift_L", false)) return false;
    (void)road.backends->tree->characterCount(field);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    arrived = showsTitle(browser, kKeysArrived);
  }
  return arrived;
}

}  // namespace VelunorPlatform::Linux::tests
