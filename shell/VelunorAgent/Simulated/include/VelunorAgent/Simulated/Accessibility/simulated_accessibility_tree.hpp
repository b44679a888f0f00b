#pragma once

#include "VelunorAgent/Accessibility/accessibility_tree.hpp"
#include "VelunorPlatform/Simulated/world.hpp"

namespace VelunorAgent::Simulated {

// Other applications' elements in the simulated desktop: every read is a
// question the world answers of one element (World::ask), and focus is
// observed through the world's element events. It keeps no state of its
// own.
class SimulatedAccessibilityTree final : public AccessibilityTree {
 public:
  explicit SimulatedAccessibilityTree(VelunorPlatform::Simulated::World& world) noexcept : world_(&world) {}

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
  ElementRead<std::shared_ptr<FocusObservation>> observe(const Element& application, const Element& element,
                                                         std::int32_t pid, FocusSignalHandler handler) override;

 private:
  VelunorPlatform::Simulated::World* world_;
};

}  // namespace VelunorAgent::Simulated
