#include "VelunorAgent/Simulated/Accessibility/simulated_accessibility_tree.hpp"

#include "VelunorAgent/Accessibility/context_window.hpp"
#include "VelunorAgent/Accessibility/text_reads.hpp"
#include "VelunorAgent/Simulated/Accessibility/simulated_focus_observation.hpp"

namespace VelunorAgent::Simulated {

namespace {

using VelunorPlatform::Simulated::Ask;
using VelunorPlatform::Simulated::Role;
using VelunorPlatform::Simulated::Subrole;
using Node = VelunorPlatform::Simulated::Element;

// The element, or noValue where there is none or it went away.
ElementRead<AccessibilityTree::Element> handleOrNoValue(VelunorPlatform::Simulated::World& world, const Node* node) {
  if (node == nullptr || node->isDestroyed()) return std::unexpected(ElementReadFailure::noValue);
  return world.handle(*node);
}

// A field's question: what only a text field answers.
ElementRead<Node*> askField(VelunorPlatform::Simulated::World& world, const AccessibilityTree::Element& element,
                            Ask ask) {
  auto node = world.ask(element, ask);
  if (!node) return std::unexpected(node.error());
  if (!(*node)->isTextField()) return std::unexpected(ElementReadFailure::attributeUnsupported);
  return *node;
}

}  // namespace

ElementRead<AccessibilityTree::Element> SimulatedAccessibilityTree::focusedApplication() {
  auto asked = world_->ask(world_->systemWide(), Ask::focusedApplication);
  if (!asked) return std::unexpected(asked.error());
  auto* front = world_->frontmost();
  return handleOrNoValue(*world_, front ? &front->element() : nullptr);
}

AccessibilityTree::Element SimulatedAccessibilityTree::application(std::int32_t pid) {
  return world_->application(pid);
}

ElementRead<AccessibilityTree::Element> SimulatedAccessibilityTree::focusedElement(const Element& application) {
  auto node = world_->ask(application, Ask::focusedElement);
  if (!node) return std::unexpected(node.error());
  if (*node == nullptr) {
    // The system-wide handle: the frontmost application's focused element.
    auto* front = world_->frontmost();
    return handleOrNoValue(*world_, front ? front->focusedElement() : nullptr);
  }
  if ((*node)->role() != Role::application) return std::unexpected(ElementReadFailure::attributeUnsupported);
  return handleOrNoValue(*world_, (*node)->application().focusedElement());
}

ElementRead<AccessibilityTree::Element> SimulatedAccessibilityTree::focusedWindow(const Element& application) {
  auto node = world_->ask(application, Ask::focusedWindow);
  if (!node) return std::unexpected(node.error());
  if ((*node)->role() != Role::application) return std::unexpected(ElementReadFailure::attributeUnsupported);
  return handleOrNoValue(*world_, (*node)->application().focusedWindow());
}

ElementRead<std::int32_t> SimulatedAccessibilityTree::pid(const Element& element) { return world_->pidOf(element); }

void SimulatedAccessibilityTree::setTimeout(const Element& element, float seconds) {
  world_->setTimeout(element, seconds);
}

ElementRead<ElementRole> SimulatedAccessibilityTree::role(const Element& element) {
  auto node = world_->ask(element, Ask::role);
  if (!node) return std::unexpected(node.error());
  switch ((*node)->role()) {
    case Role::textField:
      return ElementRole::textField;
    case Role::textArea:
      return ElementRole::textArea;
    case Role::comboBox:
      return ElementRole::comboBox;
    case Role::webArea:
      return ElementRole::webArea;
    case Role::group:
      return ElementRole::group;
    case Role::window:
      return ElementRole::window;
    default:
      return ElementRole::other;
  }
}

ElementRead<ElementSubrole> SimulatedAccessibilityTree::subrole(const Element& element) {
  auto node = world_->ask(element, Ask::subrole);
  if (!node) return std::unexpected(node.error());
  switch ((*node)->subroleKind()) {
    case Subrole::none:
      return std::unexpected(ElementReadFailure::attributeUnsupported);
    case Subrole::searchField:
      return ElementSubrole::searchField;
    case Subrole::secureTextField:
      return ElementSubrole::secureTextField;
    case Subrole::other:
      break;
  }
  return ElementSubrole::other;
}

ElementRead<bool> SimulatedAccessibilityTree::isEnabled(const Element& element) {
  auto node = world_->ask(element, Ask::enabled);
  if (!node) return std::unexpected(node.error());
  if (!(*node)->isTextField() && !(*node)->isMenuItem())
    return std::unexpected(ElementReadFailure::attributeUnsupported);
  return (*node)->isEnabled();
}

ElementRead<std::set<ElementAttribute>> SimulatedAccessibilityTree::attributeNames(const Element& element) {
  auto node = world_->ask(element, Ask::listedFacts);
  if (!node) return std::unexpected(node.error());
  if ((*node)->isTextField())
    return std::set{ElementAttribute::value, ElementAttribute::selectedText, ElementAttribute::selectedTextRange,
                    ElementAttribute::selectedTextRanges, ElementAttribute::enabled};
  if ((*node)->isMenuItem()) return std::set{ElementAttribute::enabled};
  return std::set<ElementAttribute>{};
}

ElementRead<std::set<ElementParameterizedAttribute>> SimulatedAccessibilityTree::parameterizedAttributeNames(
    const Element& element) {
  auto node = world_->ask(element, Ask::listedFacts);
  if (!node) return std::unexpected(node.error());
  if ((*node)->isTextField()) return std::set{ElementParameterizedAttribute::stringForRange};
  return std::set<ElementParameterizedAttribute>{};
}

ElementRead<bool> SimulatedAccessibilityTree::isSettable(ElementAttribute attribute, const Element& element) {
  auto field = askField(*world_, element, Ask::settable);
  if (!field) return std::unexpected(field.error());
  return attribute == ElementAttribute::selectedText ? (*field)->isSelectedTextSettable() : (*field)->isValueSettable();
}

ElementRead<std::int64_t> SimulatedAccessibilityTree::selectedRangeCount(const Element& element) {
  auto field = askField(*world_, element, Ask::selectedRangeCount);
  if (!field) return std::unexpected(field.error());
  return static_cast<std::int64_t>((*field)->selection().size());
}

ElementRead<SelectedRangeReading> SimulatedAccessibilityTree::selectedRange(const Element& element) {
  auto field = askField(*world_, element, Ask::selectedRange);
  if (!field) return std::unexpected(field.error());
  if ((*field)->selection().empty()) return std::unexpected(ElementReadFailure::noValue);
  const auto range = (*field)->selection().front();
  if (!isTextRange(range)) return SelectedRangeReading::invalidRange;
  return SelectedRangeReading::utf16Range;
}

ElementRead<UTF16Span> SimulatedAccessibilityTree::selectedUTF16Range(const Element& element) {
  auto field = askField(*world_, element, Ask::selectedRange);
  if (!field) return std::unexpected(field.error());
  if ((*field)->selection().empty()) return std::unexpected(ElementReadFailure::noValue);
  const auto range = (*field)->selection().front();
  if (!isTextRange(range)) return std::unexpected(ElementReadFailure::other);
  return range;
}

ElementRead<std::int64_t> SimulatedAccessibilityTree::characterCount(const Element& element) {
  auto field = askField(*world_, element, Ask::characterCount);
  if (!field) return std::unexpected(field.error());
  return static_cast<std::int64_t>((*field)->text().size());
}

ElementRead<std::u16string> SimulatedAccessibilityTree::text(const Element& element, UTF16Span range) {
  if (!ContextWindow::isReadable(range)) return std::unexpected(ElementReadFailure::other);
  auto node = world_->askText(element, range);
  if (!node) return std::unexpected(node.error());
  if (*node == nullptr || !(*node)->isTextField()) return std::unexpected(ElementReadFailure::attributeUnsupported);
  const auto& field = **node;
  if (field.answeredText()) return boundedTextAnswer(*field.answeredText());
  if (field.hidesText()) return std::unexpected(ElementReadFailure::noValue);
  auto units = unitsOfRange(field.text(), range);
  if (!units) return units;
  return boundedTextAnswer(std::move(*units));
}

ElementRead<bool> SimulatedAccessibilityTree::hasIdentifier(std::string_view identifier, const Element& element) {
  auto node = world_->ask(element, Ask::identifier);
  if (!node) return std::unexpected(node.error());
  if ((*node)->identifierText().empty()) return std::unexpected(ElementReadFailure::attributeUnsupported);
  return (*node)->identifierText() == identifier;
}

bool SimulatedAccessibilityTree::same(const Element& a, const Element& b) { return a == b; }

ElementRead<std::shared_ptr<FocusObservation>> SimulatedAccessibilityTree::observe(const Element& application,
                                                                                   const Element& element,
                                                                                   std::int32_t pid,
                                                                                   FocusSignalHandler handler) {
  auto observation = SimulatedFocusObservation::start(*world_, pid, application, element, std::move(handler));
  if (!observation) return std::unexpected(observation.error());
  return std::shared_ptr<FocusObservation>(std::move(*observation));
}

}  // namespace VelunorAgent::Simulated
