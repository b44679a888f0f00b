#include "VelunorPlatform/Linux/testing/main_context_wait.hpp"

#include <glib.h>

#include "VelunorPlatform/Linux/testing/test_editor.hpp"

namespace VelunorPlatform::Linux::testing {

namespace {

// The most events handled together before the condition is asked again.
constexpr int kBurst = 64;

}  // namespace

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
    // The condition is asked once the events that came together are
    // handled, not after each: asking a program's tree after each of a
    // burst of its reports (a spreadsheet's as keys arrive) keeps a busy
    // machine's program answering instead of taking the keys in. A burst is
    // bounded, so that a source that is always ready (an idle one) still
    // leaves the condition asked.
    for (int more = 0; more < kBurst && !timedOut && g_main_context_iteration(nullptr, FALSE); ++more) {
    }
    met = condition();
  }
  if (!timedOut) g_source_remove(limit);
  return met;
}

}  // namespace VelunorPlatform::Linux::testing
