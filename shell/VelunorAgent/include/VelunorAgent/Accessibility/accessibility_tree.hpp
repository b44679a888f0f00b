#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "VelunorAgent/Accessibility/element_attribute.hpp"
#include "VelunorAgent/Accessibility/element_read_failure.hpp"
#include "VelunorAgent/Accessibility/element_readings.hpp"
#include "VelunorAgent/Accessibility/focus_observation.hpp"
#include "VelunorAgent/Accessibility/utf16_span.hpp"
#include "VelunorPlatform/Accessibility/accessibility_element.hpp"

namespace VelunorAgent {

// Another application's user-interface elements, as the agent reads them.
// Main thread only.
class AccessibilityTree {
 public:
  using Element = VelunorPlatform::AccessibilityElement;

  virtual ~AccessibilityTree() = default;

  virtual ElementRead<Element> focusedApplication() = 0;
  virtual Element application(std::int32_t pid) = 0;
  virtual ElementRead<Element> focusedElement(const Element& application) = 0;
  virtual ElementRead<Element> focusedWindow(const Element& application) = 0;
  virtual ElementRead<std::int32_t> pid(const Element& element) = 0;
  // Every later message to that element waits at most that long.
  virtual void setTimeout(const Element& element, float seconds) = 0;
  virtual ElementRead<ElementRole> role(const Element& element) = 0;
  virtual ElementRead<ElementSubrole> subrole(const Element& element) = 0;
  virtual ElementRead<bool> isEnabled(const Element& element) = 0;
  // Whether the element is a terminal's screen (its role says so); a tree
  // that shows no terminals answers no.
  virtual ElementRead<bool> isTerminal(const Element&) { return false; }
  // Whether the element is a document a GTK program draws itself, with
  // the keyboard: a focusable drawing area or canvas that shows the bus no
  // text, or a focusable bare container with nothing in it (a word
  // processor's page or a spreadsheet's sheet that is not on the bus),
  // which pastes with GTK's Ctrl+V as every GTK program's document does; or
  // a spreadsheet's sheet on the bus that takes what is typed, focused as a
  // whole while its current cell is not being edited, whose paste, Ctrl+V
  // in every spreadsheet, replaces that cell's content as the keys do. A
  // tree that shows none answers no.
  virtual ElementRead<bool> isDrawnDocument(const Element&) { return false; }
  // Whether the element is such a sheet: its paste replaces what the
  // current cell held, where a document's goes in at its caret; a tree
  // that shows none answers no.
  virtual ElementRead<bool> isSheet(const Element&) { return false; }
  // The attributes the element lists; names the agent does not know are
  // dropped.
  virtual ElementRead<std::set<ElementAttribute>> attributeNames(const Element& element) = 0;
  virtual ElementRead<std::set<ElementParameterizedAttribute>> parameterizedAttributeNames(const Element& element) = 0;
  // Asks about the selected text for selectedText and about the value for
  // every other attribute.
  virtual ElementRead<bool> isSettable(ElementAttribute attribute, const Element& element) = 0;
  virtual ElementRead<std::int64_t> selectedRangeCount(const Element& element) = 0;
  virtual ElementRead<SelectedRangeReading> selectedRange(const Element& element) = 0;
  virtual ElementRead<UTF16Span> selectedUTF16Range(const Element& element) = 0;
  virtual ElementRead<std::int64_t> characterCount(const Element& element) = 0;
  // The UTF-16 code units of the range; ranges and answers longer than the
  // core's largest read fail.
  virtual ElementRead<std::u16string> text(const Element& element, UTF16Span range) = 0;
  virtual ElementRead<bool> hasIdentifier(std::string_view identifier, const Element& element) = 0;
  virtual bool same(const Element& a, const Element& b) = 0;
  // Watches the process's focus, its deactivation and the element's value
  // and destruction.
  virtual ElementRead<std::shared_ptr<FocusObservation>> observe(const Element& application, const Element& element,
                                                                 std::int32_t pid, FocusSignalHandler handler) = 0;
};

}  // namespace VelunorAgent
