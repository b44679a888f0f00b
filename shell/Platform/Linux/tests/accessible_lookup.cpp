#include "accessible_lookup.hpp"

#include <string>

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

}  // namespace VelunorPlatform::Linux::tests
