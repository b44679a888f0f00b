#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

#include "VelunorAgent/Execution/Paste/keyboard_paste.hpp"
#include "VelunorAgent/Execution/Paste/paste_menu.hpp"
#include "VelunorAgent/Targets/paste_only_targets.hpp"

namespace VelunorAgent {

// The paste route of an automatic paste: the target's own menu item, or the
// keystroke sent to the target's process.
template <typename MenuItem>
struct AutomaticPasteRoute {
  struct menu {
    MenuItem item;
  };
  struct keyboard {
    std::int32_t pid;
    // The program enables its paste only once it has seen text offered.
    bool looksFirst = false;
  };
  std::variant<menu, keyboard> value;
};

// Pastes through the target's menu item when there is exactly one usable,
// and falls back on the keystroke whenever the menu gives no route and a
// keystroke is known to paste into the target.
template <typename MenuItem>
class AutomaticPasteMenu final : public PasteMenu<AutomaticPasteRoute<MenuItem>> {
 public:
  using Route = AutomaticPasteRoute<MenuItem>;
  using Base = PasteMenu<Route>;
  using Lookup = typename Base::Lookup;
  using OnLookup = typename Base::OnLookup;

  AutomaticPasteMenu(PasteMenu<MenuItem>& menu, KeyboardPaste& keyboard) noexcept
      : menu_(&menu), keyboard_(&keyboard) {}

  Lookup find(const ClearedTarget& in) override { return find(in, nullptr); }
  Lookup find(const ClearedTarget& in, const OnLookup& onLookup) override {
    using Inner = PasteMenuLookup<MenuItem>;
    auto inner = menu_->find(in);
    if (auto* found = std::get_if<typename Inner::found>(&inner.value)) {
      if (onLookup) onLookup(pasteLookupDiagnostic(inner, std::nullopt));
      return {typename Lookup::found{Route{typename Route::menu{std::move(found->item)}}}};
    }
    const auto availability = keyboardFor(in);
    if (onLookup) onLookup(pasteLookupDiagnostic(inner, availability));
    if (auto* disabled = std::get_if<typename Inner::disabledCandidate>(&inner.value))
      return {typename Lookup::disabledCandidate{Route{typename Route::menu{std::move(disabled->item)}}}};
    if (availability == KeyboardPasteAvailability::available) return {typename Lookup::found{keys(in)}};
    return {typename Lookup::none{}};
  }
  PasteTransportKind transportKind(const Route& route) const override {
    return std::holds_alternative<typename Route::keyboard>(route.value) ? PasteTransportKind::keyboard
                                                                         : PasteTransportKind::menu;
  }
  std::optional<bool> enabled(const Route& route) override {
    const auto* menu = std::get_if<typename Route::menu>(&route.value);
    return menu == nullptr ? std::nullopt : menu_->enabled(menu->item);
  }
  std::optional<Route> alternative(const Route& to, const ClearedTarget& in) override {
    if (!std::holds_alternative<typename Route::menu>(to.value) ||
        keyboardFor(in) != KeyboardPasteAvailability::available)
      return std::nullopt;
    return keys(in);
  }
  std::optional<std::int32_t> looksBeforePaste(const Route& route) const override {
    const auto* keyboard = std::get_if<typename Route::keyboard>(&route.value);
    if (keyboard == nullptr || !keyboard->looksFirst) return std::nullopt;
    return keyboard->pid;
  }
  bool modifiersHeld() override { return keyboard_->availability() == KeyboardPasteAvailability::modifiersHeld; }
  bool keystrokeRefused() override { return keyboard_->refused() || keyboard_->unreachable(); }
  std::expected<void, ElementWriteFailure> press(Route route, const VerifiedAnchor& at,
                                                 MutationPermit permit) override {
    if (auto* menu = std::get_if<typename Route::menu>(&route.value))
      return menu_->press(std::move(menu->item), at, std::move(permit));
    return keyboard_->send(std::get<typename Route::keyboard>(route.value).pid, at, std::move(permit));
  }

 private:
  static Route keys(const ClearedTarget& in) {
    return Route{
        typename Route::keyboard{in.target.identity.pid, PasteOnlyTargets::looksBeforePaste(in.target.facts.bundleId)}};
  }
  KeyboardPasteAvailability keyboardFor(const ClearedTarget& in) {
    const auto& facts = in.target.facts;
    if (!PasteOnlyTargets::takesPasteKeystroke(facts.bundleId, facts.role, in.target.identity.terminal,
                                               in.target.identity.drawnDocument))
      return KeyboardPasteAvailability::noKnownKeystroke;
    return keyboard_->availability();
  }

  PasteMenu<MenuItem>* menu_;
  KeyboardPaste* keyboard_;
};

}  // namespace VelunorAgent
