#include "accessible_lookup.hpp"

#include <string>

#include "VelunorPlatform/Linux/testing/test_editor.hpp"

namespace VelunorPlatform::Linux::tests {

AtspiAccessible* findAccessible(AtspiAccessible* object, AtspiRole role, std::string_view name, int depth) {
  if (depth > 12) return nullptr;
  GError* error = nullptr;
  if (atspi_accessible_get_role(object, &error) == role) {
    gchar* label = atspi_accessible_get_name(object, nullptr);
    const bool matches = label != nullptr && name == label;
    g_free(label);
    if (matches) return static_cast<AtspiAccessible*>(g_object_ref(object));
  }
  if (error != nullptr) g_error_free(error);
  const gint count = atspi_accessible_get_child_count(object, nullptr);
  for (gint i = 0; i < count; ++i) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, nullptr);
    if (child == nullptr) continue;
    AtspiAccessible* found = findAccessible(child, role, name, depth + 1);
    g_object_unref(child);
    if (found != nullptr) return found;
  }
  return nullptr;
}

bool runUntil(const std::function<bool()>& condition) {
  bool timedOut = false;
  const guint limit = g_timeout_add_seconds(
      static_cast<guint>(testing::TestEditor::answerLimit.count()),
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &timedOut);
  while (!condition() && !timedOut) g_main_context_iteration(nullptr, TRUE);
  if (!timedOut) g_source_remove(limit);
  return condition();
}

}  // namespace VelunorPlatform::Linux::tests
