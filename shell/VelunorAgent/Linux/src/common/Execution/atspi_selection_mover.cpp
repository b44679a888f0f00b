#include "VelunorAgent/Linux/common/Execution/atspi_selection_mover.hpp"

#include <atspi/atspi.h>

#include "VelunorAgent/Accessibility/utf16_text.hpp"
#include "VelunorAgent/Linux/common/Accessibility/atspi_element.hpp"

namespace VelunorAgent::Linux {

bool AtspiSelectionMover::select(UTF16Span range, const VelunorPlatform::AccessibilityElement& of) {
  if (!isTextRange(range) || tree_->isSecure(of).value_or(true)) return false;
  AtspiAccessible* accessible = atspiAccessible(of);
  if (accessible == nullptr) return false;
  aimAt(of);
  AtspiText* text = atspi_accessible_get_text_iface(accessible);
  if (text == nullptr) return false;
  GError* error = nullptr;
  gchar* whole = atspi_text_get_text(text, 0, -1, &error);
  const std::u16string units = utf16Repairing(whole != nullptr ? std::string_view(whole) : std::string_view());
  g_free(whole);
  // A region whose blocks are objects of their own is read with the
  // blocks' texts in their places: a range of that text is no range of the
  // region's own.
  if (units.find(u'\uFFFC') != std::u16string::npos) {
    g_object_unref(text);
    if (error != nullptr) g_error_free(error);
    return false;
  }
  const auto start = busOffsetOfUnits(accessible, units, range.start);
  const auto end = busOffsetOfUnits(accessible, units, range.end);
  bool moved = false;
  if (error == nullptr && start && end) {
    if (*start == *end) {
      moved = atspi_text_set_caret_offset(text, static_cast<gint>(*start), &error) != FALSE;
    } else if (atspi_text_get_n_selections(text, &error) > 0 && error == nullptr) {
      moved = atspi_text_set_selection(text, 0, static_cast<gint>(*start), static_cast<gint>(*end), &error) != FALSE;
    } else if (error == nullptr) {
      moved = atspi_text_add_selection(text, static_cast<gint>(*start), static_cast<gint>(*end), &error) != FALSE;
    }
  }
  const bool failed = error != nullptr;
  reportBusError("Moving the caret or the selection in an accessible field", error);
  if (failed) g_error_free(error);
  g_object_unref(text);
  return moved && !failed;
}

}  // namespace VelunorAgent::Linux
