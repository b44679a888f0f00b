#include "VelunorPlatform/Linux/testing/main_context_wait.hpp"

#include <glib.h>

#include "VelunorPlatform/Linux/testing/test_editor.hpp"

namespace VelunorPlatform::Linux::testing {

bool runMainContextUntil(const std::function<bool()>& condition) {
  return runMainContextUntil(condition, TestEditor::answerLimit);
}

bool runMainContextUntil(const std::function<bool()>& condition, std::chrono::seconds seconds) {
  bool timedOut = false;
  const guint limit = g_timeout_add_seconds(
      static_cast<guint>(seconds.count()),
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &timedOut);
  // The answer that ends the wait is the one returned: a condition that asks
  // the desktop may answer otherwise when asked again a moment later, and
  // what it captured on the way is from the answer that held.
  bool met = condition();
  while (!met && !timedOut) {
    g_main_context_iteration(nullptr, TRUE);
    met = condition();
  }
  if (!timedOut) g_source_remove(limit);
  return met;
}

}  // namespace VelunorPlatform::Linux::testing
