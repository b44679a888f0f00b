#include "VelunorAgent/Simulated/Execution/simulated_paste_menu.hpp"

#include <string>
#include <vector>

#include "VelunorAgent/Accessibility/target_handles.hpp"
#include "VelunorAgent/Accessibility/utf16_text.hpp"
#include "VelunorAgent/Simulated/Accessibility/unreached_write.hpp"

namespace VelunorAgent::Simulated {

namespace {

using VelunorPlatform::Simulated::Ask;

// A read that fails this way says the element or the desktop is gone, so
// nothing more can be learnt from the menus; any other failure only means
// the item lacks the fact.
bool failsTheWalk(ElementReadFailure failure) noexcept {
  return failure == ElementReadFailure::apiDisabled || failure == ElementReadFailure::cannotComplete ||
         failure == ElementReadFailure::invalidElement;
}

// Every message of the walk waits at most the walk's time-out: it reads
// from an application that may have stopped answering.
VelunorPlatform::AccessibilityElement aimed(VelunorPlatform::AccessibilityElement element) {
  if (element.reference() != nullptr) element.reference()->setMessagingTimeout(pasteMenuMessageTimeout);
  return element;
}

}  // namespace

MenuChildren<SimulatedPasteMenu::Element> SimulatedPasteMenu::children(const Element& of, std::size_t bound) {
  using Children = MenuChildren<Element>;
  const auto asked = world_->ask(of, Ask::children);
  if (!asked) {
    if (asked.error() == ElementReadFailure::noValue || asked.error() == ElementReadFailure::attributeUnsupported)
      return {std::vector<Element>{}};
    return {Children::unreadable{}};
  }
  const auto shown = (*asked)->shownChildren();
  if (shown.size() > bound) return {Children::tooMany{}};
  std::vector<Element> listed;
  listed.reserve(shown.size());
  for (const auto* child : shown) listed.push_back(aimed(world_->handle(*child)));
  return {std::move(listed)};
}

std::optional<MenuItemFacts> SimulatedPasteMenu::facts(const Element& item) {
  MenuItemFacts facts;
  // Each fact is one message; one that fails for good ends the reading.
  const auto read = [&](Ask ask) -> std::optional<const VelunorPlatform::Simulated::Element*> {
    const auto asked = world_->ask(item, ask);
    if (asked) return *asked;
    if (failsTheWalk(asked.error())) return std::nullopt;
    return nullptr;
  };
  const auto modifiers = read(Ask::commandModifiers);
  if (!modifiers) return std::nullopt;
  if (*modifiers != nullptr && (*modifiers)->isMenuItem()) facts.commandModifiers = (*modifiers)->commandModifiers();
  const auto enabled = read(Ask::enabled);
  if (!enabled) return std::nullopt;
  if (*enabled != nullptr && (*enabled)->isMenuItem()) facts.enabled = (*enabled)->isEnabled();
  const auto character = read(Ask::commandCharacter);
  if (!character) return std::nullopt;
  if (*character != nullptr && (*character)->isMenuItem())
    if (const auto key = (*character)->commandCharacter())
      facts.commandCharacter = utf8Repairing(std::u16string(1, *key));
  return facts;
}

SimulatedPasteMenu::Lookup SimulatedPasteMenu::find(const ClearedTarget& in) {
  const auto handle = std::dynamic_pointer_cast<const ApplicationHandle>(in.target.identity.handles);
  if (!handle) return {Lookup::unreadable{}};
  const auto application = world_->ask(handle->application(), Ask::menuBar);
  const auto* bar = application ? (*application)->application().shownMenuBar() : nullptr;
  if (bar == nullptr) return {Lookup::unreadable{}};
  return walkPasteMenus<Element>(
      aimed(world_->handle(*bar)), [this](const Element& of, std::size_t bound) { return children(of, bound); },
      [this](const Element& item) { return facts(item); });
}

std::optional<bool> SimulatedPasteMenu::enabled(const Element& item) {
  const auto read = facts(item);
  if (!read || !isPasteCommand(*read)) return std::nullopt;
  return read->enabled;
}

std::expected<void, ElementWriteFailure> SimulatedPasteMenu::press(Element item, const VerifiedAnchor&,
                                                                   MutationPermit) {
  const auto reached = world_->ask(item, Ask::press);
  if (!reached) return std::unexpected(unreachedWrite(reached.error()));
  // An element that takes no press has no implementation of it as far as
  // the paste is concerned.
  if (!(*reached)->press()) return std::unexpected(ElementWriteFailure::notImplemented);
  return {};
}

}  // namespace VelunorAgent::Simulated
