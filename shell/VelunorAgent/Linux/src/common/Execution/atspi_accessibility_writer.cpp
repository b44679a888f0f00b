#include "VelunorAgent/Linux/common/Execution/atspi_accessibility_writer.hpp"

#include <atspi/atspi.h>

#include <algorithm>

#include "VelunorAgent/Linux/common/Accessibility/atspi_element.hpp"

namespace VelunorAgent::Linux {

namespace {

ElementWriteFailure writeFailureOf(GError* error) {
  const bool gone = namesAGoneObject(error);
  reportBusError("Writing into an accessible field", error);
  g_error_free(error);
  return gone ? ElementWriteFailure::invalidElement : ElementWriteFailure::cannotComplete;
}

// The caret after the inserted text, as a person's typing or paste leaves
// it, where the field left it where the text went in (a spreadsheet's
// edited cell does): the person's next key then follows the dictation
// rather than splitting it. A caret the field put elsewhere, or a
// selection of what was inserted, is the field's own and stays.
void keepCaretAfter(AtspiText* text, gint start, gint length) {
  GError* error = nullptr;
  const auto selections = atspi_text_get_n_selections(text, &error);
  if (error == nullptr && selections == 0 && length > 0 && atspi_text_get_caret_offset(text, &error) == start &&
      error == nullptr)
    atspi_text_set_caret_offset(text, start + length, &error);
  if (error == nullptr) return;
  reportBusError("Putting the caret after the inserted text", error);
  g_error_free(error);
}

}  // namespace

std::expected<void, ElementWriteFailure> AtspiAccessibilityWriter::replaceSelectedText(const Element& of,
                                                                                       const std::string& with,
                                                                                       const VerifiedAnchor&,
                                                                                       MutationPermit) {
  auto* accessible = atspiAccessible(of);
  if (accessible == nullptr) return std::unexpected(ElementWriteFailure::invalidElement);
  // Nothing is written into a field that hides its text, nor into one that
  // does not say whether it does.
  const auto secure = tree_->isSecure(of);
  if (!secure)
    return std::unexpected(secure.error() == ElementReadFailure::invalidElement ? ElementWriteFailure::invalidElement
                                                                                : ElementWriteFailure::cannotComplete);
  if (*secure) return std::unexpected(ElementWriteFailure::illegalArgument);
  aimAt(of);
  AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(accessible);
  AtspiText* text = atspi_accessible_get_text_iface(accessible);
  const auto release = [&] {
    if (editable != nullptr) g_object_unref(editable);
    if (text != nullptr) g_object_unref(text);
  };
  if (editable == nullptr || text == nullptr) {
    release();
    return std::unexpected(ElementWriteFailure::attributeUnsupported);
  }
  // The live selection, or the caret.
  GError* error = nullptr;
  gint start = 0;
  gint end = 0;
  const auto selections = atspi_text_get_n_selections(text, &error);
  if (error == nullptr && selections > 0) {
    AtspiRange* range = atspi_text_get_selection(text, 0, &error);
    if (range != nullptr) {
      start = std::min(range->start_offset, range->end_offset);
      end = std::max(range->start_offset, range->end_offset);
      g_free(range);
    }
  } else if (error == nullptr) {
    start = end = atspi_text_get_caret_offset(text, &error);
  }
  if (error == nullptr && end > start) atspi_editable_text_delete_text(editable, start, end, &error);
  bool inserted = false;
  const auto length = static_cast<gint>(busInsertionLength(accessible, with));
  if (error == nullptr) inserted = atspi_editable_text_insert_text(editable, start, with.c_str(), length, &error);
  if (error == nullptr && inserted) keepCaretAfter(text, start, length);
  release();
  if (error != nullptr) return std::unexpected(writeFailureOf(error));
  if (!inserted) return std::unexpected(ElementWriteFailure::other);
  return {};
}

}  // namespace VelunorAgent::Linux
