#pragma once

#include "VelunorAgent/Accessibility/accessibility_tree.hpp"
#include "VelunorPlatform/Accessibility/accessibility.hpp"
#include "VelunorPlatform/Threads/host_clock.hpp"

namespace VelunorAgent {

// The reads of the tree over the platform's accessibility facility; each
// desktop that reads through it gives the observation of focus. It keeps no
// state of its own.
class SystemAccessibilityTree : public AccessibilityTree {
 public:
  SystemAccessibilityTree(VelunorPlatform::Accessibility& accessibility, VelunorPlatform::HostClock& clock) noexcept
      : accessibility_(&accessibility), clock_(&clock) {}

  ElementRead<Element> focusedApplication() override;
  Element application(std::int32_t pid) override;
  ElementRead<Element> focusedElement(const Element& application) override;
  ElementRead<Element> focusedWindow(const Element& application) override;
  ElementRead<std::int32_t> pid(const Element& element) override;
  void setTimeout(const Element& element, float seconds) override;
  ElementRead<ElementRole> role(const Element& element) override;
  ElementRead<ElementSubrole> subrole(const Element& element) override;
  ElementRead<bool> isEnabled(const Element& element) override;
  ElementRead<std::set<ElementAttribute>> attributeNames(const Element& element) override;
  ElementRead<std::set<ElementParameterizedAttribute>> parameterizedAttributeNames(const Element& element) override;
  ElementRead<bool> isSettable(ElementAttribute attribute, const Element& element) override;
  ElementRead<std::int64_t> selectedRangeCount(const Element& element) override;
  ElementRead<SelectedRangeReading> selectedRange(const Element& element) override;
  ElementRead<UTF16Span> selectedUTF16Range(const Element& element) override;
  ElementRead<std::int64_t> characterCount(const Element& element) override;
  ElementRead<std::u16string> text(const Element& element, UTF16Span range) override;
  ElementRead<bool> hasIdentifier(std::string_view identifier, const Element& element) override;
  bool same(const Element& a, const Element& b) override;

 private:
  VelunorPlatform::Accessibility* accessibility_;
  VelunorPlatform::HostClock* clock_;
};

}  // namespace VelunorAgent
