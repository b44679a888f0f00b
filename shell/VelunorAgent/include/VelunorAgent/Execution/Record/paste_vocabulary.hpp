#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace VelunorAgent {

// How a paste is delivered.
enum class PasteTransportKind : std::uint8_t { menu, keyboard };

// Whether the paste keystroke can be sent. No keystroke is known to paste
// into a window of a program that shows no text field there and whose own
// paste keys are unknown.
enum class KeyboardPasteAvailability : std::uint8_t {
  available,
  unavailable,
  modifiersHeld,
  layoutUnavailable,
  noKnownKeystroke
};

// What one lookup of the paste routes found.
struct PasteLookupDiagnostic {
  // The paste menu item: one found, none, several, the menus unreadable, or
  // the item there but disabled.
  enum class Menu : std::uint8_t { found, none, several, unreadable, commandDisabled };

  Menu menu = Menu::none;
  std::optional<KeyboardPasteAvailability> keyboard;
  friend bool operator==(const PasteLookupDiagnostic&, const PasteLookupDiagnostic&) = default;
};

// The raw values are the case names; a text that names no case gives none.
std::string_view rawValue(PasteTransportKind kind) noexcept;
std::string_view rawValue(KeyboardPasteAvailability availability) noexcept;
std::string_view rawValue(PasteLookupDiagnostic::Menu menu) noexcept;
std::optional<PasteTransportKind> pasteTransportKind(std::string_view raw) noexcept;
std::optional<KeyboardPasteAvailability> keyboardPasteAvailability(std::string_view raw) noexcept;
std::optional<PasteLookupDiagnostic::Menu> pasteLookupMenu(std::string_view raw) noexcept;

}  // namespace VelunorAgent
